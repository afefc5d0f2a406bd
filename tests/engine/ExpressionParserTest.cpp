/*
 * Tests the expression parser in two ways: a table of expressions with the exact tree dump each
 * must give, and a differential run against Boost. In the differential run, a seeded random
 * Generator builds perl-style expressions, mangling a third of them by one byte. Each is
 * translated through the Normal syntax and checked with the parser and Boost together. Read turns
 * one parse into a string that can be compared. Generator's methods recurse through Alternation,
 * Sequence, Item and Quantifier, all drawing on one Mersenne Twister, so a seed fixes the whole
 * sequence of expressions and flags.
 */
#include "engine/expression/ExpressionParser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ParserComparison.h"
#include "Volume.h"
#include "engine/expression/FlagWords.h"
#include "engine/expression/SyntaxTranslator.h"

namespace RegexComponent::engine {
namespace {

namespace bc = boost::regex_constants;

// Reduces a parse to one comparable string: "rejected", or the dump followed by " #" and the group
// count when there are groups. So "(a)(?:b)(?<n>c)" ends in " #2", while "ab|c" gets no suffix
// because its count is zero.
std::string Read(const std::string& text, bc::syntax_option_type flags = bc::perl) {
  const ParseResult parsed = ParseExpression(text, flags);
  if (parsed.rejected) return "rejected";
  return parsed.tree.Dump() + (parsed.tree.groups ? " #" + std::to_string(parsed.tree.groups) : "");
}

// What the tree says of constructs whose reading is easy to get wrong.
TEST(ExpressionParser, ReadsThePerlGrammarAsBoostDoes) {
  const struct {
    const char* text;
    bc::syntax_option_type flags;
    const char* tree;
  } cases[] = {
      {"ab|c", bc::perl, "alt(cat(a,b),c)"},
      {"a|", bc::perl, "alt(a,())"},
      {"(a)(?:b)(?<n>c)", bc::perl, "cat(group1(a),group(b),group2(c)) #2"},
      {"(?|(a)|(b)(c))(d)", bc::perl, "cat(group(alt(group1(a),cat(group1(b),group2(c)))),group3(d)) #3"},
      {"a*?b+c{2,}+d{1,3}", bc::perl, "cat(rep{0,-}?(a),rep{1,-}(b),rep{2,-}+(c),rep{1,3}(d))"},
      {"b{x}c{", bc::perl, "cat(b,{,x,},c,{)"},
      {"[]a]x[^]]", bc::perl, "cat(atom[[]a]],x,atom[[^]]])"},
      {"[a\\]]", bc::perl, "atom[[a\\]]]"},
      {"\\Qa*\\E*b", bc::perl, "cat(a,rep{0,-}(*),b)"},
      {"a(?#c)*", bc::perl, "rep{0,-}(a)"},
      {"(?i)a(?-i)b", bc::perl, "cat(i:a,b)"},
      {"(?i:a)b", bc::perl, "cat(group(i:a),b)"},
      {"a b#c\nd", bc::perl | bc::mod_x, "cat(a,b,d)"},
      {"#c\fd#e\rf", bc::perl | bc::mod_x, "cat(d,f)"},
      {"^.$", bc::perl | bc::no_mod_m | bc::mod_s, "cat(^1,.s,$1)"},
      {"(a)\\1(?=b)(?<!c)", bc::perl, "cat(group1(a),\\1,ahead(b),!behind(c)) #1"},
      {"\\x41\\d\\b", bc::perl, "cat(atom[\\x41],atom[\\d],\\b)"},
      {"(?<=a+)", bc::perl, "?[(?<=a+)]"},
      {"(?(1)a|b)", bc::perl, "?[(?(1)a|b)]"},
      {"a{2,1}", bc::perl, "rejected"},
      {"a**", bc::perl, "rejected"},
      {"^*", bc::perl, "rejected"},
      {"*a", bc::perl, "rejected"},
      {"\\1(a)", bc::perl, "rejected"},
      {"[[:foo:]]", bc::perl, "rejected"},
      {"(a", bc::perl, "rejected"},
      {"a)", bc::perl, "rejected"},
      {"\\x", bc::perl, "rejected"},
      {"(?a)", bc::perl, "rejected"},
      {"a", bc::extended, "?[a]"},
      // Found by the differential test below.
      {"(?=)", bc::perl, "rejected"},
      {"(?>\\Q\\E)", bc::perl, "rejected"},
      {"(?!)", bc::perl, "!ahead(())"},
      {"(?)", bc::perl, "rejected"},
      {"\\Qa\\", bc::perl, "rejected"},
      {"a*+{", bc::perl, "rejected"},
      {"(?|(a)|b\\1)", bc::perl, "group(alt(group1(a),cat(b,\\1))) #1"},
  };
  // Streaming the text names the failing expression in the report, since the cases share one loop.
  for (const auto& c : cases) EXPECT_EQ(Read(c.text, c.flags), c.tree) << c.text;
}

// Expressions built from the grammar's pieces, a third of them mangled by
// a byte put in or taken out, under random options.
class Generator {
 public:
  // A fixed seed makes a failing run repeat exactly.
  explicit Generator(std::uint32_t seed) : random_(seed) {}

