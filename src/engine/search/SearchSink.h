// What a line search hands out, and when: the sink's contract.
//
// External interface: LineMatches, SearchFailure, SearchSummary, SearchSink.
//
// The searcher (LineSearcher) decides everything about what is reported:
// which lines are selected, which are context and where a group of them
// breaks, how many are selected before the input is done, what binary data
// changes, when the input ends. A sink only reports what it is handed. For
// each input the calls come in this order:
//
//   Begin
//   Matched, Context, ContextBreak and at most one BinaryData, in the
//     order of the input
//   Failed, when the input could not be searched to its end
//   End, with the input's counts
//
// Begin, Matched, Context, ContextBreak and BinaryData may end the search
// of the input by returning false; what is left of the input is then not
// searched, and Failed and End still follow. Every call is made on the
// thread that runs the search.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <boost/regex.hpp>

#include "engine/match/LineMatcher.h"
#include "engine/search/LineSearch.h"

namespace RegexComponent::engine {

// The matches of the line a sink is handed, found when asked for and kept
// for the rest of the call: each as LineMatchCursor finds it (from the end
// of the one before, one byte further after an empty one), the empty ones
// left out. A line that does not match (a selected line under invert, a
// context line otherwise) has none, and nothing is searched for them.
class LineMatches {
 public:
  explicit LineMatches(const LineMatcher& matcher) : matcher_(matcher) {}

  // The matches' extents, left to right.
  std::span<const LineMatch> Spans();
  std::size_t Count() { return Spans().size(); }
  // Calls onMatch(const boost::cmatch&) with each match and its groups
  // (the line is its subject), left to right.
  template <class OnMatch>
  void ForEach(OnMatch&& onMatch);

  // For the searcher: the line the next calls are about; `matching` says
  // whether it matches at all, `known` holds its matches when the search
  // found them already (empty ones included).
  void Start(const LineView& line, bool matching, std::span<const LineMatch> known);

 private:
  const LineMatcher& matcher_;
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
  bool matching_ = false;
  bool found_ = false;  // spans_ holds every match of the line
  std::vector<LineMatch> spans_;
  boost::cmatch results_;
};

template <class OnMatch>
void LineMatches::ForEach(OnMatch&& onMatch) {
  if (!matching_) return;
  // The groups are not kept, so the line is searched again for them.
  spans_.clear();
  LineMatchCursor cursor(matcher_, begin_, end_);
  while (cursor.Next(results_)) {
    if (results_.length(0) == 0) continue;
    spans_.push_back(LineMatch{results_[0].first, results_[0].second});
    onMatch(static_cast<const boost::cmatch&>(results_));
  }
  found_ = true;
}

// Why an input could not be searched to its end.
struct SearchFailure {
  int error = 0;        // errno of the read that failed, or 0
  std::string message;  // the matcher's, when it gave up (error is 0 then)
};

// What one input came to.
struct SearchSummary {
  std::uint64_t selected = 0;  // selected lines, reported or not
  // Non-empty matches in the selected lines, when the searcher was asked to
  // count them (LineSearcherOptions::countMatches).
  std::uint64_t matches = 0;
  bool binary = false;  // binary data was found
  // Selected lines not reported because they came after binary data.
  std::uint64_t unreported = 0;
  bool stopped = false;  // a sink call ended the search of the input
  bool failed = false;   // Failed was called
  // The maximum count ended the input; `resume` is then the offset just
  // past the last selected line, where a reader of the rest would go on.
  bool maxReached = false;
  std::uint64_t resume = 0;
  // The search went through the whole input: neither a sink call, the
  // maximum count nor binary data ended it early.
  bool atEnd = false;
};

class SearchSink {
 public:
  // The input starts.
  virtual bool Begin() { return true; }
  // A selected line (a match, or under invert a line without one).
  virtual bool Matched(const LineView& line, LineMatches& matches) = 0;
  // A line of context, before or after selected lines.
  virtual bool Context(const LineView& /*line*/, LineMatches& /*matches*/) { return true; }
  // The next line reported does not follow the last one reported in this
  // input: a group of lines ended. Only when context was asked for.
  virtual bool ContextBreak() { return true; }
  // The input holds binary data; `offset` is where the part of it that
  // showed it starts. What that changes, the searcher has applied.
  virtual bool BinaryData(std::uint64_t /*offset*/) { return true; }
  virtual void Failed(const SearchFailure& /*failure*/) {}
  virtual void End(const SearchSummary& /*summary*/) {}

 protected:
  ~SearchSink() = default;
};

}  // namespace RegexComponent::engine
