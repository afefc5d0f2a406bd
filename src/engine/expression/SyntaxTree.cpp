/*
 * Renders a parsed expression as compact text for tests and diagnostics and checks whether the
 * parser read all of it. Dump recurses from a node through its children, so each node prints its
 * own label around its children's text.
 */
#include "engine/expression/SyntaxTree.h"

namespace RegexComponent::engine {

namespace {

const char* AssertionName(Assertion a) {
  switch (a) {
    case Assertion::kLineStart: return "^";
    case Assertion::kLineEnd: return "$";
    case Assertion::kBufferStart: return "\\A";
    case Assertion::kBufferEnd: return "\\z";
    case Assertion::kSoftEnd: return "\\Z";
    case Assertion::kWordBoundary: return "\\b";
    case Assertion::kNotWordBoundary: return "\\B";
    case Assertion::kWordStart: return "\\<";
    case Assertion::kWordEnd: return "\\>";
    case Assertion::kSearchStart: return "\\G";
  }
  return "?";
}

// Printable bytes show as themselves; space, control and high bytes, and the delimiters '(', ')'
// and ',' used by Dump, show as two hex digits, e.g. 0x0a gives "\x0a".
std::string ByteName(unsigned char b) {
  static const char kHex[] = "0123456789abcdef";
  if (b > ' ' && b < 0x7f && b != '(' && b != ')' && b != ',') return std::string(1, static_cast<char>(b));
  return std::string("\\x") + kHex[b >> 4] + kHex[b & 15];
}

}  // namespace

bool SyntaxTree::Understood() const {
  for (const Node& node : nodes_)
    if (node.kind == NodeKind::kNotUnderstood) return false;
  // A tree with no nodes counts as not understood.
  return !nodes_.empty();
}

std::string SyntaxTree::Dump(NodeId id) const {
  const Node& n = nodes_[id];
  std::string children;
  // Children are dumped before the kind is examined, so recursion depth follows tree depth;
  // children are joined with commas.
  for (const NodeId child : n.children) children += (children.empty() ? "" : ",") + Dump(child);
  switch (n.kind) {
    case NodeKind::kEmpty: return "()";
    case NodeKind::kByte: return (n.icase ? "i:" : "") + ByteName(n.byte);
    case NodeKind::kAtom: return (n.icase ? "i:atom[" : "atom[") + std::string(Text(id)) + "]";
    case NodeKind::kAny: return n.dot == DotMode::kAll ? ".s" : n.dot == DotMode::kNotNewline ? ".n" : ".";
    case NodeKind::kConcat: return "cat(" + children + ")";
    case NodeKind::kAlternate: return "alt(" + children + ")";
    case NodeKind::kRepeat: {
      // An unbounded repeat prints "-" as its maximum, e.g. rep{1,-}.
      const std::string max = n.max == kNoMaximum ? "-" : std::to_string(n.max);
      const char* greed = n.greed == Greed::kLazy ? "?" : n.greed == Greed::kPossessive ? "+" : "";
      return "rep{" + std::to_string(n.min) + "," + max + "}" + greed + "(" + children + ")";
    }
    // Group number 0 marks a non-capturing group and prints as bare "group".
    case NodeKind::kGroup: return (n.group ? "group" + std::to_string(n.group) : std::string("group")) + "(" + children + ")";
    case NodeKind::kAtomic: return "atomic(" + children + ")";
    case NodeKind::kLookAhead: return (n.negated ? "!ahead(" : "ahead(") + children + ")";
    case NodeKind::kLookBehind: return (n.negated ? "!behind(" : "behind(") + children + ")";
    case NodeKind::kAssertion:
      return std::string(AssertionName(n.assertion)) +
             ((n.assertion == Assertion::kLineStart || n.assertion == Assertion::kLineEnd) && !n.multiline ? "1" : "");
    case NodeKind::kBackReference: return "\\" + std::to_string(n.group);
    case NodeKind::kNotUnderstood: return "?[" + std::string(Text(id)) + "]";
  }
  return "?";
}

}  // namespace RegexComponent::engine
