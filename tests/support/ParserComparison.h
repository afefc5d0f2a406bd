// The expression parser held against Boost, for the parser's test and its
// fuzz target: a rejection must be Boost's too, and an understood tree an
// expression Boost accepts with as many groups.
#pragma once

#include <string>

#include <boost/regex.hpp>

#include "engine/expression/ExpressionParser.h"

namespace RegexComponent::testing {

struct ParserVerdict {
  bool accepted = false;    // by Boost
  bool understood = false;  // by the parser, and not rejected
  std::string disagreement;  // empty when the two agree
};

inline ParserVerdict CompareParserWithBoost(const std::string& text, boost::regex_constants::syntax_option_type flags) {
  ParserVerdict verdict;
  unsigned groups = 0;
  try {
    groups = static_cast<unsigned>(boost::regex(text, flags).mark_count());
    verdict.accepted = true;
  } catch (const std::exception&) {
  }
  const engine::ParseResult parsed = engine::ParseExpression(text, flags);
  if (parsed.rejected) {
    if (verdict.accepted) verdict.disagreement = "rejected (" + parsed.error + "), Boost accepts";
    return verdict;
  }
  verdict.understood = parsed.tree.Understood();
  if (!verdict.understood) return verdict;
  if (!verdict.accepted) verdict.disagreement = "read as " + parsed.tree.Dump() + ", Boost rejects";
  else if (parsed.tree.groups != groups)
    verdict.disagreement = "read as " + parsed.tree.Dump() + " with " + std::to_string(parsed.tree.groups) +
                           " groups, Boost counts " + std::to_string(groups);
  return verdict;
}

}  // namespace RegexComponent::testing
