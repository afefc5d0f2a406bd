// The syntax tree of an expression as boost::basic_regex reads it: what the
// parser produces and the analyses walk.
//
// External interface: NodeKind, Assertion, Greed, Node, SyntaxTree,
// kNoMaximum.
//
// Single-character atoms other than plain bytes (sets, class escapes such
// as \d, escapes that name one character such as \x41) are kept as the
// span of text they were read from: what bytes they stand for is Boost's to
// say (AtomBytes compiles the atom alone), so that a set means to the
// analyses exactly what it means to the matcher. Whatever the parser does
// not read with certainty is a kNotUnderstood node over its text, with the
// nodes read inside it as children: an analysis that meets one gives the
// answer that disables its fast path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace RegexComponent::engine {

inline constexpr std::uint32_t kNoMaximum = std::numeric_limits<std::uint32_t>::max();

enum class NodeKind : std::uint8_t {
  kEmpty,           // matches the empty string
  kByte,            // one byte (its case variants too when `icase`)
  kAtom,            // one character Boost decides: a set, a class escape, a character escape
  kAny,             // '.'
  kConcat,          // children in order
  kAlternate,       // any one of the children
  kRepeat,          // its child from `min` to `max` times
  kGroup,           // its child; capturing when `group` is not 0
  kAtomic,          // (?>...)
  kLookAhead,       // (?=...) or, `negated`, (?!...)
  kLookBehind,      // (?<=...) or (?<!...)
  kAssertion,       // a zero-width test (`assertion`)
  kBackReference,   // the text group `group` matched
  kNotUnderstood,   // text the parser does not claim to read
};

enum class Assertion : std::uint8_t {
  kLineStart,    // ^
  kLineEnd,      // $
  kBufferStart,  // \A, \`
  kBufferEnd,    // \z, \'
  kSoftEnd,      // \Z: the end, or before final line separators
  kWordBoundary,
  kNotWordBoundary,
  kWordStart,    // \<
  kWordEnd,      // \>
  kSearchStart,  // \G
};

enum class Greed : std::uint8_t { kGreedy, kLazy, kPossessive };

// What '.' matches beside every byte but a line feed: a line feed too
// ((?s), mod_s), never one ((?-s), no_mod_s), or as the match flags say
// (match_not_dot_newline), Boost's default.
enum class DotMode : std::uint8_t { kByFlags, kAll, kNotNewline };

using NodeId = std::uint32_t;

struct Node {
  NodeKind kind = NodeKind::kEmpty;
  std::uint32_t begin = 0;  // the span of text it was read from
  std::uint32_t end = 0;
  std::vector<NodeId> children;
  std::uint32_t min = 0;  // kRepeat
  std::uint32_t max = 0;
  Greed greed = Greed::kGreedy;
  std::uint32_t group = 0;  // kGroup (0: not capturing), kBackReference
  Assertion assertion = Assertion::kLineStart;
  bool negated = false;     // look-around
  unsigned char byte = 0;   // kByte
  bool icase = false;       // kByte, kAtom: read case-insensitively
  DotMode dot = DotMode::kByFlags;  // kAny
  // kAssertion ^ and $: they match at line feeds inside the text ((?m),
  // Boost's default), as the mode in force.
  bool multiline = true;
};

class SyntaxTree {
 public:
  // The text the spans refer to.
  explicit SyntaxTree(std::string_view text) : text_(text) {}

  NodeId Add(Node node) {
    nodes_.push_back(std::move(node));
    return static_cast<NodeId>(nodes_.size() - 1);
  }
  Node& operator[](NodeId id) { return nodes_[id]; }
  const Node& operator[](NodeId id) const { return nodes_[id]; }
  std::size_t Size() const { return nodes_.size(); }
  NodeId root = 0;
  // Capturing groups, as boost::basic_regex::mark_count counts them.
  std::uint32_t groups = 0;
  // Whether no node is kNotUnderstood.
  bool Understood() const;
  std::string_view Text(NodeId id) const {
    return std::string_view(text_).substr(nodes_[id].begin, nodes_[id].end - nodes_[id].begin);
  }
  // The tree in a compact form, for tests and diagnostics: cat(a,rep{0,-}(set[ab])) and so on.
  std::string Dump() const { return Dump(root); }
  std::string Dump(NodeId id) const;

 private:
  std::string text_;
  std::vector<Node> nodes_;
};

}  // namespace RegexComponent::engine
