// merge --in-place: each FILE rewritten with the merge's result. The result
// goes to a temporary file beside the original, which is flushed to the
// disk and renamed over the original only when everything succeeded, so
// that the original is either untouched or replaced whole, also after a
// crash; with --dry-run a unified diff of the changes is printed instead.
#pragma once

#include <string>
#include <vector>

#include "CommandLine.h"
#include "MergeJob.h"

namespace RegexComponent::tool {

// Edits `files` in turn; a file that cannot be edited is reported and the
// others still are. Returns the exit status: 2 if a file could not be
// edited, else 0 when something matched, 1 when nothing did.
int RunInPlace(const Settings& settings, const std::vector<std::string>& files, const MergePlan& plan);

}  // namespace RegexComponent::tool