  std::string Expression() {
    std::string text = Alternation(0);
    // Three expressions in ten thousand or so would be no test of rejection; one in three gets one
    // byte inserted or erased. For "ab", at is 0, 1 or 2; inserting at 2 appends, and erasing
    // clamps at to 1 so the "b" goes.
    if (random_() % 3 == 0) {
      // sizeof counts the terminating NUL, hence the minus one when picking a byte.
      static const char kBytes[] = "()[]{}|*+?\\^$.-:=!<>#,0123ab \n";
      const std::size_t at = text.empty() ? 0 : random_() % (text.size() + 1);
      // Empty text has nothing to erase, so it always takes an insertion.
      if (random_() % 2 || text.empty())
        text.insert(at, 1, kBytes[random_() % (sizeof kBytes - 1)]);
      else
        text.erase(std::min(at, text.size() - 1), 1);
    }
    return text;
  }
  bc::syntax_option_type Flags() {
    // Each option joins perl independently with chance one in four, so contradictory pairs such as
    // mod_s with no_mod_s do occur together.
    const bc::syntax_option_type options[] = {bc::icase, bc::mod_x, bc::mod_s, bc::no_mod_s, bc::no_mod_m};
    bc::syntax_option_type flags = bc::perl;
    for (const bc::syntax_option_type o : options)
      if (random_() % 4 == 0) flags |= o;
    return flags;
  }

 private:
  std::string Pick(const std::vector<std::string>& choices) { return choices[random_() % choices.size()]; }

  // Each further branch is added with chance one in four, so most alternations have one branch and
  // long ones are rare.
  std::string Alternation(int depth) {
    std::string text = Sequence(depth);
    while (random_() % 4 == 0) text += "|" + Sequence(depth);
    return text;
  }
  std::string Sequence(int depth) {
    std::string text;
    // One to four items, each followed by a quantifier one time in three.
    for (int n = 1 + static_cast<int>(random_() % 4); n > 0; --n) {
      text += Item(depth);
      if (random_() % 3 == 0) text += Quantifier();
    }
    return text;
  }
  std::string Item(int depth) {
    // Groups are chosen one time in four, and only below depth 3, which bounds nesting and keeps
    // the recursion finite.
    if (depth < 3 && random_() % 4 == 0) {
      static const std::vector<std::string> kOpen = {"(", "(?:", "(?=", "(?!", "(?<=", "(?<!", "(?>", "(?<n>",
                                                     "(?i:", "(?s-i:", "(?|", "(?#"};
      return Pick(kOpen) + Alternation(depth + 1) + ")";
    }
    // Deliberately includes text Boost rejects or reads oddly, such as "[[:foo:]]", "[z-a]", stray
    // "{" and "]", so the rejection paths are reached.
    static const std::vector<std::string> kAtoms = {
        "a", "b", "x", " ", "\\d", "\\w", "\\s", ".", "[ab]", "[^a]", "[]a]", "[a-c]", "[[:alpha:]]", "[[:foo:]]",
        "[z-a]", "[\\d-z]", "\\x41", "\\x{42}", "\\0", "\\n", "\\t", "\\.", "\\*", "\\Qa*\\E", "\\E", "\\b", "\\B",
        "\\A", "\\z", "\\Z", "\\G", "^", "$", "\\<", "\\>", "\\1", "\\2", "{", "}", "]", "(?#c)", "\\cA", "\\pL",
        "\\p{Foo}", "(?i)", "(?-m)", "(?x)", "#c\n", "\\e", "\\h", "-", ","};
    return Pick(kAtoms);
  }
  std::string Quantifier() {
    // Invalid or unusual repeats like "{3,1}", "**" and "{x}" sit beside valid ones for the same
    // reason.
    static const std::vector<std::string> kRepeats = {"*", "+", "?", "*?", "+?", "??", "*+", "{2}", "{1,3}", "{2,}",
                                                      "{3,1}", "{,2}", "{x}", "**", "*?+", "{1}{2}", " *"};
    return Pick(kRepeats);
  }

  std::mt19937 random_;
};

// The parser against Boost: a rejection is Boost's too, and an understood
// tree is an expression Boost accepts with as many groups. Most valid
// expressions the grammar makes (above three in four, where the grammar
// seeks out Boost's odd corners) are understood. RC_PARSER_SEED picks
// another seed for a longer hunt.
TEST(ExpressionParser, AgreesWithBoostOnGeneratedExpressions) {
  const char* seed = std::getenv("RC_PARSER_SEED");
  // std::atoi gives 0 for a non-numeric value, which then seeds the run.
  Generator generate(seed ? static_cast<std::uint32_t>(std::atoi(seed)) : 20261211u);
  const int rounds = testing::Volume(4000, 100000);
  int understood = 0;
  int valid = 0;  // accepted by Boost
  for (int i = 0; i < rounds; ++i) {
    // What the component hands Boost: the text as the Normal syntax
    // translates it (without what Boost 1.74 hangs or crashes on).
    const std::string text = TranslateExpression(syntax::Normal, generate.Expression()).pattern;
    const bc::syntax_option_type flags = generate.Flags();
    const testing::ParserVerdict verdict = testing::CompareParserWithBoost(text, flags);
    if (verdict.accepted) ++valid;
    if (verdict.understood) ++understood;
    // Stops at the first disagreement, printing the translated text and the flag value.
    ASSERT_EQ(verdict.disagreement, "") << "'" << text << "' flags " << flags;
  }
  // Integer division truncates: with 1000 valid expressions, understood must exceed 750.
  EXPECT_GT(understood, valid * 3 / 4) << understood << " of " << valid << " valid expressions understood";
}

}  // namespace
}  // namespace RegexComponent::engine
