#include "engine/search/ViewSearch.h"

#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/pipeline/ParallelFileSearch.h"
#include "engine/search/ChunkViews.h"

namespace RegexComponent::engine {

namespace bc = boost::regex_constants;

namespace {

// Hands each match of the stream to a callback as a view, with its line.
class StreamViews final : public MatchSink {
 public:
  StreamViews(MatchCallback f, std::stop_token stop) : f_(f), views_(true), stop_(std::move(stop)) {}

  std::uint64_t delivered = 0;

  bool OnMatch(const char*, const boost::cmatch& match, const Chunk& chunk) override {
    if (stop_.stop_requested()) return false;
    // An empty stream has no match, as an empty subject has none in Grep
    // (an empty file has one, as in GrepFiles).
    if (chunk.first && chunk.last && chunk.begin == chunk.end) return true;
    ++delivered;
    return f_(views_.Describe(match, chunk));
  }
  bool OnChunkDone(const Chunk& chunk, const char* next) override {
    views_.Leave(chunk, next);
    return !stop_.stop_requested();
  }

 private:
  MatchCallback f_;
  ChunkViews views_;
  std::stop_token stop_;
};

// The file search's matches handed on to a callback, until a stop request.
class CallbackViews final : public FileMatchSink {
 public:
  CallbackViews(FileMatchCallback f, std::stop_token stop) : f_(f), stop_(std::move(stop)) {}

  std::uint64_t delivered = 0;

  bool OnFileMatch(const char* path, const MatchView& match) override {
    if (stop_.stop_requested()) return false;
    ++delivered;
    return f_(std::string_view(path), match);
  }
  bool Going() override { return !stop_.stop_requested(); }

 private:
  FileMatchCallback f_;
  std::stop_token stop_;
};

}  // namespace

std::uint64_t GrepFileViews(const boost::regex& expression, const FileSpec& spec, bool recurse,
                            bc::match_flag_type flags, const ViewWalk& how, FileMatchCallback f,
                            WalkErrorSink* errors) {
  CallbackViews sink(f, how.stop);
  ParallelFileSearch search(how.workers);
  search.SetCountLines(how.countLines);
  search.Grep(expression, spec, recurse, flags, &sink, errors);
  return sink.delivered;
}

std::uint64_t GrepStreamViews(FileSearch& search, const boost::regex& expression, bc::match_flag_type flags, int fd,
                              MatchCallback f, std::stop_token stop) {
  search.Prepare(expression);
  StreamViews sink(f, std::move(stop));
  std::uint64_t found = 0;
  // Size 0: read to end of file, whatever the descriptor is.
  search.GrepFile("", fd, 0, flags, &sink, found);
  if (const int error = search.Reader().Error())
    throw std::system_error(error, std::generic_category(), "reading the stream");
  return sink.delivered;
}

}  // namespace RegexComponent::engine
