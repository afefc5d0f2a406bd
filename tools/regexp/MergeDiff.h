// merge --in-place --dry-run: the changes a merge would make, recorded as
// it runs, and printed as a unified diff with three lines of context, which
// `patch` applies to the original to give what the merge writes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/search/StreamMerge.h"

namespace RegexComponent::tool {

// Bytes [start, end) of the original replaced by `text`.
struct Change {
  std::uint64_t start;
  std::uint64_t end;
  std::string text;
};

// The merge's pieces kept as changes: a match whose expansion differs from
// it, and unmatched text when it is dropped (-o); neighbouring changes are
// joined. Throws BinaryInput at a NUL byte when told to refuse binary
// input.
class ChangeRecorder final : public engine::MergeOutput {
 public:
  ChangeRecorder(bool copyUnmatched, bool refuseBinary) : copy_(copyUnmatched), refuseBinary_(refuseBinary) {}

  void Unmatched(std::uint64_t offset, std::string_view text) override;
  void Replaced(std::uint64_t offset, std::string_view matched, std::string_view expansion) override;
  const std::vector<Change>& Changes() const { return changes_; }

 private:
  void Inspect(std::string_view input) const;
  void Add(std::uint64_t start, std::uint64_t end, std::string_view text);

  bool copy_;
  bool refuseBinary_;
  std::vector<Change> changes_;
};

// Writes to `out` the diff from `old` to `old` with `changes` (in order,
// not overlapping) applied, headed "--- NAME" and "+++ NAME". Each changed
// stretch is shown as the whole lines it touches; hunks whose context
// would meet are joined, as diff -u joins them.
void WriteUnifiedDiff(std::FILE* out, const std::string& name, std::string_view old,
                      const std::vector<Change>& changes);

}  // namespace RegexComponent::tool
