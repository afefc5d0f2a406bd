#include "GrepPipeline.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "GrepJson.h"
#include "ToolError.h"
#include "engine/files/OpenFile.h"

namespace RegexComponent::tool {

// What a file's search is on a worker and on the calling thread, how its
// output is written in its turn, and what the files add up to.
class GrepPipeline::Job {
 public:
  // What the walk says of a file, and what its search came to.
  struct Extra {
    bool showName = false;
    std::string line;       // a problem's report (empty under -s)
    bool trouble = false;   // a problem's: it makes the status 2
    GrepFileResult result;  // a worker's search
  };
  using Task = engine::FileTask<Extra>;
  // Part of a file's output.
  struct Piece {
    GrepCapture capture;
    bool linesStart = false;  // the file's first printed line is in it
  };
  class Worker;

  Job(const GrepSettings& s, const engine::LineMatcher& matcher, const GrepColors* colors, GrepSink& sink,
      GrepWriter& out, std::size_t pieceBytes)
      : s_(s), matcher_(matcher), colors_(colors), sink_(sink), out_(out), pieceBytes_(pieceBytes),
        here_(s, matcher, sink, out, PrintsMatches(s, colors)) {}

  static bool Empty(const Piece& piece) { return piece.capture.Empty() && !piece.linesStart; }
  static void Clear(Piece& piece) {
    piece.capture.Clear();
    piece.linesStart = false;
  }
  int Open(Task& task) const;
  template <class Outlet>
  void Search(Worker& worker, Task& task, Outlet& outlet);
  bool SearchHere(Task& task) {
    task.extra.result = here_.Search(task.fd.get(), task.info, task.path, task.extra.showName, sink_);
    return true;
  }
  bool Deliver(Task& task, Piece& piece);
  bool Settle(Task& task);
  // The exit status of the whole search.
  int Status() const;

 private:
  const GrepSettings& s_;
  const engine::LineMatcher& matcher_;
  const GrepColors* colors_;
  GrepSink& sink_;
  GrepWriter& out_;
  const std::size_t pieceBytes_;
  GrepFileSearch here_;  // the calling thread's search
  bool anySelected_ = false;
  bool trouble_ = false;
};

// A worker's own sink, writing into memory, and its search.
class GrepPipeline::Job::Worker {
 public:
  explicit Worker(Job& job);

  template <class Outlet>
  void Search(Task& task, Outlet& outlet);

 private:
  template <class Outlet>
  class PieceSink;
  template <class Outlet>
  void Move(Outlet& outlet);

  const std::size_t pieceBytes_;
  GrepCapture capture_;
  GrepWriter out_;
  GrepPrinter printer_;
  GrepJsonPrinter json_;
  GrepSink& sink_;
  GrepFileSearch search_;
  bool linesFlagged_ = false;  // a piece of this file had linesStart
};

// Passes every call on to the worker's sink, handing its output over each
// time it reaches the piece size, and ends the file once cancelled.
template <class Outlet>
class GrepPipeline::Job::Worker::PieceSink final : public engine::SearchSink {
 public:
  PieceSink(Worker& worker, Outlet& outlet) : worker_(worker), outlet_(outlet) {}
  bool Begin() override { return worker_.sink_.Begin(); }
  bool Matched(const engine::LineView& line, engine::LineMatches& matches) override {
    return Passed(worker_.sink_.Matched(line, matches));
  }
  bool Context(const engine::LineView& line, engine::LineMatches& matches) override {
    return Passed(worker_.sink_.Context(line, matches));
  }
  bool ContextBreak() override { return Passed(worker_.sink_.ContextBreak()); }
  bool BinaryData(std::uint64_t offset) override { return worker_.sink_.BinaryData(offset); }
  void Failed(const engine::SearchFailure& failure) override { worker_.sink_.Failed(failure); }
  void End(const engine::SearchSummary& summary) override { worker_.sink_.End(summary); }

 private:
  bool Passed(bool going) {
    if (worker_.out_.Captured() >= worker_.pieceBytes_) {
      worker_.Move(outlet_);
      if (!outlet_.HandOver()) return false;
    }
    return going && !outlet_.Cancelled();
  }

