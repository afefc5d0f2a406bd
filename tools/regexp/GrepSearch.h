// One file searched as `regexp grep` searches it.
//
// External interface: GrepFileResult, GrepFileSearch.
#pragma once

#include <sys/stat.h>

#include <string>

#include "GrepOptions.h"
#include "GrepOutput.h"
#include "GrepWriter.h"
#include "engine/match/LineMatcher.h"
#include "engine/search/LineSearcher.h"

namespace RegexComponent::tool {

struct GrepFileResult {
  bool searched = false;  // the sink saw the file (tally is its own)
  bool trouble = false;
  GrepTally tally;
};

// Searches files into one sink; problems go to the sink's writer.
class GrepFileSearch {
 public:
  // `findMatches` as engine::LineSearcherOptions::findMatches.
  GrepFileSearch(const GrepSettings& settings, const engine::LineMatcher& matcher, GrepSink& sink,
                 GrepWriter& out, bool findMatches);

  // Searches `fd` into `calls`: the sink itself, or one in front of it
  // that passes every call on.
  GrepFileResult Search(int fd, const struct stat& info, const std::string& name, bool showName,
                        engine::SearchSink& calls);
  GrepSink& Sink() { return sink_; }

 private:
  bool ReadsOwnOutput(const struct stat& info) const;
  // Whether `info` is the regular file standard input reads (or the same
  // file opened by name, which is left where it was read to: harmless).
  bool ReadsStandardInput(const struct stat& info) const;
  void Fail(GrepFileResult& result, const std::string& name, const std::string& message);

  const GrepSettings& s_;
  GrepSink& sink_;
  GrepWriter& out_;
  engine::LineSearcher searcher_;
  bool outputIsFile_ = false;
  struct stat output_ {};
  bool inputIsFile_ = false;
  struct stat input_ {};
};

}  // namespace RegexComponent::tool
