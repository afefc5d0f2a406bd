#include "engine/pipeline/ParallelFileSearch.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>
#include <utility>

#include "engine/files/UniqueFd.h"
#include "engine/search/ChunkViews.h"

namespace RegexComponent::engine {

namespace bc = boost::regex_constants;
using Mode = ParallelFileSearch::Mode;

namespace {

// Hands FileSearch's matches on as views over the chunk, with their lines
// when counted.
class ForwardingSink final : public MatchSink {
 public:
  ForwardingSink(FileMatchSink* target, bool countLines) : target_(target), views_(countLines) {}
  // Null when there is nothing to forward to.
  MatchSink* IfAny() { return target_ ? this : nullptr; }
  void StartFile() { views_.StartFile(); }
  bool OnMatch(const char* path, const boost::cmatch& match, const Chunk& chunk) override {
    return target_->OnFileMatch(path, views_.Describe(match, chunk));
  }
  bool OnChunkDone(const Chunk& chunk, const char* next) override {
    views_.Leave(chunk, next);
    return target_->Going();
  }

 private:
  FileMatchSink* target_;
  ChunkViews views_;
};

bool SearchFile(FileSearch& search, Mode mode, const char* path, int fd, std::uint64_t size,
                bc::match_flag_type flags, MatchSink* sink, std::uint64_t& count) {
  return mode == Mode::kGrep ? search.GrepFile(path, fd, size, flags, sink, count)
                             : search.FindFile(path, fd, size, flags, sink, count);
}

}  // namespace

// One search as a FilePipeline's job: a file searched on a worker into
// copies of its matches, or on the calling thread straight to the sink.
class ParallelFileSearch::Job {
 public:
  struct Setup {
    Mode mode;
    const boost::regex& expression;
    bc::match_flag_type flags;
    FileMatchSink* sink;
    WalkErrorSink* errors;
    const Limits& limits;
    bool countLines;
    FileSearch& own;  // the calling thread's search
  };
  struct Extra {
    std::uint64_t count = 0;  // what a worker's search found
  };
  using Task = FileTask<Extra>;
  using Piece = MatchBatch;
  // A worker's own search over the shared expression.
  class Worker {
   public:
    explicit Worker(Job& job)
        : search(job.setup_.limits.chunkSize, job.setup_.limits.lineLimit, job.setup_.limits.findWindow) {
      search.Prepare(job.setup_.expression);
    }
    FileSearch search;
  };
  template <class Outlet>
  class WorkerSink;

  explicit Job(const Setup& setup) : setup_(setup), forward_(setup.sink, setup.countLines) {
    setup_.own.Prepare(setup_.expression);
  }

  // Whether the literal prefilter passes over the files.
  bool Prefiltered() { return setup_.own.Prefiltered(setup_.flags); }
  std::uint64_t Count() const { return count_; }

  static bool Empty(const Piece& piece) { return piece.Count() == 0; }
  static void Clear(Piece& piece) { piece.Clear(); }
  int Open(Task& task) const {
    int error = 0;
    std::uint64_t size = 0;
    task.fd = FileWalker::OpenListedFile(task.dir.get(), task.name.c_str(), task.mayBeLink, size, error);
    task.info.st_mode = S_IFREG;
    task.info.st_size = static_cast<off_t>(size);
    return error;
  }
  template <class Outlet>
  void Search(Worker& worker, Task& task, Outlet& outlet);
  bool SearchHere(Task& task) {
    if (setup_.sink && !setup_.sink->Going()) return false;
    forward_.StartFile();
    return SearchFile(setup_.own, setup_.mode, task.path.c_str(), task.fd.get(),
                      static_cast<std::uint64_t>(task.info.st_size), setup_.flags, forward_.IfAny(), count_);
  }
  bool Deliver(Task& task, Piece& batch) {
    for (std::size_t i = 0; i < batch.Count(); ++i) {
      ++count_;
      if (!setup_.sink->OnFileMatch(task.path.c_str(), batch.At(i))) return false;
    }
    return true;
  }
  // A worker's count without a sink (with one, Deliver counted), or what
  // opening the file met.
  bool Settle(Task& task) {
    if (!setup_.sink) count_ += task.extra.count;
    if (task.error != 0 && setup_.errors) setup_.errors->OnWalkError(task.path.c_str(), task.error);
    return true;
  }

 private:
  const Setup setup_;
  ForwardingSink forward_;   // calling thread only
  std::uint64_t count_ = 0;  // calling thread only
};

// What a worker's search reports to: copies of the matches when there is a
// sink to deliver them to, handed over piece by piece; nothing but the
// stop request otherwise.
template <class Outlet>
class ParallelFileSearch::Job::WorkerSink final : public MatchSink {
 public:
  WorkerSink(const Job& job, Outlet& outlet) : job_(job), outlet_(outlet) {}

