// What `regexp grep` prints for the lines of one file after another: lines
// with their prefixes, context and group separators, -o parts, colours,
// counts and file names, in grep's formats.
//
// External interface: GrepTally, ContextGiven, PrintsMatches, GrepSink,
// GrepPrinter.
#pragma once

#include <cstdint>
#include <string>

#include "GrepOptions.h"
#include "GrepWriter.h"
#include "engine/search/SearchSink.h"

namespace RegexComponent::tool {

// What one file's output adds to the state that spans files.
struct GrepTally {
  std::uint64_t lines = 0;    // selected lines
  std::uint64_t matches = 0;  // matches counted for the JSON summary
  bool printedLines = false;  // a line was printed (a group separator may follow)
  // "binary file matches" was reported: as after printed lines, a group
  // separator comes before the next line printed.
  bool binaryMatched = false;
};

// Whether a context option was given (-A, -B, -C, even with 0): grep then
// separates the groups of lines it prints.
inline bool ContextGiven(const GrepSettings& s) { return s.before >= 0 || s.after >= 0; }

// Whether the lines' matches are printed (parts or colours), so that the
// searcher had best find them while it selects the lines.
inline bool PrintsMatches(const GrepSettings& s, const GrepColors* colors) {
  return !s.json && (s.onlyMatching || colors != nullptr);
}

// A sink of the engine's line searcher for one file after another: it only
// reports what the searcher hands it, in grep's formats.
//
// A file may be printed by another sink of the same settings into memory
// and copied to this sink's output later: LinesFollow comes before the
// copy of the file's first printed line, Add after the file's end.
class GrepSink : public engine::SearchSink {
 public:
  // The file the next search is of: `name` as printed, `showName` for the
  // prefix, and the width of numbers under -T.
  void Input(const std::string& name, bool showName, int offsetWidth);
  // Reports why the file was not searched to its end, as the walk
  // reports its problems (GrepProblem).
  void Failed(const engine::SearchFailure& failure) override;
  // What the current file has added so far (all of it after End).
  virtual GrepTally Tally() const = 0;
  // Lines printed elsewhere are copied to the output next.
  virtual void LinesFollow() {}
  // Counts in a file printed elsewhere.
  virtual void Add(const GrepTally&) {}

 protected:
  GrepSink(const GrepSettings& settings, GrepWriter& out) : s_(settings), out_(out) {}
  ~GrepSink() = default;

  const GrepSettings& s_;
  GrepWriter& out_;
  std::string name_;
  bool showName_ = false;
  int offsetWidth_ = 0;
};

class GrepPrinter final : public GrepSink {
 public:
  GrepPrinter(const GrepSettings& settings, GrepWriter& out, const GrepColors* colors);

  bool Begin() override;
  bool Matched(const engine::LineView& line, engine::LineMatches& matches) override;
  bool Context(const engine::LineView& line, engine::LineMatches& matches) override;
  bool ContextBreak() override;
  // Prints the file's count or name as asked, and the binary-file notice.
  void End(const engine::SearchSummary& summary) override;
  GrepTally Tally() const override { return {selected_, 0, anyOutput_, binaryMatched_}; }
  void Add(const GrepTally& file) override;
  // Prints the group separator due before lines of another file.
  void LinesFollow() override;
  // Each file is printed as though it came first: the separator between
  // its first group and earlier files' is left to LinesFollow.
  void PrintEachFileAlone() { alone_ = true; }

 private:
  void PrintLine(const engine::LineView& line, char sep, engine::LineMatches& matches);
  void Separator();
  void Head(std::uint64_t number, std::uint64_t offset, char sep, std::size_t length);
  const char* Middle(const engine::LineView& line, char sep, engine::LineMatches& matches,
                     const std::string& lineColor, const std::string& matchColor);
  const char* Tail(const char* from, const char* end, const std::string& lineColor);
  void PaintNumber(const std::string& sgr, std::uint64_t value);
  void PaintSep(char sep);
  void PaintName();
  void Paint(const std::string& sgr, std::string_view text);

  const GrepColors* colors_;  // null without --color
  bool anyOutput_ = false;    // alone: in this file
  bool alone_ = false;
  bool printedInFile_ = false;
  std::uint64_t selected_ = 0;
  bool binaryMatched_ = false;
};

}  // namespace RegexComponent::tool
