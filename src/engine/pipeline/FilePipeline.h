// FilePipeline: searching files one after another, on the calling thread
// alone or with workers ahead of it, every file's results delivered on the
// calling thread in the order the files were added. The one client of
// OrderedPipeline for files: the component's file search and `regexp grep`
// are jobs it runs.
//
// External interface: FilePipelineLimits, FileTask, FilePipeline (a
// template over its job).
//
// The pipeline owns what a file goes through on its way: opened already, or
// listed and opened by whoever searches it, or a problem to report in its
// turn; where it is opened and closed, with the switch to opening on the
// calling thread once workers run short of descriptors; which files stay on
// the calling thread (those not worth a hand-off, those that are not
// regular files, standard input); and the run without workers, where each
// file is searched as it is added. A job J supplies the rest:
//   J::Extra    kept with each file: what its caller and its search leave
//               there (default-constructible, movable)
//   J::Piece, J::Worker (constructed as Worker(J&)), static Empty(const
//               Piece&), static Clear(Piece&): as OrderedPipeline's client's
//   int Open(FileTask<Extra>&)  opens a listed file (`name` in `dir`) into
//               `fd` and fills `info`; returns 0 or the errno value, and
//               0 with no descriptor for a file to pass over quietly. On
//               any thread.
//   template <class Outlet> void Search(Worker&, FileTask<Extra>&, Outlet&)
//               on a worker (or the calling thread helping): searches the
//               open regular file into outlet.piece, handing it over as
//               OrderedPipeline's Run does
//   bool SearchHere(FileTask<Extra>&)  on the calling thread, in the file's
//               turn: searches the open file and delivers its results
//   bool Deliver(FileTask<Extra>&, Piece&)  on the calling thread, in order
//   bool Settle(FileTask<Extra>&)  on the calling thread, last in the
//               file's turn: counts its results in, or reports the problem
//               it is (`problem`) or the error opening it met (`error`)
// Deliver, SearchHere and Settle return false to end the whole search.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "engine/files/UniqueFd.h"
#include "engine/files/WorkerDescriptors.h"
#include "engine/pipeline/OrderedPipeline.h"

namespace RegexComponent::engine {

struct FilePipelineLimits {
  unsigned workers = 2;  // threads besides the calling one; 0 or 1: none
  // Files in flight per worker, fewer where descriptors are short
  // (ChooseWorkerWindow).
  std::size_t filesPerWorker = kDefaultFilesPerWorker;
  // A file's results held in memory before its worker waits for them to be
  // delivered (the job's pieces are about this large).
  std::size_t pieceBytes = kDefaultPieceBytes;
  // A file that a prefilter passes over is handed to a worker only from
  // this size on: a smaller one is searched in less time than the hand-off
  // takes, so the calling thread searches it in its turn.
  std::size_t sharedFrom = std::size_t{64} << 10;
  // Files a worker takes at once; their results wait for the last of them.
  std::size_t claimBatch = 8;
  // The largest file the calling thread searches while it waits for a
  // worker, holding its results until the file's turn; 0 for none.
  std::uint64_t helpInputBytes = kDefaultHelpInputBytes;
};

// A file on its way through the pipeline.
template <class Extra>
struct FileTask {
  std::string path;  // as reported
  UniqueFd fd{-1};
  // A listed file not opened yet: `name` in `dir`, which stays open while
  // the file waits; `mayBeLink` when the name might be a symbolic link.
  SharedFd dir;
  std::string name;
  bool mayBeLink = false;
  struct stat info {};  // once open
  bool problem = false;  // nothing to search: a report in its turn
  int error = 0;         // opening it failed so
  bool counted = false;  // opened by a worker, counted among their files
  bool here = false;     // searched on the calling thread in its turn
  Extra extra;
};

template <class Job>
class FilePipeline {
 public:
  using Extra = typename Job::Extra;
  using Task = FileTask<Extra>;

  // `passedOver`: a prefilter passes over most of each file, so that small
  // files are not worth a hand-off (FilePipelineLimits::sharedFrom).
  FilePipeline(Job& job, const FilePipelineLimits& limits, bool passedOver);
  FilePipeline(const FilePipeline&) = delete;
  FilePipeline& operator=(const FilePipeline&) = delete;

  // Whether listed files had best be added unopened (AddListed), for the
  // workers to open: there are workers, and descriptors abound for them.
  bool OpensListedFiles() const { return pipeline_ && window_.opensFiles; }
  // Adds a file whose `fd` is open with `info` its status.
  bool AddOpen(Task&& task);
  // Adds a listed file (`dir`, `name`, `mayBeLink` set), opened here at
  // once unless OpensListedFiles.
  bool AddListed(Task&& task);
  // Adds a problem (`problem` set), reported in its turn.
  bool AddProblem(Task&& task);
  // Delivers every file added; false once the search has ended.
  bool Drain() { return !pipeline_ || pipeline_->Drain(); }
  std::size_t InFlight() const { return pipeline_ ? pipeline_->InFlight() : 0; }

  // OrderedPipeline's client.
  using Piece = typename Job::Piece;
  struct Worker {
    explicit Worker(FilePipeline& files) : job(files.job_) {}
    typename Job::Worker job;
  };
  static bool Empty(const Piece& piece) { return Job::Empty(piece); }
  static void Clear(Piece& piece) { Job::Clear(piece); }
  template <class Outlet>
  void Run(Worker& worker, Task& task, Outlet& outlet);
  bool RunHere(Task& task);
  bool Deliver(Task& task, Piece& piece) { return job_.Deliver(task, piece); }
  bool Finish(Task& task) { return task.here ? RunHere(task) : job_.Settle(task); }