  bool OnMatch(const char*, const boost::cmatch& match, const Chunk& chunk) override {
    if (outlet_.Cancelled()) return false;
    if (!job_.setup_.sink) return true;
    outlet_.piece.Add(match, chunk);
    if (outlet_.piece.Bytes() >= job_.setup_.limits.pieceBytes) outlet_.HandOver();
    return !outlet_.Cancelled();
  }

 private:
  const Job& job_;
  Outlet& outlet_;
};

template <class Outlet>
void ParallelFileSearch::Job::Search(Worker& worker, Task& task, Outlet& outlet) {
  WorkerSink<Outlet> sink(*this, outlet);
  SearchFile(worker.search, setup_.mode, task.path.c_str(), task.fd.get(),
             static_cast<std::uint64_t>(task.info.st_size), setup_.flags, &sink, task.extra.count);
}

// The walk's visitor: hands each file and each error to the pipeline.
class ParallelFileSearch::Walk final : public FileVisitor, public ListedFileOpener, public WalkErrorSink {
 public:
  using Task = Job::Task;

  Walk(FilePipeline<Job>& files, WalkErrorSink* errors) : files_(files), errors_(errors) {}

  bool Visit(const char* path, int fd, std::uint64_t size) override {
    UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    // Out of descriptors: those of the files in flight are closed once
    // they are delivered.
    if (!copy && files_.InFlight() > 0 && files_.Drain()) copy = UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy) {
      OnWalkError(path, errno);
      return true;
    }
    return VisitOwned(path, copy, size);
  }
  // The task takes the descriptor over, so the walk need not copy it.
  bool VisitOwned(const char* path, UniqueFd& fd, std::uint64_t size) override {
    Task task;
    task.path = path;
    task.fd = std::move(fd);
    task.info.st_mode = S_IFREG;
    task.info.st_size = static_cast<off_t>(size);
    return files_.AddOpen(std::move(task));
  }
  // The files in flight hold the descriptors the walk ran short of: they
  // are delivered and closed, as every file before the next must be
  // anyway. A stop meanwhile is seen by the next file added.
  bool ReleaseDescriptors() override {
    if (files_.InFlight() == 0) return false;
    files_.Drain();
    return true;
  }
  // Files in listed directories are opened by the workers, where
  // descriptors abound.
  ListedFileOpener* Opener() override { return files_.OpensListedFiles() ? this : nullptr; }
  bool VisitUnopened(const char* path, const SharedFd& dir, const char* name, bool mayBeLink) override {
    Task task;
    task.path = path;
    task.dir = dir;
    task.name = name;
    task.mayBeLink = mayBeLink;
    return files_.AddListed(std::move(task));
  }
  // Reported in its turn among the files.
  void OnWalkError(const char* path, int error) override {
    if (!errors_) return;
    Task task;
    task.path = path;
    task.error = error;
    files_.AddProblem(std::move(task));
  }

 private:
  FilePipeline<Job>& files_;
  WalkErrorSink* errors_;
};

ParallelFileSearch::ParallelFileSearch(unsigned workers, const Limits& limits)
    : limits_(limits), own_(limits.chunkSize, limits.lineLimit, limits.findWindow) {
  SetWorkers(workers);
}

ParallelFileSearch::~ParallelFileSearch() = default;

void ParallelFileSearch::SetWorkers(unsigned workers) {
  workers_ = workers != 0 ? workers : std::max(1u, std::thread::hardware_concurrency());
}

std::uint64_t ParallelFileSearch::Search(Mode mode, const boost::regex& expression, const FileSpec& spec,
                                         bool recurse, bc::match_flag_type flags, FileMatchSink* sink,
                                         WalkErrorSink* errors) {
  Job job(Job::Setup{mode, expression, flags, sink, errors, limits_, countLines_, own_});
  FilePipelineLimits limits = limits_;
  // One worker is the calling thread alone: the pipeline runs none.
  limits.workers = countLines_ || workers_ <= 1 ? 0 : workers_;
  FilePipeline<Job> files(job, limits, job.Prefiltered());
  Walk walk(files, errors);
  walker_.Walk(spec, recurse, walk, &walk);
  files.Drain();
  return job.Count();
}

std::uint64_t ParallelFileSearch::Grep(const boost::regex& expression, const FileSpec& spec, bool recurse,
                                       bc::match_flag_type flags, FileMatchSink* sink, WalkErrorSink* errors) {
  return Search(Mode::kGrep, expression, spec, recurse, flags, sink, errors);
}

std::uint64_t ParallelFileSearch::Find(const boost::regex& expression, const FileSpec& spec, bool recurse,
                                       bc::match_flag_type flags, FileMatchSink* sink, WalkErrorSink* errors) {
  return Search(Mode::kFind, expression, spec, recurse, flags, sink, errors);
}

}  // namespace RegexComponent::engine
