// The line searcher: one input searched line by line, as grep searches a
// file, reported to a SearchSink.
//
// External interface: BinaryPolicy, LineSearcherOptions, LineSearcher.
//
// LineSearch finds the selected lines; the searcher adds what decides
// which lines are reported and how the input ends: context before and
// after selected lines with the breaks between their groups, the maximum
// count (after which the trailing context is still reported), binary data,
// and counting. Usage:
//
//   LineSearcherOptions options;
//   options.after = 2;
//   LineSearcher searcher(matcher, options);
//   const SearchSummary summary = searcher.Run(fd, size, sink);
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "engine/match/LineMatcher.h"
#include "engine/search/LineSearch.h"
#include "engine/search/SearchSink.h"

namespace RegexComponent::engine {

// What binary data (a NUL byte, where lines end with line feeds) changes.
enum class BinaryPolicy {
  kText,     // nothing: the data is searched and reported as text
  // From there on NUL bytes end lines too and no line is reported; when
  // lines are reported, the first selected line ends the input.
  kSuppress,
  kNoMatch,  // the input ends there and counts as having no selected line
};

struct LineSearcherOptions {
  bool invert = false;  // select the lines that do not match
  char terminator = '\n';  // as LineSearchOptions::terminator
  std::size_t chunkSize = ChunkReader::kDefaultChunkSize;
  // Off, the sink hears no lines (Matched, Context, ContextBreak): only the
  // counts, for a count or a list of files.
  bool reportLines = true;
  std::uint64_t before = 0;  // context lines before each selected line
  std::uint64_t after = 0;   // and after
  // A ContextBreak between groups of lines that do not follow each other
  // (grep prints one whenever context is asked for, even none).
  bool contextBreaks = false;
  std::int64_t maxCount = -1;  // selected lines before the input ends; negative: no limit
  // The first selected line settles the input, which ends there (a list of
  // files, a quiet search); not the maximum count reached.
  bool firstSettles = false;
  BinaryPolicy binary = BinaryPolicy::kSuppress;
  bool countMatches = false;  // count the selected lines' matches (SearchSummary::matches)
  // Find the selected lines' matches while selecting them, when lines are
  // reported without context: a sink that takes them all (to print the
  // matched parts) then costs no second search.
  bool findMatches = false;
  bool candidates = true;  // as LineSearchOptions::candidates
};

class LineSearcher {
 public:
  // Throws std::invalid_argument when the matcher is for lines ended by
  // another byte than options.terminator.
  LineSearcher(const LineMatcher& matcher, const LineSearcherOptions& options);

  // Searches the stream on `fd` (not owned) from its current position;
  // `size` as for ChunkReader::Start (0: unknown). Calls the sink as its
  // contract says, Begin and End included. An exception from the sink
  // passes through after End; the matcher giving up (std::runtime_error)
  // and read errors are reported to Failed.
  SearchSummary Run(int fd, std::uint64_t size, SearchSink& sink);

 private:
  class Reporter;
  struct HeldLine {
    std::string text;
    std::uint64_t number;
    std::uint64_t offset;
    bool terminated;
  };

  bool Line(const LineView& line, bool selected);
  bool Selected(const LineView& line);
  bool Unselected(const LineView& line);
  bool Binary();
  bool Report(const LineView& line, bool selected);
  void Hold(const LineView& line);
  bool ReportHeld();
  bool MaxReached() const;

  const LineSearcherOptions options_;
  LineSearch search_;
  LineMatches matches_;
  // The state of the current Run.
  SearchSink* sink_ = nullptr;
  SearchSummary summary_;
  std::uint64_t afterLeft_ = 0;
  // A sink call is under way: what is thrown then is the sink's.
  bool inSink_ = false;
  bool reported_ = false;         // a line of this input was reported
  std::uint64_t nextOffset_ = 0;  // where a line following the last reported starts
  std::deque<HeldLine> held_;     // up to `before` unselected lines
};

}  // namespace RegexComponent::engine
