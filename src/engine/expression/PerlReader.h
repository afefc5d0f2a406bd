// The reader of the perl grammar, shared by the units that define it:
// PerlParser.cpp (the structure: alternatives, sequences, repeats, modes)
// and PerlAtoms.cpp (groups, sets, escapes). See ExpressionParser.h.
//
// Where Boost's reading is known (and checked against Boost by the parser's
// differential test) the reader claims it: a rejection, or a node. Where it
// is not, it makes a kNotUnderstood node over text whose extent is certain,
// or gives up on the rest of the expression (GiveUp), which makes the whole
// tree one kNotUnderstood node. Atoms whose meaning is Boost's (sets, class
// and character escapes) are compiled alone to learn whether Boost accepts
// them.
//
// External interface: Rejection, GiveUp, Modes, PerlReader (internal to
// the parser).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/regex.hpp>

#include "engine/expression/ExpressionParser.h"
#include "engine/expression/SyntaxTree.h"

namespace RegexComponent::engine::perl {

namespace bc = boost::regex_constants;

struct Rejection {
  std::string message;
};
// The rest of the text cannot be read with certainty.
struct GiveUp {};

struct Modes {
  bool icase = false;
  bool extended = false;  // (?x): white space and # comments are ignored
  DotMode dot = DotMode::kByFlags;
  bool multiline = true;
};

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool IsWordChar(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

class PerlReader {
 public:
  PerlReader(std::string_view text, bc::syntax_option_type flags) : text_(text), flags_(flags), tree_(text) {}
  ParseResult Run();

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  bool Has(std::size_t ahead) const { return pos_ + ahead < text_.size(); }
  [[noreturn]] static void Reject(const char* message) { throw Rejection{message}; }

  // A node over text_[begin, pos_).
  NodeId Make(NodeKind kind, std::size_t begin, std::vector<NodeId> children = {}) {
    Node node;
    node.kind = kind;
    node.begin = static_cast<std::uint32_t>(begin);
    node.end = static_cast<std::uint32_t>(pos_);
    node.children = std::move(children);
    return tree_.Add(std::move(node));
  }
  NodeId Unknown(std::size_t begin, std::vector<NodeId> children = {}) {
    return Make(NodeKind::kNotUnderstood, begin, std::move(children));
  }

  // The structure (PerlParser.cpp).
  NodeId Alternation(Modes modes, bool branchReset = false);
  NodeId Sequence(Modes& modes);
  void SkipIgnored(const Modes& modes);
  bool Interval(const Modes& modes, std::uint32_t& min, std::uint32_t& max, std::size_t& end) const;
  NodeId Repeat(NodeId child, bool interval, std::uint32_t min, std::uint32_t max, std::size_t end);
  bool Quote(const Modes& modes, std::vector<NodeId>& items);
  NodeId Byte(unsigned char byte, const Modes& modes, std::size_t next);
  NodeId Atom(Modes& modes, bool& repeatable);
  bool ModifierGroup(Modes& modes);
  void ApplyModifiers(std::string_view letters, Modes& modes);

  // Groups, sets and escapes (PerlAtoms.cpp).
  NodeId Group(Modes& modes);
  NodeId Capture(std::size_t begin, Modes& modes);
  NodeId Named(std::size_t begin, Modes& modes);
  NodeId Body(std::size_t begin, std::size_t skip, NodeKind kind, Modes& modes);
  NodeId Look(std::size_t begin, std::size_t skip, NodeKind kind, bool negated, Modes& modes);
  void Close();
  // The width every match of the node has, where it is one fixed width
  // that Boost's look-behind takes.
  std::optional<std::uint64_t> Width(NodeId id) const;
  bool FixedWidth(NodeId id) const { return Width(id).has_value(); }
  NodeId Set(const Modes& modes);
  // The atom text_[begin, pos_), which Boost must accept on its own.
  NodeId Checked(std::size_t begin, const Modes& modes);
  NodeId Escape(const Modes& modes, bool& repeatable);
  NodeId Braced(std::size_t begin, const Modes& modes);
  NodeId BackReference(std::size_t begin, std::uint32_t number);

  std::string_view text_;
  bc::syntax_option_type flags_;
  SyntaxTree tree_;
  std::size_t pos_ = 0;
  std::uint32_t groups_ = 0;         // capturing groups opened so far
  std::size_t tokens_ = 0;           // tokens read: not white space, comments or empty quotes
  bool caseModifier_ = false;        // an inline modifier has named i
  std::uint32_t highest_ = 0;        // the highest number a group has had (they repeat under (?|...))
  std::vector<std::uint32_t> open_;  // those not closed yet
};

}  // namespace RegexComponent::engine::perl
