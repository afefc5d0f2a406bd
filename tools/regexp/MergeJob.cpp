/*
 * Builds a merge plan from the component's expression, flags and format, then runs it over a
 * descriptor, either read whole or streamed in chunks, handing each piece to an
 * engine::MergeOutput such as MergeWriter. PlanMerge feeds MergeInput, and MergeWriter turns the
 * pieces into buffered writes. The caller must call Flush once MergeInput returns, because Put may
 * still hold up to kBufferSize bytes.
 */
#include "MergeJob.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "Input.h"
#include "ToolError.h"
#include "engine/expression/MatchFlags.h"
#include "engine/expression/SyntaxTranslator.h"
#include "engine/match/FormatExpander.h"

namespace RegexComponent::tool {

MergePlan PlanMerge(RegularExpressionCustom& re) {
  MergePlan plan;
  // As the component compiles it (RegularExpressionCustom::ParseExpression),
  // in the global locale, which the component's is unless set otherwise.
  const engine::TranslatedExpression translated =
      engine::TranslateExpression(re.GetFlagOptions(), re.Expression.Get().ToStdString());
  plan.expression.assign(translated.pattern, translated.flags);
  plan.flags = engine::ToBoostMatchFlags(re.GetMatchFlags());
  plan.format = re.FormatString.Get().ToStdString();
  // Unmatched text is kept only when the component's MergeCopy is set and the format is non-empty,
  // so an empty format writes no bytes at all.
  plan.copyUnmatched = re.MergeCopy && !plan.format.empty();
  plan.whole = engine::FormatReadsContext(plan.format);
  return plan;
}

void MergeWriter::Unmatched(std::uint64_t, std::string_view text) {
  Inspect(text);
  if (copy_) Put(text);
  else changed_ = changed_ || !text.empty();
}

void MergeWriter::Replaced(std::uint64_t, std::string_view matched, std::string_view expansion) {
  Inspect(matched);
  changed_ = changed_ || matched != expansion;
  Put(expansion);
}

void MergeWriter::Inspect(std::string_view input) const {
  if (refuseBinary_ && std::memchr(input.data(), '\0', input.size())) throw BinaryInput{};
}

namespace {

void WriteAll(int fd, std::string_view text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A write interrupted by a signal before writing anything is retried. Any other failure
    // carries its errno out in WriteFailure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw WriteFailure{errno};
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void MergeWriter::Put(std::string_view text) {
  // Flushing before appending keeps bytes in order. For example, with 200 KiB buffered and a 100
  // KiB piece, the sum exceeds 256 KiB, so the 200 KiB is written first and the piece is then
  // buffered.
  if (buffer_.size() + text.size() > kBufferSize) Flush();
  // A piece at least as large as the whole buffer is written directly rather than copied in.
  if (text.size() >= kBufferSize) WriteAll(fd_, text);
  else buffer_.append(text);
}

void MergeWriter::Flush() {
  WriteAll(fd_, buffer_);
  buffer_.clear();
}

std::uint64_t MergeInput(const MergePlan& plan, int fd, std::size_t size, const std::string& name,
                         engine::MergeOutput& out) {
  if (plan.whole) {
    const std::string text = ReadAll(fd, name, size);
    // An empty subject merges to nothing, as in the component.
    if (text.empty()) return 0;
    return engine::MergePieces(plan.expression, text.data(), text.data() + text.size(), plan.format, plan.flags, out);
  }
  // Chunks merged on one thread per core where the expression allows it.
  engine::StreamMergeLimits limits;
  limits.workers = 0;
  try {
    return engine::MergeStream(plan.expression, plan.flags, fd, plan.format, out, limits);
  } catch (const std::system_error& e) {
    throw ToolError(DisplayName(name) + ": " + std::strerror(e.code().value()));
  }
}

}  // namespace RegexComponent::tool
