#include "engine/search/LineSearcher.h"

#include <stdexcept>
#include <utility>

namespace RegexComponent::engine {

namespace {

LineSearchOptions SearchOptions(const LineSearcherOptions& o) {
  LineSearchOptions options;
  options.invert = o.invert;
  // Context needs the lines between the selected ones.
  options.everyLine = o.reportLines && (o.before > 0 || o.after > 0);
  options.detectBinary = o.binary != BinaryPolicy::kText;
  options.candidates = o.candidates;
  options.lineMatches = o.findMatches && o.reportLines;
  options.chunkSize = o.chunkSize;
  options.terminator = o.terminator;
  return options;
}

}  // namespace

// Hands LineSearch's lines and its news of binary data to the searcher.
class LineSearcher::Reporter final : public LineSink {
 public:
  explicit Reporter(LineSearcher& searcher) : searcher_(searcher) {}
  bool Line(const LineView& line, bool selected) override { return searcher_.Line(line, selected); }
  bool Binary() override { return searcher_.Binary(); }

 private:
  LineSearcher& searcher_;
};

LineSearcher::LineSearcher(const LineMatcher& matcher, const LineSearcherOptions& options)
    : options_(options), search_(matcher, SearchOptions(options)), matches_(matcher) {}

SearchSummary LineSearcher::Run(int fd, std::uint64_t size, SearchSink& sink) {
  sink_ = &sink;
  summary_ = SearchSummary();
  afterLeft_ = 0;
  reported_ = false;
  held_.clear();
  inSink_ = true;
  const bool begun = sink.Begin();
  inSink_ = false;
  summary_.stopped = !begun;
  SearchFailure failure;
  // -m 0 selects nothing, so nothing need be read.
  if (begun && options_.maxCount != 0) {
    Reporter reporter(*this);
    try {
      summary_.atEnd = search_.Run(fd, size, reporter);
    } catch (const std::runtime_error& e) {
      // What a sink throws is its own business; the matcher giving up
      // (MatchGuard's complexity error) ends this input only.
      if (inSink_) throw;
      failure.message = e.what();
      summary_.failed = true;
    }
    failure.error = search_.ReadError();
    if (failure.error != 0) summary_.failed = true;
  }
  summary_.maxReached = MaxReached();
  if (summary_.failed) sink.Failed(failure);
  sink.End(summary_);
  return summary_;
}

bool LineSearcher::MaxReached() const {
  return options_.maxCount >= 0 && summary_.selected >= static_cast<std::uint64_t>(options_.maxCount);
}

bool LineSearcher::Line(const LineView& line, bool selected) {
  if (MaxReached()) {
    // After the last selected line the maximum allows, the lines after it
    // are its context, whether they match or not.
    if (afterLeft_ == 0) return false;
    --afterLeft_;
    return Report(line, false) && afterLeft_ > 0;
  }
  return selected ? Selected(line) : Unselected(line);
}

bool LineSearcher::Selected(const LineView& line) {
  ++summary_.selected;
  summary_.resume = line.offset + static_cast<std::uint64_t>(line.end - line.begin) + (line.terminated ? 1 : 0);
  if (summary_.binary && options_.binary == BinaryPolicy::kSuppress) {
    if (options_.countMatches) {
      matches_.Start(line, !options_.invert, line.matches);
      summary_.matches += matches_.Count();
    }
    if (options_.reportLines) {
      ++summary_.unreported;
      return false;
    }
  } else if (options_.reportLines) {
    if (!ReportHeld() || !Report(line, true)) return false;
    afterLeft_ = options_.after;
  } else if (options_.countMatches) {
    matches_.Start(line, !options_.invert, line.matches);
    summary_.matches += matches_.Count();
  }
  if (options_.firstSettles) return false;
  return !MaxReached() || afterLeft_ > 0;
}

bool LineSearcher::Unselected(const LineView& line) {
  if (afterLeft_ > 0) {
    --afterLeft_;
    return Report(line, false);
  }
  if (options_.before > 0) Hold(line);
  return true;
}

bool LineSearcher::Binary() {
  summary_.binary = true;
  inSink_ = true;
  const bool going = sink_->BinaryData(search_.ChunkOffset());
  inSink_ = false;
  if (!going) {
    summary_.stopped = true;
    return false;
  }
  if (options_.binary == BinaryPolicy::kNoMatch) {
    summary_.selected = summary_.matches = 0;
    return false;
  }
  // No line is reported from here on, context neither.
  held_.clear();
  afterLeft_ = 0;
  return true;
}

// Reports one line, with a break first when it does not follow the last.
// Grep paints a context line's matches only under invert, and a selected
// line's only without it: so are they handed out.
bool LineSearcher::Report(const LineView& line, bool selected) {
  bool going = true;
  inSink_ = true;
  if (options_.contextBreaks && reported_ && line.offset != nextOffset_) going = sink_->ContextBreak();
  reported_ = true;
  nextOffset_ = line.offset + static_cast<std::uint64_t>(line.end - line.begin) + (line.terminated ? 1 : 0);
  if (going) {
    matches_.Start(line, selected != options_.invert, selected ? line.matches : std::span<const LineMatch>());
    going = selected ? sink_->Matched(line, matches_) : sink_->Context(line, matches_);
  }
  inSink_ = false;
  if (selected && options_.countMatches) summary_.matches += matches_.Count();
  if (!going) summary_.stopped = true;
  return going;
}

void LineSearcher::Hold(const LineView& line) {
  if (held_.size() == options_.before) {
    // Reuse the oldest line's storage for the newest.
    held_.push_back(std::move(held_.front()));
    held_.pop_front();
  } else {
    held_.emplace_back();
  }
  HeldLine& held = held_.back();
  held.text.assign(line.begin, line.end);
  held.number = line.number;
  held.offset = line.offset;
  held.terminated = line.terminated;
}

bool LineSearcher::ReportHeld() {
  bool going = true;
  for (const HeldLine& held : held_) {
    const char* begin = held.text.data();
    const LineView line{begin, begin + held.text.size(), held.number, held.offset, held.terminated};
    if (!(going = Report(line, false))) break;
  }
  held_.clear();
  return going;
}

void LineMatches::Start(const LineView& line, bool matching, std::span<const LineMatch> known) {
  begin_ = line.begin;
  end_ = line.end;
  matching_ = matching;
  spans_.clear();
  found_ = !matching || !known.empty();
  for (const LineMatch& match : known)
    if (match.begin != match.end) spans_.push_back(match);
}

std::span<const LineMatch> LineMatches::Spans() {
  if (!found_) ForEach([](const boost::cmatch&) {});
  return spans_;
}

}  // namespace RegexComponent::engine
