// merge: the component's Merge on a --text or form subject; over a file or
// standard input, the stream merge, which holds a chunk of the input at a
// time and passes on every byte (NUL included) that no match replaces; and
// with --in-place, the files rewritten (InPlace.h).
#include <unistd.h>

#include <cstring>
#include <string>

#include "Commands.h"
#include "InPlace.h"
#include "Input.h"
#include "MergeJob.h"
#include "Reporter.h"
#include "ToolError.h"

namespace RegexComponent::tool {

namespace {

// The subject is the component's own: it ends at its first NUL byte, and
// Merge reports no count, so a search says whether anything matched.
int MergeSubject(RegularExpressionCustom& re) {
  const bool found = re.Search();
  std::string out;
  re.Merge(out);
  WriteOut(out);
  return found ? kFound : kNotFound;
}

int MergeToOutput(const std::string& path, const MergePlan& plan) {
  const InputFile input(path);
  MergeWriter out(STDOUT_FILENO, plan.copyUnmatched);
  std::uint64_t count = 0;
  try {
    count = MergeInput(plan, input.Fd(), input.Size(), path, out);
    out.Flush();
  } catch (const WriteFailure& e) {
    throw ToolError(std::string("write error: ") + std::strerror(e.error));
  }
  return count > 0 ? kFound : kNotFound;
}

}  // namespace

int RunMerge(const Settings& s, const Arguments& args, RegularExpressionCustom& re) {
  if (s.inPlace) return RunInPlace(s, args.inputs, PlanMerge(re));
  const std::string path = InputPath(s, args.inputs.empty() ? "" : args.inputs.front(), re);
  if (path.empty()) return MergeSubject(re);
  return MergeToOutput(path, PlanMerge(re));
}

}  // namespace RegexComponent::tool
