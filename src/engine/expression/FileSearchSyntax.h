// How the file searches (GrepFiles, FindFiles, ForEachFileMatch) read the
// expression: Boost's perl syntax, and of the component's options only
// case-insensitivity; the component's other options and its locale do not
// apply.
//
// External interface: CompileForFileSearch.
#pragma once

#include <string_view>

#include <boost/regex.hpp>

#include "engine/expression/FlagWords.h"
#include "engine/expression/SyntaxTranslator.h"

namespace RegexComponent::engine {

// `text` compiled as the file searches read it; throws boost::regex_error
// for a bad expression. The Normal syntax is Boost's perl grammar with no
// option but icase, and its translation leaves the text as it is but for
// the comments and empty quotes Boost 1.74 cannot compile (see
// SyntaxTranslator.cpp).
inline boost::regex CompileForFileSearch(std::string_view text, bool icase) {
  const TranslatedExpression translated =
      TranslateExpression(syntax::Normal | (icase ? syntax::CaseInsensitive : 0), text);
  return boost::regex(translated.pattern, translated.flags);
}

}  // namespace RegexComponent::engine
