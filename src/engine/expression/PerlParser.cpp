#include "engine/expression/PerlReader.h"

#include <algorithm>

namespace RegexComponent::engine {

namespace perl {

ParseResult PerlReader::Run() {
  ParseResult result;
  Modes modes;
  modes.icase = (flags_ & bc::icase) != 0;
  modes.extended = (flags_ & bc::mod_x) != 0;
  if (flags_ & bc::mod_s) modes.dot = DotMode::kAll;
  if (flags_ & bc::no_mod_s) modes.dot = DotMode::kNotNewline;
  modes.multiline = (flags_ & bc::no_mod_m) == 0;
  try {
    tree_.root = Alternation(modes);
    if (!AtEnd()) Reject("Found a closing ) with no corresponding opening parenthesis");
    tree_.groups = groups_;
  } catch (const Rejection& r) {
    result.rejected = true;
    result.error = r.message;
  } catch (const GiveUp&) {
    tree_.root = Make(NodeKind::kNotUnderstood, 0);
    tree_[tree_.root].end = static_cast<std::uint32_t>(text_.size());
  }
  result.tree = std::move(tree_);
  return result;
}

// Alternatives up to a ')' or the end, with group numbers counted again
// from the same start in each alternative under (?|...).
NodeId PerlReader::Alternation(Modes modes, bool branchReset) {
  const std::size_t begin = pos_;
  const std::uint32_t base = groups_;
  std::uint32_t most = groups_;
  std::vector<NodeId> alternatives{Sequence(modes)};
  while (Peek() == '|' && !AtEnd()) {
    ++pos_;
    ++tokens_;
    most = std::max(most, groups_);
    if (branchReset) groups_ = base;
    alternatives.push_back(Sequence(modes));
  }
  if (branchReset) groups_ = std::max(most, groups_);
  if (alternatives.size() == 1) return alternatives[0];
  return Make(NodeKind::kAlternate, begin, std::move(alternatives));
}

NodeId PerlReader::Sequence(Modes& modes) {
  const std::size_t begin = pos_;
  std::vector<NodeId> items;
  bool repeatable = false;  // the last item may take a repeat
  bool afterModifier = false;  // a repeat here is not claimed
  bool afterRepeat = false;
  for (;;) {
    const std::size_t before = pos_;
    SkipIgnored(modes);
    if (AtEnd() || Peek() == '|' || Peek() == ')') break;
    std::uint32_t min = 0, max = 0;
    std::size_t end = 0;
    const bool interval = Peek() == '{' && Interval(modes, min, max, end);
    // A '{' where nothing repeatable stands before, and a repeat after
    // another with white space or a comment between: Boost's readings
    // are not claimed.
    if ((afterModifier || (!repeatable && !items.empty())) && Peek() == '{') throw GiveUp();
    const bool skipped = pos_ != before;
    if (interval || Peek() == '*' || Peek() == '+' || Peek() == '?') {
      if (afterModifier || (afterRepeat && skipped)) throw GiveUp();
      // Where (?i) has changed the case mode, Boost marks each
      // alternative's start, and a repeat there repeats the mark.
      if (items.empty() && caseModifier_) throw GiveUp();
      if (!repeatable) Reject("Invalid preceding regular expression prior to repetition operator");
      items.back() = Repeat(items.back(), interval, min, max, end);
      repeatable = false;
      afterRepeat = true;
      continue;
    }
    afterRepeat = false;
    if (Peek() == '\\' && Peek(1) == 'Q') {
      // An empty quote is passed over as white space is, but for a repeat
      // after it where nothing repeatable stands before.
      if (Quote(modes, items)) {
        repeatable = true, afterModifier = false;
      } else if (!repeatable) {
        afterModifier = true;
      }
      continue;
    }
    if (Peek() == '\\' && Peek(1) == 'E') {
      // Boost takes a repeat after a stray \E; what it repeats is not
      // claimed.
      pos_ += 2;
      ++tokens_;
      afterModifier = true;
      continue;
    }
    ++tokens_;
    if (Peek() == '(' && Peek(1) == '?' && ModifierGroup(modes)) {
      afterModifier = true;
      continue;
    }
    afterModifier = false;
    items.push_back(Atom(modes, repeatable));
  }
  if (items.empty()) return Make(NodeKind::kEmpty, begin);
  if (items.size() == 1) return items[0];
  return Make(NodeKind::kConcat, begin, std::move(items));
}

// White space and # comments under (?x), and (?#...) comments anywhere.
void PerlReader::SkipIgnored(const Modes& modes) {
  for (;;) {
    if (modes.extended && IsSpace(Peek()) && !AtEnd()) {
      ++pos_;
    } else if (modes.extended && Peek() == '#' && !AtEnd()) {
      // As Boost's, the comment ends at a line separator: \n, \r or \f.
      while (!AtEnd() && Peek() != '\n' && Peek() != '\r' && Peek() != '\f') ++pos_;
    } else if (Peek() == '(' && Peek(1) == '?' && Peek(2) == '#') {
      const std::size_t close = text_.find(')', pos_);
      // Boost takes a comment that is never closed; what it then means
      // is not claimed.
      if (close == std::string_view::npos) throw GiveUp();
      pos_ = close + 1;
    } else {
      return;
    }
  }
}

// A repeat interval at pos_: {n}, {n,} or {n,m}; anything else is no
// interval, and its '{' a literal.
bool PerlReader::Interval(const Modes& modes, std::uint32_t& min, std::uint32_t& max, std::size_t& end) const {
  std::size_t at = pos_ + 1;
  const auto number = [&](std::uint32_t& value) {
    const std::size_t first = at;
    std::uint64_t v = 0;
    while (at < text_.size() && IsDigit(text_[at])) v = v * 10 + static_cast<std::uint64_t>(text_[at++] - '0');
    if (at - first > 6) throw GiveUp();  // counts Boost may take otherwise
    value = static_cast<std::uint32_t>(v);
    return at > first;
  };
  if (modes.extended) {
    const std::size_t close = text_.find('}', pos_);
    for (std::size_t i = pos_; close != std::string_view::npos && i < close; ++i)
      if (IsSpace(text_[i])) throw GiveUp();
  }
  if (!number(min)) {
    // A literal '{' is claimed where no count could follow it: Boost
    // reads some braces around counts that are no interval as one.
    const std::size_t close = text_.find('}', pos_);
    if (close != std::string_view::npos &&
        text_.substr(pos_, close - pos_).find_first_of("0123456789") != std::string_view::npos)
      throw GiveUp();
    return false;
  }
  // A '{' and a count that do not make an interval: Boost's reading is
  // claimed only for none at all.
  const auto unclaimed = [&] { throw GiveUp(); };
  max = min;
  if (at < text_.size() && text_[at] == ',') {
    ++at;
    if (!number(max)) max = kNoMaximum;
  }
  // "{3,1" and the like not closed by '}': not claimed.
  if (at >= text_.size() || text_[at] != '}') unclaimed();
  end = at + 1;
  if (max < min) Reject("Invalid content of repeat range");
  return true;
}

NodeId PerlReader::Repeat(NodeId child, bool interval, std::uint32_t min, std::uint32_t max, std::size_t end) {
  const std::size_t begin = tree_[child].begin;
  if (interval) {
    pos_ = end;
  } else {
    const char c = text_[pos_++];
    min = c == '+' ? 1 : 0;
    max = c == '?' ? 1 : kNoMaximum;
  }
  Greed greed = Greed::kGreedy;
  if (Peek() == '?' && !AtEnd()) {
    greed = Greed::kLazy;
    ++pos_;
  } else if (Peek() == '+' && !AtEnd()) {
    greed = Greed::kPossessive;
    ++pos_;
  }
  // Boost takes a lazy or possessive mark after another (a*?+); what it
  // means then is not claimed.
  if (greed != Greed::kGreedy && (Peek() == '?' || Peek() == '+') && !AtEnd()) throw GiveUp();
  // After a possessive mark Boost reads any '{' as a repeat, of nothing.
  if (greed == Greed::kPossessive && Peek() == '{') Reject("Invalid preceding regular expression prior to repetition operator");
  const NodeId repeat = Make(NodeKind::kRepeat, begin, {child});
  tree_[repeat].min = min;
  tree_[repeat].max = max;
  tree_[repeat].greed = greed;
  return repeat;
}

// \Q...\E: each byte a literal, the last taking a repeat that follows.
bool PerlReader::Quote(const Modes& modes, std::vector<NodeId>& items) {
  pos_ += 2;
  bool any = false;
  while (!AtEnd() && !(Peek() == '\\' && Peek(1) == 'E')) {
    if (Peek() == '\\' && !Has(1)) Reject("Incomplete escape sequence found");
    items.push_back(Byte(static_cast<unsigned char>(text_[pos_]), modes, pos_ + 1));
    any = true;
    ++tokens_;
  }
  if (!AtEnd()) pos_ += 2;
  return any;
}

NodeId PerlReader::Byte(unsigned char byte, const Modes& modes, std::size_t next) {
  const std::size_t begin = pos_;
  pos_ = next;
  const NodeId id = Make(NodeKind::kByte, begin);
  tree_[id].byte = byte;
  tree_[id].icase = modes.icase;
  return id;
}

NodeId PerlReader::Atom(Modes& modes, bool& repeatable) {
  const std::size_t begin = pos_;
  repeatable = true;
  switch (Peek()) {
    case '(': return Group(modes);
    case '[': return Set(modes);
    case '\\': return Escape(modes, repeatable);
    case '.': {
      ++pos_;
      const NodeId id = Make(NodeKind::kAny, begin);
      tree_[id].dot = modes.dot;
      return id;
    }
    case '^':
    case '$': {
      ++pos_;
      repeatable = false;
      const NodeId id = Make(NodeKind::kAssertion, begin);
      tree_[id].assertion = text_[begin] == '^' ? Assertion::kLineStart : Assertion::kLineEnd;
      tree_[id].multiline = modes.multiline;
      return id;
    }
    default: return Byte(static_cast<unsigned char>(Peek()), modes, pos_ + 1);
  }
}

// (?imsx-imsx) changes the modes for the rest of the group it is in; true
// when that is what stands at pos_ (which it passes).
bool PerlReader::ModifierGroup(Modes& modes) {
  std::size_t at = pos_ + 2;
  while (at < text_.size() && std::string_view("imsx-").find(text_[at]) != std::string_view::npos) ++at;
  // "(?)" is no modifier group but an error (Group says so).
  if (at >= text_.size() || text_[at] != ')' || at == pos_ + 2) return false;
  ApplyModifiers(text_.substr(pos_ + 2, at - pos_ - 2), modes);
  pos_ = at + 1;
  return true;
}

void PerlReader::ApplyModifiers(std::string_view letters, Modes& modes) {
  if (letters.find('i') != std::string_view::npos) caseModifier_ = true;
  bool on = true;
  for (const char c : letters) {
    if (c == '-') {
      if (!on) throw GiveUp();  // a second '-'
      on = false;
    } else if (c == 'i') {
      modes.icase = on;
    } else if (c == 'x') {
      modes.extended = on;
    } else if (c == 's') {
      modes.dot = on ? DotMode::kAll : DotMode::kNotNewline;
    } else if (c == 'm') {
      modes.multiline = on;
    }
  }
}

}  // namespace perl

namespace {

namespace bc = boost::regex_constants;

constexpr bc::syntax_option_type kPerlOptions = bc::icase | bc::mod_x | bc::mod_s | bc::no_mod_s | bc::no_mod_m |
                                                bc::collate | bc::optimize | bc::no_except;

}  // namespace

ParseResult ParseExpression(std::string_view pattern, bc::syntax_option_type flags) {
  const bool perl = (flags & boost::regex::main_option_type) == 0 && (flags & bc::literal) == 0;
  if (perl && (flags & ~kPerlOptions) == 0) return perl::PerlReader(pattern, flags).Run();
  ParseResult result;
  result.tree = SyntaxTree(pattern);
  Node node;
  node.kind = NodeKind::kNotUnderstood;
  node.end = static_cast<std::uint32_t>(pattern.size());
  result.tree.root = result.tree.Add(std::move(node));
  return result;
}

}  // namespace RegexComponent::engine
