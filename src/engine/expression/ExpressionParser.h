// One reading of an expression: the text handed to boost::basic_regex and
// its syntax options turned into a SyntaxTree.
//
// External interface: ParseResult, ParseExpression.
//
// Usage:
//   const ParseResult parsed = ParseExpression(pattern, flags);
//   if (parsed.rejected) ...;                // Boost rejects it too
//   else if (parsed.tree.Understood()) ...;  // Boost reads it as the tree says
//
// The perl grammar is read (with icase, mod_x, mod_s, no_mod_s, no_mod_m,
// \Q...\E, comments, inline modifiers, every kind of group); other grammars
// and options give a tree that is one kNotUnderstood node, for now.
#pragma once

#include <string>
#include <string_view>

#include <boost/regex.hpp>

#include "engine/expression/SyntaxTree.h"

namespace RegexComponent::engine {

struct ParseResult {
  // Boost rejects the expression (`error` says why, in our words).
  bool rejected = false;
  std::string error;
  // Otherwise: where the tree is Understood, Boost accepts the expression,
  // with tree.groups capturing groups, and matches what the tree says.
  SyntaxTree tree{""};
};

ParseResult ParseExpression(std::string_view pattern, boost::regex_constants::syntax_option_type flags);

}  // namespace RegexComponent::engine
