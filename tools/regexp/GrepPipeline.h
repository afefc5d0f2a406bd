// The walk's handler that searches `regexp grep`'s files on the engine's
// FilePipeline: on the calling thread alone, or with worker threads ahead of
// it whose output is written on the calling thread in the walk's order,
// byte for byte what the calling thread alone writes.
//
// External interface: GrepPipeline, SearchFiles.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "GrepOperands.h"
#include "GrepOptions.h"
#include "GrepOutput.h"
#include "GrepSearch.h"
#include "GrepWriter.h"
#include "engine/match/LineMatcher.h"
#include "engine/pipeline/FilePipeline.h"

namespace RegexComponent::tool {

// Standard input and files other than regular ones (FIFOs, devices) are
// searched on the calling thread once every file before them is written.
// `sink` and `out` are the calling thread's; each worker makes its own sink
// of the same settings with `colors`.
class GrepPipeline final : public GrepFileHandler {
 public:
  GrepPipeline(const GrepSettings& settings, const engine::LineMatcher& matcher, const GrepColors* colors,
               GrepSink& sink, GrepWriter& out, const engine::FilePipelineLimits& limits);
  ~GrepPipeline();

  // Takes the open file's descriptor over.
  bool Search(engine::UniqueFd& fd, const struct stat& info, const std::string& name, bool showName) override;
  // Hands the file to a worker, which opens it, where descriptors abound;
  // else opens it here.
  bool Search(GrepFileRef&& file) override;
  void Report(const std::string& line, bool trouble) override;
  // Writes what is still in flight; returns the exit status.
  int Finish();

 private:
  class Job;
  std::unique_ptr<Job> job_;
  std::unique_ptr<engine::FilePipeline<Job>> files_;  // goes first: its workers use job_
};

// The walk over the settings' files with their output written to `out`
// (the JSON summary included), on `limits.workers` threads besides the
// calling one (none for 0 or 1). `colors` may be null. Returns the exit
// status.
int SearchFiles(const GrepSettings& s, const engine::LineMatcher& matcher, const GrepColors* colors,
                GrepWriter& out, const engine::FilePipelineLimits& limits);

}  // namespace RegexComponent::tool
