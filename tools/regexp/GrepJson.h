// `regexp grep --json`: one JSON object per line, modelled on ripgrep's:
// "begin" and "end" around each file, "match" for each selected line with
// its matches and their groups, and a closing "summary". Under -z the
// objects still end with line feeds; a record's "lines" keeps its NUL.
//
// External interface: GrepJsonPrinter.
#pragma once

#include <cstdint>
#include <string>

#include "GrepOptions.h"
#include "GrepOutput.h"
#include "GrepWriter.h"

namespace RegexComponent::tool {

class GrepJsonPrinter final : public GrepSink {
 public:
  GrepJsonPrinter(const GrepSettings& settings, GrepWriter& out);

  bool Begin() override;
  bool Matched(const engine::LineView& line, engine::LineMatches& matches) override;
  void End(const engine::SearchSummary& summary) override;
  GrepTally Tally() const override { return {lines_, matches_, false}; }
  void Add(const GrepTally& file) override;
  // The totals over every file.
  void Summary();

 private:
  void Path();
  void Submatches(const engine::LineView& line, engine::LineMatches& matches);
  void Span(const engine::LineView& line, const boost::csub_match& span);
  void Text(std::string_view text);
  void EndObject();

  std::uint64_t lines_ = 0;
  std::uint64_t matches_ = 0;
  std::uint64_t searches_ = 0;
  std::uint64_t searchesWithMatch_ = 0;
  std::uint64_t totalLines_ = 0;
  std::uint64_t totalMatches_ = 0;
};

}  // namespace RegexComponent::tool
