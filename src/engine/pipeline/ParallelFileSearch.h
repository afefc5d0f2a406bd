// ParallelFileSearch: the component's file search, the walk over a file
// specification with FileSearch's GrepFile or FindFile of each file, on
// the calling thread alone or with worker threads ahead of it, every match
// still delivered on the calling thread in the walk's order; FileMatchSink
// receives them. Used by RegEx and the file views. See
// docs/file-search.md, "Searching with workers".
#pragma once

#include <cstddef>
#include <cstdint>

#include <boost/regex.hpp>

#include "engine/files/ChunkReader.h"
#include "engine/match/MatchSlots.h"
#include "engine/search/FileSearch.h"
#include "engine/files/FileSpec.h"
#include "engine/files/FileWalker.h"
#include "engine/pipeline/FilePipeline.h"

namespace RegexComponent::engine {

class FileMatchSink {
 public:
  // Called on the thread that started the search, in walk order and in
  // order of position within a file; `match` is valid during the call only.
  // Returning false ends the search.
  virtual bool OnFileMatch(const char* path, const MatchView& match) = 0;
  // Asked on the calling thread before each file it searches itself and
  // between the chunks of such a file; false ends the search (a stop
  // request seen before the next match).
  virtual bool Going() { return true; }

 protected:
  ~FileMatchSink() = default;
};

// The reading sizes of each FileSearch, and what may be in flight (the
// pipeline's `workers` is the search's own, SetWorkers).
struct ParallelSearchLimits : FilePipelineLimits {
  std::size_t chunkSize = ChunkReader::kDefaultChunkSize;
  std::size_t lineLimit = ChunkReader::kDefaultLineLimit;
  std::size_t findWindow = FileSearch::kDefaultFindWindow;
};

// The walk over a file specification with each file searched by FileSearch
// on a FilePipeline. With one worker the files are searched on the calling
// thread as the walk reaches them, nothing else running. With more, the
// calling thread walks and hands each file, in walk order, to a window of
// files in flight; the workers read and search them (the calling thread
// too, when the next file to deliver is not yet taken, and while it waits
// for a worker, later files of up to `helpInputBytes`), and the calling
// thread delivers each file's results when its turn comes. The sink sees
// exactly what the one-worker search delivers and the count returned is the
// same, also when the sink stops the search (the rest is cancelled) or a
// search throws: the exception is raised on the calling thread when its
// file's turn comes, after the matches found in that file before it. No
// thread outlives a call.
//
// Without a sink the workers only count. With one, a worker copies each
// match's slots and covered text; once a file's copies exceed `pieceBytes`
// it hands them over and waits for the calling thread to take them before
// going on, so memory stays within about two pieces per file in flight plus
// one chunk buffer per worker, however large the file; the small files the
// calling thread searched while it waited are held whole.
//
// A file is read when a worker reaches it, before the matches of earlier
// files are delivered: a sink that changes a later file sees it searched
// as it was before. Where descriptors abound (DescriptorsAbound), the
// workers open the files of the directories the walk lists, each file in
// flight holding only its directory's descriptor; a failure to open is
// reported in the file's turn, as the walk reports it. Once a worker runs
// short of descriptors, the calling thread opens every later file in its
// turn, after the workers have closed theirs. Elsewhere each file in
// flight holds the descriptor the walk opened it with; when the walk
// cannot open a file for want of descriptors, everything in flight is
// delivered and closed and the open tried again. Opening a directory may
// still run short of descriptors sooner than without workers, and is
// reported as any failure to open.
class ParallelFileSearch {
 public:
  using Limits = ParallelSearchLimits;

  // `workers` as for SetWorkers.
  explicit ParallelFileSearch(unsigned workers = 1, const Limits& limits = Limits());
  ~ParallelFileSearch();
  ParallelFileSearch(const ParallelFileSearch&) = delete;
  ParallelFileSearch& operator=(const ParallelFileSearch&) = delete;

  // 1 searches on the calling thread alone; 0 one worker per available core.
  void SetWorkers(unsigned workers);
  unsigned Workers() const { return workers_; }
  // Whether the views carry their lines (LineIndex and StartOfLine, else
  // both 0); lines are counted on the calling thread alone, whatever the
  // workers.
  void SetCountLines(bool countLines) { countLines_ = countLines; }

  // Every match of every file, as regex_grep over each file would find
  // them (Grep), or a match of each file that has one, normally its first
  // (Find): FileSearch::GrepFile and FindFile over the walk's files. `sink`
  // may be null to only count. What the walk cannot open goes to `errors`
  // (when not null), on the calling thread, in its place among the
  // matches. Returns the number of matches, or of files with one.
  std::uint64_t Grep(const boost::regex& expression, const FileSpec& spec, bool recurse,
                     boost::regex_constants::match_flag_type flags, FileMatchSink* sink,
                     WalkErrorSink* errors = nullptr);
  std::uint64_t Find(const boost::regex& expression, const FileSpec& spec, bool recurse,
                     boost::regex_constants::match_flag_type flags, FileMatchSink* sink,
                     WalkErrorSink* errors = nullptr);

  enum class Mode { kGrep, kFind };

 private:
  class Job;
  class Walk;

  std::uint64_t Search(Mode mode, const boost::regex& expression, const FileSpec& spec, bool recurse,
                       boost::regex_constants::match_flag_type flags, FileMatchSink* sink, WalkErrorSink* errors);

  Limits limits_;
  unsigned workers_ = 1;
  bool countLines_ = false;
  FileSearch own_;  // the calling thread's
  FileWalker walker_;
};

}  // namespace RegexComponent::engine
