#include "engine/search/StreamMerge.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "engine/match/FormatExpander.h"
#include "engine/match/MatchGuard.h"
#include "engine/prefilter/LiteralAnalysis.h"
#include "engine/prefilter/PrefilteredSearch.h"
#include "engine/search/FileSearch.h"
#include "engine/search/ParallelMerge.h"

namespace RegexComponent::engine {

namespace {

std::uint64_t OffsetOf(const Chunk& chunk, const char* p) {
  return chunk.offset + static_cast<std::uint64_t>(p - chunk.begin);
}

// Turns the file search's matches and chunk ends into pieces. `copied_` is
// the input offset up to which pieces went out; every byte before a chunk's
// start has gone out by the time the chunk is searched, since the search
// names the start of the next chunk when it leaves one.
class MergeSink final : public MatchSink {
 public:
  MergeSink(std::string_view format, MergeOutput& out) : format_(format), out_(out) {}

  std::uint64_t matches = 0;

  bool OnMatch(const char*, const boost::cmatch& match, const Chunk& chunk) override {
    // An empty input has no match, as an empty subject has none.
    if (chunk.first && chunk.last && chunk.begin == chunk.end) return true;
    const char* start = match[0].first;
    PassUpTo(chunk, start);
    expansion_.clear();
    ExpandFormat(format_, match, expansion_);
    out_.Replaced(copied_, std::string_view(start, static_cast<std::size_t>(match[0].second - start)), expansion_);
    copied_ = OffsetOf(chunk, match[0].second);
    ++matches;
    return true;
  }
  bool OnChunkDone(const Chunk& chunk, const char* next) override {
    PassUpTo(chunk, next);
    return true;
  }
  void OnFileDone(const Chunk& chunk) override { PassUpTo(chunk, chunk.end); }

  // Hands on the unmatched bytes of `chunk` before `p` not yet handed on.
  void PassUpTo(const Chunk& chunk, const char* p) {
    const std::uint64_t target = OffsetOf(chunk, p);
    if (target <= copied_) return;
    // Bytes before the chunk would be lost: the search broke its promise.
    if (copied_ < chunk.offset) throw std::logic_error("stream merge: input skipped between chunks");
    const char* from = chunk.begin + (copied_ - chunk.offset);
    out_.Unmatched(copied_, std::string_view(from, static_cast<std::size_t>(p - from)));
    copied_ = target;
  }

 private:
  std::string_view format_;
  MergeOutput& out_;
  std::uint64_t copied_ = 0;
  std::string expansion_;
};

unsigned Workers(unsigned asked) {
  constexpr unsigned kMostWorkers = 4;
  if (asked != 0) return asked;
  return std::clamp(std::thread::hardware_concurrency(), 1U, kMostWorkers);
}

}  // namespace

std::uint64_t MergeStream(const boost::regex& expression, boost::regex_constants::match_flag_type flags, int fd,
                          std::string_view format, MergeOutput& out, const StreamMergeLimits& limits) {
  if (FormatReadsContext(format)) throw std::invalid_argument("stream merge: the format reads outside the match");
  StreamMergeLimits used = limits;
  used.workers = Workers(limits.workers);
  if (used.workers > 1 && StaysWithinLine(expression.str(), expression.flags() & ~boost::regex::no_except, flags,
                                          expression.getloc()))
    return MergeBlocks(expression, flags, fd, format, out, used);
  FileSearch search(limits.chunkSize, limits.lineLimit);
  search.Prepare(expression);
  MergeSink sink(format, out);
  std::uint64_t found = 0;
  // Size 0: read to end of file, whatever the descriptor is.
  search.GrepFile("", fd, 0, flags, &sink, found);
  // Under match_continuous the search may end early; the rest is unmatched.
  for (Chunk rest; search.ReadOn(rest);) sink.PassUpTo(rest, rest.end);
  if (const int error = search.Reader().Error())
    throw std::system_error(error, std::generic_category(), "reading the input");
  return sink.matches;
}

std::uint64_t MergePieces(const boost::regex& expression, const char* first, const char* last,
                          std::string_view format, boost::regex_constants::match_flag_type flags, MergeOutput& out) {
  const char* passed = first;
  std::uint64_t count = 0;
  std::string expansion;
  const auto offset = [first](const char* p) { return static_cast<std::uint64_t>(p - first); };
  const auto onMatch = [&](const boost::match_results<const char*>& m) {
    const char* start = m[0].first;
    if (start > passed)
      out.Unmatched(offset(passed), std::string_view(passed, static_cast<std::size_t>(start - passed)));
    expansion.clear();
    ExpandFormat(format, m, expansion);
    out.Replaced(offset(start), std::string_view(start, static_cast<std::size_t>(m[0].second - start)), expansion);
    passed = m[0].second;
    ++count;
    return true;
  };
  GrepSubject(expression, MatchGuard::Study(expression), flags, onMatch, first, last);
  if (last > passed) out.Unmatched(offset(passed), std::string_view(passed, static_cast<std::size_t>(last - passed)));
  return count;
}

}  // namespace RegexComponent::engine
