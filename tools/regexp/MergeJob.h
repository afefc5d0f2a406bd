// What the tool's merge runs on a file or a stream: the component's
// expression compiled as the component compiles it, with its match flags
// and format, the merge's pieces written to a descriptor through a buffer,
// and the choice between the stream merge and reading the input whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/regex.hpp>
#include <RegexComponent/RegularExpressionCustom.h>

#include "engine/search/StreamMerge.h"

namespace RegexComponent::tool {

struct MergePlan {
  boost::regex expression;
  boost::regex_constants::match_flag_type flags{};
  std::string format;
  bool copyUnmatched = true;
  // The format reads outside the match ("$`" or "$'"): the input is read
  // whole, as the component's subject would be, since the stream merge
  // holds only a chunk of it.
  bool whole = false;
};

// The plan for `re`, whose expression has been checked (CheckExpression).
// An empty format string (possible from a form) writes nothing, as the
// component's Merge writes nothing for it.
MergePlan PlanMerge(RegularExpressionCustom& re);

// Thrown by MergeWriter when a write fails, with its errno value.
struct WriteFailure {
  int error;
};
// Thrown by MergeWriter, when told to refuse binary input, at the first
// NUL byte of the input.
struct BinaryInput {};

// The merge's pieces written to `fd`: the expansions, and the unmatched
// text when it is copied, gathered into writes of kBufferSize bytes.
class MergeWriter final : public engine::MergeOutput {
 public:
  static constexpr std::size_t kBufferSize = std::size_t{256} << 10;

  MergeWriter(int fd, bool copyUnmatched) : fd_(fd), copy_(copyUnmatched) { buffer_.reserve(kBufferSize); }

  void Unmatched(std::uint64_t offset, std::string_view text) override;
  void Replaced(std::uint64_t offset, std::string_view matched, std::string_view expansion) override;
  // Writes what the buffer holds; throws WriteFailure.
  void Flush();

  void RefuseBinary() { refuseBinary_ = true; }
  // Whether the output differs from the input: a match replaced by other
  // text, or unmatched text dropped.
  bool Changed() const { return changed_; }

 private:
  void Put(std::string_view text);
  void Inspect(std::string_view input) const;

  int fd_;
  bool copy_;
  bool refuseBinary_ = false;
  bool changed_ = false;
  std::string buffer_;
};

// Merges what `fd` yields (`size` bytes when known, else 0) into `out`,
// streamed, or read whole when the plan says so; returns the number of
// matches. A read error throws ToolError naming `name`; what `out` throws
// passes out.
std::uint64_t MergeInput(const MergePlan& plan, int fd, std::size_t size, const std::string& name,
                         engine::MergeOutput& out);

}  // namespace RegexComponent::tool
