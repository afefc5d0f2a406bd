#include "engine/expression/PerlReader.h"

namespace RegexComponent::engine::perl {

namespace {

// Escapes of one letter that stand for one character: a class or a control
// character. Other letters are assertions, references or constructs of
// their own, read below or not claimed.
bool IsCharacterLetter(char c) { return std::string_view("adDefhHlLnrsStuUvVwW").find(c) != std::string_view::npos; }

std::optional<Assertion> AssertionOf(char c) {
  switch (c) {
    case 'b': return Assertion::kWordBoundary;
    case 'B': return Assertion::kNotWordBoundary;
    case 'A':
    case '`': return Assertion::kBufferStart;
    case 'z':
    case '\'': return Assertion::kBufferEnd;
    case 'Z': return Assertion::kSoftEnd;
    case '<': return Assertion::kWordStart;
    case '>': return Assertion::kWordEnd;
    case 'G': return Assertion::kSearchStart;
    default: return std::nullopt;
  }
}

}  // namespace

NodeId PerlReader::Group(Modes& modes) {
  const std::size_t begin = pos_++;
  if (Peek() != '?') return Capture(begin, modes);
  ++pos_;
  const char c = Peek();
  if (AtEnd()) Reject("Invalid or unterminated Perl (?...) sequence");
  if (c == ':') return Body(begin, 1, NodeKind::kGroup, modes);
  if (c == '>') return Body(begin, 1, NodeKind::kAtomic, modes);
  if (c == '=' || c == '!') return Look(begin, 1, NodeKind::kLookAhead, c == '!', modes);
  if (c == '<' && (Peek(1) == '=' || Peek(1) == '!'))
    return Look(begin, 2, NodeKind::kLookBehind, Peek(1) == '!', modes);
  if (c == '|') {
    ++pos_;
    const NodeId body = Alternation(modes, true);
    Close();
    return Make(NodeKind::kGroup, begin, {body});
  }
  if ((c == '<' && IsLetter(Peek(1))) || (c == '\'' && IsLetter(Peek(1)))) return Named(begin, modes);
  // (?imsx-imsx:...): the modes for the group's own text.
  std::size_t at = pos_;
  while (at < text_.size() && std::string_view("imsx-").find(text_[at]) != std::string_view::npos) ++at;
  if (at < text_.size() && text_[at] == ':') {
    Modes inner = modes;
    ApplyModifiers(text_.substr(pos_, at - pos_), inner);
    pos_ = at;
    return Body(begin, 1, NodeKind::kGroup, inner);
  }
  // Conditionals, recursion, (?P...) and the like: not claimed.
  if (c == '(' || c == 'R' || c == '&' || c == 'P' || c == '+' || c == '-' || IsDigit(c) || c == '<' ||
      c == '\'')
    throw GiveUp();
  Reject("Invalid or unterminated Perl (?...) sequence");
}

NodeId PerlReader::Capture(std::size_t begin, Modes& modes) {
  const std::uint32_t number = ++groups_;
  highest_ = std::max(highest_, number);
  open_.push_back(number);
  const NodeId body = Alternation(modes);
  Close();
  open_.pop_back();
  const NodeId id = Make(NodeKind::kGroup, begin, {body});
  tree_[id].group = number;
  return id;
}

// (?<name>...) and (?'name'...): numbered as any capturing group.
NodeId PerlReader::Named(std::size_t begin, Modes& modes) {
  const char close = Peek() == '<' ? '>' : '\'';
  std::size_t at = pos_ + 1;
  while (at < text_.size() && IsWordChar(text_[at])) ++at;
  if (at >= text_.size() || text_[at] != close) throw GiveUp();
  pos_ = at + 1;
  return Capture(begin, modes);
}

NodeId PerlReader::Body(std::size_t begin, std::size_t skip, NodeKind kind, Modes& modes) {
  pos_ += skip;
  const std::size_t tokens = tokens_;
  const NodeId body = Alternation(modes);
  Close();
  // Boost refuses (?=) and (?>) with nothing inside, once white space,
  // comments and empty quotes are passed over.
  if (tokens == tokens_ && (kind == NodeKind::kAtomic || (kind == NodeKind::kLookAhead && text_[begin + 2] == '=')))
    Reject("Invalid or empty zero width assertion");
  return Make(kind, begin, {body});
}

NodeId PerlReader::Look(std::size_t begin, std::size_t skip, NodeKind kind, bool negated, Modes& modes) {
  const NodeId id = Body(begin, skip, kind, modes);
  tree_[id].negated = negated;
  // Boost takes a look-behind of one fixed width only; which others it
  // takes is not claimed.
  if (kind == NodeKind::kLookBehind && !FixedWidth(tree_[id].children[0])) return Unknown(begin, {id});
  return id;
}

void PerlReader::Close() {
  if (AtEnd()) Reject("Unmatched marking parenthesis ( or \\(");
  ++pos_;
}

std::optional<std::uint64_t> PerlReader::Width(NodeId id) const {
  const Node& n = tree_[id];
  switch (n.kind) {
    case NodeKind::kByte:
    case NodeKind::kAtom:
    case NodeKind::kAny: return 1;
    case NodeKind::kEmpty: return 0;
    // Look-around, \Z and \G inside a look-behind: which Boost takes is
    // not claimed.
    case NodeKind::kAssertion:
      if (n.assertion == Assertion::kSoftEnd || n.assertion == Assertion::kSearchStart) return std::nullopt;
      return 0;
    // Repeats and capturing groups: which Boost takes is not claimed.
    case NodeKind::kGroup: return n.group == 0 ? Width(n.children[0]) : std::nullopt;
    case NodeKind::kConcat: {
      std::uint64_t sum = 0;
      for (const NodeId c : n.children) {
        const auto w = Width(c);
        if (!w) return std::nullopt;
        sum += *w;
      }
      return sum;
    }
    default: return std::nullopt;
  }
}

// A bracket expression, its extent found here and its meaning Boost's.
NodeId PerlReader::Set(const Modes& modes) {
  const std::size_t begin = pos_++;
  if (Peek() == '^') ++pos_;
  if (Peek() == ']') ++pos_;
  for (;;) {
    if (AtEnd()) Reject("Unmatched [ or [^ in character class declaration");
    const char c = Peek();
    if (c == ']') break;
    if (c == '[' && (Peek(1) == ':' || Peek(1) == '=' || Peek(1) == '.')) {
      const char kind = Peek(1);
      const std::size_t close = text_.find(std::string{kind, ']'}, pos_ + 2);
      if (close == std::string_view::npos) throw GiveUp();
      pos_ = close + 2;
    } else if (c == '\\') {
      // \Q inside a set, and escapes of more than one character: the
      // set's extent is not claimed.
      if (!Has(1) || std::string_view("QExcpPo0123456789").find(Peek(1)) != std::string_view::npos)
        throw GiveUp();
      pos_ += 2;
    } else {
      ++pos_;
    }
  }
  ++pos_;
  return Checked(begin, modes);
}

// The atom text_[begin, pos_), which Boost must accept on its own.
NodeId PerlReader::Checked(std::size_t begin, const Modes& modes) {
  const std::string atom(text_.substr(begin, pos_ - begin));
  const bc::syntax_option_type flags = (flags_ & ~(bc::no_except | bc::icase | bc::mod_x)) |
                                       (modes.icase ? bc::icase : 0) | (modes.extended ? bc::mod_x : 0);
  try {
    boost::regex check(atom, flags);
  } catch (const boost::regex_error& e) {
    throw Rejection{e.what()};
  }
  const NodeId id = Make(NodeKind::kAtom, begin);
  tree_[id].icase = modes.icase;
  return id;
}

NodeId PerlReader::Escape(const Modes& modes, bool& repeatable) {
  const std::size_t begin = pos_++;
  if (AtEnd()) Reject("Incomplete escape sequence found");
  const char c = text_[pos_++];
  if (const auto assertion = AssertionOf(c)) {
    repeatable = false;
    const NodeId id = Make(NodeKind::kAssertion, begin);
    tree_[id].assertion = *assertion;
    return id;
  }
  if (c >= '1' && c <= '9') return BackReference(begin, static_cast<std::uint32_t>(c - '0'));
  if (c == 'x') {
    if (Peek() == '{') return Braced(begin, modes);
    const std::size_t first = pos_;
    while (pos_ < text_.size() && pos_ - first < 2 && IsHex(Peek())) ++pos_;
    if (pos_ == first && AtEnd()) Reject("Hexadecimal escape sequence terminated prematurely");
    // \x before something not hexadecimal: Boost takes some, not others.
    if (pos_ == first) throw GiveUp();
    return Checked(begin, modes);
  }
  if (c == '0') {
    const std::size_t first = pos_;
    while (pos_ < text_.size() && pos_ - first < 2 && Peek() >= '0' && Peek() <= '7') ++pos_;
    if (Peek() >= '0' && Peek() <= '7' && !AtEnd()) throw GiveUp();
    return Checked(begin, modes);
  }
  if (c == 'c') {
    if (AtEnd()) Reject("ASCII escape sequence terminated prematurely");
    ++pos_;
    return Checked(begin, modes);
  }
  if (c == 'p' || c == 'P') {
    if (Peek() == '{') return Braced(begin, modes);
    if (AtEnd()) throw GiveUp();
    ++pos_;
    return Checked(begin, modes);
  }
  if (IsCharacterLetter(c) || (!IsWordChar(c) && c != '\0')) return Checked(begin, modes);
  // References by name or relative number, \K, \X, \R, \C, \N and letters
  // Boost may read in ways of its own: not claimed.
  throw GiveUp();
}

// \x{...} and \p{...}: up to the closing brace.
NodeId PerlReader::Braced(std::size_t begin, const Modes& modes) {
  const std::size_t close = text_.find('}', pos_);
  if (close == std::string_view::npos) throw GiveUp();
  pos_ = close + 1;
  return Checked(begin, modes);
}

NodeId PerlReader::BackReference(std::size_t begin, std::uint32_t number) {
  // \10 and longer: which digits Boost takes depends on the groups.
  if (IsDigit(Peek()) && !AtEnd()) throw GiveUp();
  if (number > highest_) Reject("Invalid back reference: specified capturing group does not exist");
  const NodeId id = Make(NodeKind::kBackReference, begin);
  tree_[id].group = number;
  // A reference inside the group it refers to: not claimed.
  for (const std::uint32_t open : open_)
    if (open == number) return Unknown(begin, {id});
  return id;
}

}  // namespace RegexComponent::engine::perl
