#include "GrepSearch.h"

#include <unistd.h>

#include <algorithm>

#include "GrepOperands.h"

namespace RegexComponent::tool {

namespace {

int DigitCount(std::uint64_t value) {
  int digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// What grep's options make of the search: the printer's lines, or with
// -c, -l, -L or -q only counts (the last three settled by the first
// selected line); --json takes none of those four and no context.
engine::LineSearcherOptions Options(const GrepSettings& s, bool findMatches) {
  engine::LineSearcherOptions options;
  options.invert = s.invert;
  options.terminator = s.terminator;
  const bool firstSettles = !s.json && (s.quiet || s.listFiles != ListFiles::None);
  options.reportLines = s.json || !(s.count || firstSettles);
  if (options.reportLines && !s.json) {
    options.before = static_cast<std::uint64_t>(std::max<std::int64_t>(s.before, 0));
    options.after = static_cast<std::uint64_t>(std::max<std::int64_t>(s.after, 0));
    options.contextBreaks = ContextGiven(s);
  }
  options.maxCount = s.maxCount;
  options.firstSettles = firstSettles;
  switch (s.binaryFiles) {
    case BinaryFiles::Binary: options.binary = engine::BinaryPolicy::kSuppress; break;
    case BinaryFiles::Text: options.binary = engine::BinaryPolicy::kText; break;
    case BinaryFiles::WithoutMatch: options.binary = engine::BinaryPolicy::kNoMatch; break;
  }
  options.countMatches = s.json;
  options.findMatches = findMatches;
  return options;
}

}  // namespace

GrepFileSearch::GrepFileSearch(const GrepSettings& s, const engine::LineMatcher& matcher, GrepSink& sink,
                               GrepWriter& out, bool findMatches)
    : s_(s), sink_(sink), out_(out), searcher_(matcher, Options(s, findMatches)) {
  struct stat output {};
  outputIsFile_ = ::fstat(STDOUT_FILENO, &output) == 0 && S_ISREG(output.st_mode);
  output_ = output;
  struct stat input {};
  inputIsFile_ = ::fstat(STDIN_FILENO, &input) == 0 && S_ISREG(input.st_mode);
  input_ = input;
}

bool GrepFileSearch::ReadsStandardInput(const struct stat& info) const {
  return inputIsFile_ && S_ISREG(info.st_mode) && info.st_dev == input_.st_dev && info.st_ino == input_.st_ino;
}

// grep refuses to read the file its output goes to, where that output
// could be fed back in: not when it prints no lines, nor at most one (-m0,
// -m1), which is read before it is written.
bool GrepFileSearch::ReadsOwnOutput(const struct stat& info) const {
  const bool printsLines = !s_.count && !s_.quiet && s_.listFiles == ListFiles::None;
  const bool mayLoop = s_.maxCount < 0 || s_.maxCount > 1;
  return printsLines && mayLoop && outputIsFile_ && S_ISREG(info.st_mode) && info.st_dev == output_.st_dev &&
         info.st_ino == output_.st_ino;
}

void GrepFileSearch::Fail(GrepFileResult& result, const std::string& name, const std::string& message) {
  result.trouble = true;
  const std::string line = GrepProblem(s_, name, message);
  if (!line.empty()) out_.Warn(line);
}

GrepFileResult GrepFileSearch::Search(int fd, const struct stat& info, const std::string& name, bool showName,
                                      engine::SearchSink& calls) {
  GrepFileResult result;
  if (ReadsOwnOutput(info)) {
    Fail(result, name, "input file is also the output");
    return result;
  }
  const bool regular = S_ISREG(info.st_mode);
  // -T lines numbers up in a field as wide as grep makes it: as many digits
  // as the file's size has, or its size plus one with -n (a 9-byte file
  // gets two columns), or the largest int64 when the file has no size.
  const std::uint64_t largest = static_cast<std::uint64_t>(info.st_size) + (s_.lineNumber ? 1 : 0);
  const int width = !s_.initialTab ? 0 : regular ? DigitCount(largest) : 19;
  sink_.Input(name, showName, width);
  // A failure (a read error, the engine giving up on an expression too
  // costly here) ends this file only; the sink reports it.
  const off_t start = ReadsStandardInput(info) ? ::lseek(fd, 0, SEEK_CUR) : -1;
  const engine::SearchSummary summary =
      searcher_.Run(fd, regular ? static_cast<std::uint64_t>(info.st_size) : 0, calls);
  // As grep does, standard input read from a file is left just after the
  // last selected line when the maximum count ended the search, and at its
  // end when anything else did (-q among them), for whoever reads it next.
  if (start >= 0 && summary.maxReached && !s_.quiet)
    ::lseek(fd, start + static_cast<off_t>(summary.resume), SEEK_SET);
  else if (start >= 0 && !summary.atEnd)
    ::lseek(fd, 0, SEEK_END);
  result.trouble = summary.failed;
  result.searched = true;
  result.tally = sink_.Tally();
  return result;
}

}  // namespace RegexComponent::tool
