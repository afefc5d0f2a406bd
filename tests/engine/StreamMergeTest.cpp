// The stream merge against MergeAll over the whole input: the same output
// for every chunk size down to one byte, matches across chunk edges, empty
// matches and the match options, and every input byte handed on once.
#include "engine/search/StreamMerge.h"

#include <unistd.h>

#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/expression/FlagWords.h"
#include "engine/expression/MatchFlags.h"
#include "engine/match/FormatExpander.h"
#include "engine/match/MergeEngine.h"
#include "RandomLines.h"
#include "Volume.h"

namespace RegexComponent::engine {
namespace {

// Rebuilds both merges (with and without the unmatched text) from the
// pieces, and checks that the pieces follow one another without a gap.
class Collect final : public MergeOutput {
 public:
  std::string copied, only, input;
  bool contiguous = true;

  void Unmatched(std::uint64_t offset, std::string_view text) override {
    Follow(offset, text);
    copied += text;
  }
  void Replaced(std::uint64_t offset, std::string_view matched, std::string_view expansion) override {
    Follow(offset, matched);
    copied += expansion;
    only += expansion;
  }

 private:
  void Follow(std::uint64_t offset, std::string_view text) {
    contiguous = contiguous && offset == input.size();
    input += text;
  }
};

// Merges `text` read from a pipe, `chunk` bytes at a time, with `workers`
// threads where the expression lets chunks be merged apart.
std::uint64_t StreamOf(const std::string& text, const boost::regex& re, std::uint32_t matchWord,
                       std::string_view format, std::size_t chunk, Collect& out, unsigned workers = 1) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  std::thread writer([&] {
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(fds[1], text.data() + done, std::min<std::size_t>(text.size() - done, 4093));
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
  });
  StreamMergeLimits limits;
  limits.chunkSize = chunk;
  // Above every text here, so that no open match or line is cut.
  limits.lineLimit = std::max<std::size_t>(chunk, 1) * 4096;
  limits.workers = workers;
  std::uint64_t count = 0;
  try {
    count = MergeStream(re, ToBoostMatchFlags(matchWord), fds[0], format, out, limits);
  } catch (...) {
    writer.join();
    ::close(fds[0]);
    throw;
  }
  writer.join();
  ::close(fds[0]);
  return count;
}

std::string RandomInput(std::mt19937& random, std::size_t length) {
  static const char kAlphabet[] = "aab  b\n\nx0-1\0c";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += kAlphabet[random() % (sizeof kAlphabet - 1)];
  return text;
}

struct Case {
  const char* expression;
  const char* format;
  std::uint32_t matchWord;
};

// Expressions whose matches run over lines and chunk edges, match nothing,
// anchor at line and input ends, and look at the byte before a chunk.
const Case kCases[] = {
    {"[0-9]+", "<$&>", 0},
    {"a[^x]*x", "[$&]", 0},
    {"x*", "-", 0},
    {"\\b", "|", 0},
    {"^", "> ", 0},
    {"$", "$", 0},
    {"^$", "(empty)", 0},
    {"(a)|(b+)", "?1A:B", 0},
    {"(a)(b)?", "$2$1", match::Shortest},
    {"\\n\\n+", "\\n", 0},
    {"(?s).{3}", "$&.", 0},
    {"\\Z|\\z", "END", 0},
    {"a|", "_", match::NotNullString},
    {"^a", "A", match::NotBeginningOfLine},
    {"b$", "B", match::NotEndOfLine},
    {"[a-c ]", "$&$&", match::Continuous},
    {"\\`.|.\\'", "#", 0},
    {"\\x00", "NUL", 0},
};

TEST(StreamMerge, AgreesWithTheWholeInputMergeForEveryChunkSize) {
  std::mt19937 random(2718);
  const int rounds = testing::Volume(3, 40);
  for (const Case& c : kCases) {
    const boost::regex re(c.expression);
    for (int round = 0; round < rounds; ++round) {
      const std::string text = RandomInput(random, random() % 1200);
      std::string whole, wholeOnly;
      const auto flags = ToBoostMatchFlags(c.matchWord);
      // An empty input is merged as the component merges an empty subject:
      // to nothing, with no match.
      const std::size_t expected =
          text.empty() ? 0 : MergeAll(re, text.data(), text.data() + text.size(), c.format, true, flags, whole);
      if (!text.empty()) MergeAll(re, text.data(), text.data() + text.size(), c.format, false, flags, wholeOnly);
      for (std::size_t chunk : {1, 2, 3, 5, 8, 64, 4096}) {
        Collect out;
        const unsigned workers = chunk % 2 ? 3 : 1;
        const std::uint64_t count = StreamOf(text, re, c.matchWord, c.format, chunk, out, workers);
        const std::string label = std::string(c.expression) + " chunk " + std::to_string(chunk) + " workers " +
                                  std::to_string(workers) + " round " + std::to_string(round);
        EXPECT_EQ(out.copied, whole) << label;
        EXPECT_EQ(out.only, wholeOnly) << label;
        EXPECT_EQ(count, expected) << label;
        EXPECT_TRUE(out.contiguous) << label;
        EXPECT_EQ(out.input, text) << label;
      }
    }
  }
}

// Random expressions of the line-search tests' atoms (word boundaries,
// classes, lazy and nested repeats) over random input.
TEST(StreamMerge, AgreesWithTheWholeInputMergeOnRandomExpressions) {
  std::mt19937 random(1618);
  for (int round = testing::Volume(80, 3000); round > 0; --round) {
    const std::string pattern = RandomPattern(random);
    boost::regex re;
    try {
      re.assign(pattern);
    } catch (const boost::regex_error&) {
      continue;
    }
    const std::string text = RandomInput(random, 1 + random() % 800);
    std::string whole;
    MergeAll(re, text.data(), text.data() + text.size(), "<$&>", true, ToBoostMatchFlags(0), whole);
    for (std::size_t chunk : {1, 3, 4096}) {
      for (unsigned workers : {1, 2}) {
        Collect out;
        StreamOf(text, re, 0, "<$&>", chunk, out, workers);
        EXPECT_EQ(out.copied, whole) << pattern << " chunk " << chunk << " workers " << workers;
      }
    }
  }
}

// The whole-input pieces, formats reaching outside the match included.
TEST(StreamMerge, PiecesOfTheWholeInputAreMergeAll) {
  std::mt19937 random(4669);
  const char* const formats[] = {"<$`|$&|$'>", "$'", "?1$`:-", "[$&]"};
  for (int round = testing::Volume(100, 2000); round > 0; --round) {
    const Case& c = kCases[random() % std::size(kCases)];
    const char* format = formats[random() % std::size(formats)];
    const boost::regex re(c.expression);
    const std::string text = RandomInput(random, random() % 100);
    const auto flags = ToBoostMatchFlags(c.matchWord);
    std::string whole;
    const std::size_t expected = MergeAll(re, text.data(), text.data() + text.size(), format, true, flags, whole);
    Collect out;
    EXPECT_EQ(MergePieces(re, text.data(), text.data() + text.size(), format, flags, out), expected) << c.expression;
    EXPECT_EQ(out.copied, whole) << c.expression << " " << format;
    EXPECT_TRUE(out.contiguous);
    EXPECT_EQ(out.input, text);
  }
}

// Input of several chunks with the whole merge's result known: the pipe
// yields it in pieces and the reader's buffer is refilled many times, and
// with workers the blocks are merged on several threads at once.
TEST(StreamMergeThreads, LargeInputPassesEveryByte) {
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text += "line " + std::to_string(i) + (i % 7 ? " 2024-03-18\n" : std::string(1, '\0'));
  const boost::regex re("(\\d{4})-(\\d{2})-(\\d{2})");
  std::string whole;
  MergeAll(re, text.data(), text.data() + text.size(), "$3.$2.$1", true, ToBoostMatchFlags(0), whole);
  for (unsigned workers : {1, 4}) {
    Collect out;
    EXPECT_EQ(StreamOf(text, re, 0, "$3.$2.$1", 4096, out, workers), 20000u - 2858u);
    EXPECT_EQ(out.copied, whole);
    EXPECT_EQ(out.input, text);
    EXPECT_TRUE(out.contiguous);
  }
}

TEST(StreamMerge, EmptyInputHasNoPieceAndFormatsReadingOutsideTheMatchAreRefused) {
  Collect out;
  EXPECT_EQ(StreamOf("", boost::regex("x*"), 0, "-", 16, out), 0u);
  EXPECT_EQ(out.copied, "");
  for (const char* format : {"$`", "a$'", "$$`", "?1$':x"}) {
    EXPECT_TRUE(FormatReadsContext(format)) << format;
    EXPECT_THROW(StreamOf("abc", boost::regex("b"), 0, format, 16, out), std::invalid_argument) << format;
  }
  for (const char* format : {"$&", "\\$`", "$1'", "\\c$", "`'"}) EXPECT_FALSE(FormatReadsContext(format)) << format;
}

}  // namespace
}  // namespace RegexComponent::engine