 private:
  bool IsStandardInput(const struct stat& info) const {
    return stdinKnown_ && info.st_dev == stdin_.st_dev && info.st_ino == stdin_.st_ino;
  }
  // On the calling thread: opens the task's file, once more after the
  // workers' files are closed when descriptors ran short.
  void OpenHere(Task& task);
  // On a worker: opens the task's file; false when there is nothing for
  // the worker to search (left here, a problem, or passed over).
  bool OpenOnWorker(Task& task);
  void Uncount(Task& task) {
    if (task.counted) descriptors_.Closed();
    task.counted = false;
  }

  Job& job_;
  const FilePipelineLimits limits_;
  const std::size_t sharedFrom_;  // 0: every file goes to the workers
  const WorkerWindow window_;
  struct stat stdin_ {};
  bool stdinKnown_ = false;
  WorkerDescriptors descriptors_;
  // Last, so that its workers are joined before the rest goes; none
  // without workers.
  std::unique_ptr<OrderedPipeline<FilePipeline>> pipeline_;
};

template <class Job>
FilePipeline<Job>::FilePipeline(Job& job, const FilePipelineLimits& limits, bool passedOver)
    : job_(job),
      limits_(limits),
      sharedFrom_(passedOver ? limits.sharedFrom : 0),
      window_(ChooseWorkerWindow(limits.workers, limits.filesPerWorker)) {
  stdinKnown_ = ::fstat(STDIN_FILENO, &stdin_) == 0;
  if (limits.workers <= 1) return;
  pipeline_ = std::make_unique<OrderedPipeline<FilePipeline>>(
      *this, OrderedPipelineLimits{limits.workers, window_.filesPerWorker, limits.claimBatch, limits.claimBatch,
                                   limits.helpInputBytes});
}

template <class Job>
bool FilePipeline<Job>::AddOpen(Task&& task) {
  if (!pipeline_) return RunHere(task);
  // A stream may never end, and every copy of standard input shares one
  // reading position: those are searched here in their turn.
  if (!S_ISREG(task.info.st_mode) || IsStandardInput(task.info)) return pipeline_->Drain() && RunHere(task);
  const bool shared = static_cast<std::uint64_t>(task.info.st_size) >= sharedFrom_;
  return pipeline_->Submit(std::move(task), shared);
}

template <class Job>
bool FilePipeline<Job>::AddListed(Task&& task) {
  if (OpensListedFiles()) return pipeline_->Submit(std::move(task));
  if (!pipeline_) return RunHere(task);
  OpenHere(task);
  // The files in flight may hold the descriptors that ran short: once they
  // are delivered and closed, the open is tried again.
  if (WorkerDescriptors::Short(task.error) && pipeline_->InFlight() > 0) {
    if (!pipeline_->Drain()) return false;
    OpenHere(task);
  }
  if (task.fd) return AddOpen(std::move(task));
  return task.error == 0 || AddProblem(std::move(task));
}

template <class Job>
bool FilePipeline<Job>::AddProblem(Task&& task) {
  task.problem = task.problem || task.error != 0;
  if (!pipeline_) return job_.Settle(task);
  return pipeline_->Submit(std::move(task), false);
}

template <class Job>
void FilePipeline<Job>::OpenHere(Task& task) {
  task.error = job_.Open(task);
  if (descriptors_.WaitToRetry(task.error)) task.error = job_.Open(task);
}

template <class Job>
bool FilePipeline<Job>::OpenOnWorker(Task& task) {
  if (task.fd) return true;
  task.here = true;
  if (!descriptors_.MayOpen()) return false;
  const int error = job_.Open(task);
  if (descriptors_.LeftHere(error, static_cast<bool>(task.fd))) return false;
  task.here = false;
  task.counted = static_cast<bool>(task.fd);
  task.error = error;
  return task.counted;
}

template <class Job>
template <class Outlet>
void FilePipeline<Job>::Run(Worker& worker, Task& task, Outlet& outlet) {
  // A problem has nothing to search; Settle reports it.
  if (task.problem || !OpenOnWorker(task)) return;
  if (!S_ISREG(task.info.st_mode)) {
    // A listed file that turned out not to be regular may be a FIFO, which
    // might never end: the calling thread searches it in its turn.
    task.here = true;
    Uncount(task);
    return;
  }
  if (!outlet.MayHold(static_cast<std::uint64_t>(task.info.st_size))) {
    // Left to a worker, still open and counted.
    outlet.Decline();
    return;
  }
  // Closed here rather than on the calling thread, which walks and
  // delivers; also when the search throws.
  struct Closer {
    FilePipeline& files;
    Task& task;
    ~Closer() {
      task.fd = UniqueFd(-1);
      files.Uncount(task);
    }
  } closer{*this, task};
  job_.Search(worker.job, task, outlet);
}

template <class Job>
bool FilePipeline<Job>::RunHere(Task& task) {
  task.here = true;
  if (!task.problem && !task.fd) OpenHere(task);
  if (task.problem || !task.fd) return job_.Settle(task);
  const bool going = job_.SearchHere(task);
  task.fd = UniqueFd(-1);
  return going && job_.Settle(task);
}

}  // namespace RegexComponent::engine
