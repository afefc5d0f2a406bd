// libFuzzer target for the expression parser against Boost.
//
// Input layout: byte 0 picks perl options (icase, mod_x, mod_s, no_mod_s,
// no_mod_m, one bit each), the rest is the expression, translated as the
// Normal syntax translates it (which is what the component hands Boost).
// A rejection must be Boost's too; an understood tree must be an
// expression Boost accepts, with as many groups.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ParserComparison.h"
#include "engine/expression/FlagWords.h"
#include "engine/expression/SyntaxTranslator.h"

namespace {

namespace bc = boost::regex_constants;
namespace engine = RegexComponent::engine;

constexpr bc::syntax_option_type kOptions[] = {bc::icase, bc::mod_x, bc::mod_s, bc::no_mod_s, bc::no_mod_m};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  bc::syntax_option_type flags = bc::perl;
  for (std::size_t i = 0; i < std::size(kOptions); ++i)
    if (data[0] & (1u << i)) flags |= kOptions[i];
  const std::string raw(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string text = engine::TranslateExpression(engine::syntax::Normal, raw).pattern;
  const RegexComponent::testing::ParserVerdict verdict = RegexComponent::testing::CompareParserWithBoost(text, flags);
  if (!verdict.disagreement.empty()) {
    std::fprintf(stderr, "%s: '%s' flags %u\n", verdict.disagreement.c_str(), text.c_str(),
                 static_cast<unsigned>(flags));
    std::abort();
  }
  return 0;
}