  Worker& worker_;
  Outlet& outlet_;
};

GrepPipeline::Job::Worker::Worker(Job& job)
    : pieceBytes_(job.pieceBytes_),
      out_(capture_),
      printer_(job.s_, out_, job.colors_),
      json_(job.s_, out_),
      sink_(job.s_.json ? static_cast<GrepSink&>(json_) : printer_),
      search_(job.s_, job.matcher_, sink_, out_, PrintsMatches(job.s_, job.colors_)) {
  printer_.PrintEachFileAlone();
}

template <class Outlet>
void GrepPipeline::Job::Worker::Search(Task& task, Outlet& outlet) {
  // Whatever a search that threw left behind belongs to no file.
  out_.Flush();
  capture_.Clear();
  linesFlagged_ = false;
  PieceSink<Outlet> calls(*this, outlet);
  task.extra.result = search_.Search(task.fd.get(), task.info, task.path, task.extra.showName, calls);
  Move(outlet);
}

// Moves the output written so far into the outlet's piece.
template <class Outlet>
void GrepPipeline::Job::Worker::Move(Outlet& outlet) {
  out_.Flush();
  std::swap(outlet.piece.capture, capture_);
  if (!linesFlagged_ && sink_.Tally().printedLines) outlet.piece.linesStart = linesFlagged_ = true;
}

// Off for an entry of a tree that is not a link: O_NOFOLLOW is what keeps a
// link put there since the listing from being followed.
int GrepPipeline::Job::Open(Task& task) const {
  task.fd = engine::UniqueFd(engine::OpenForReading(task.dir ? task.dir.get() : AT_FDCWD, task.name.c_str(),
                                                    O_NOCTTY | (task.mayBeLink ? 0 : O_NOFOLLOW)));
  if (!task.fd || ::fstat(task.fd.get(), &task.info) != 0) {
    const int error = errno;
    task.fd = engine::UniqueFd(-1);
    return error;
  }
  return 0;
}

template <class Outlet>
void GrepPipeline::Job::Search(Worker& worker, Task& task, Outlet& outlet) {
  worker.Search(task, outlet);
}

bool GrepPipeline::Job::Deliver(Task&, Piece& piece) {
  if (piece.linesStart) sink_.LinesFollow();
  out_.Replay(piece.capture);
  return true;
}

// Counts in one file's result; false when the search is over (-q and a
// selected line).
bool GrepPipeline::Job::Settle(Task& task) {
  if (task.error != 0) {
    task.extra.line = GrepProblem(s_, task.path, std::strerror(task.error));
    task.extra.trouble = true;
  }
  if (task.problem || task.error != 0) {
    if (!task.extra.line.empty()) out_.Warn(task.extra.line);
    trouble_ = trouble_ || task.extra.trouble;
    return true;
  }
  const GrepFileResult& result = task.extra.result;
  // What a worker's sink counted, the calling thread's sink counts in.
  if (!task.here && result.searched) sink_.Add(result.tally);
  trouble_ = trouble_ || result.trouble;
  if (result.tally.lines > 0) anySelected_ = true;
  return !(s_.quiet && anySelected_);
}

int GrepPipeline::Job::Status() const {
  if (s_.quiet && anySelected_) return kFound;
  if (trouble_) return kTrouble;
  return anySelected_ ? kFound : kNotFound;
}

GrepPipeline::GrepPipeline(const GrepSettings& s, const engine::LineMatcher& matcher, const GrepColors* colors,
                           GrepSink& sink, GrepWriter& out, const engine::FilePipelineLimits& limits)
    : job_(std::make_unique<Job>(s, matcher, colors, sink, out, limits.pieceBytes)),
      files_(std::make_unique<engine::FilePipeline<Job>>(*job_, limits, matcher.Candidates() != nullptr)) {}

GrepPipeline::~GrepPipeline() = default;

bool GrepPipeline::Search(engine::UniqueFd& fd, const struct stat& info, const std::string& name, bool showName) {
  Job::Task task;
  task.fd = std::move(fd);
  task.info = info;
  task.path = name;
  task.extra.showName = showName;
  return files_->AddOpen(std::move(task));
}

bool GrepPipeline::Search(GrepFileRef&& file) {
  Job::Task task;
  task.dir = std::move(file.dir);
  task.name = std::move(file.openName);
  task.mayBeLink = file.follow;
  task.path = std::move(file.shown);
  task.extra.showName = file.showName;
  return files_->AddListed(std::move(task));
}

void GrepPipeline::Report(const std::string& line, bool trouble) {
  if (line.empty() && !trouble) return;
  Job::Task task;
  task.problem = true;
  task.extra.line = line;
  task.extra.trouble = trouble;
  files_->AddProblem(std::move(task));
}

int GrepPipeline::Finish() {
  files_->Drain();
  return job_->Status();
}

int SearchFiles(const GrepSettings& s, const engine::LineMatcher& matcher, const GrepColors* colors,
                GrepWriter& out, const engine::FilePipelineLimits& limits) {
  GrepPrinter printer(s, out, colors);
  GrepJsonPrinter json(s, out);
  GrepSink& sink = s.json ? static_cast<GrepSink&>(json) : printer;
  int status;
  {
    GrepPipeline files(s, matcher, colors, sink, out, limits);
    GrepOperands(s, files).Run();
    status = files.Finish();
  }
  if (s.json) json.Summary();
  out.Flush();
  return status;
}

}  // namespace RegexComponent::tool
