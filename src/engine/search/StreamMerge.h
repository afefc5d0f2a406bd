// Search and replace over what an open descriptor yields, read in chunks:
// every input byte is handed on, either as unmatched text or as the match
// that a format's expansion replaces, in input order, and memory stays that
// of a few chunks (plus the longest line or open match) whatever the
// input's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <boost/regex.hpp>

#include "engine/files/ChunkReader.h"

namespace RegexComponent::engine {

// Where a stream merge hands its pieces. Together, in order, the pieces
// cover the input exactly once; each view is valid during the call only.
// Pieces are handed over on the thread that called the merge. An exception
// thrown here (a failed write) ends the merge and passes out.
class MergeOutput {
 public:
  // Input bytes [offset, offset + text.size()) that no match covers.
  virtual void Unmatched(std::uint64_t offset, std::string_view text) = 0;
  // A match over input bytes [offset, offset + matched.size()) and the
  // format's expansion for it.
  virtual void Replaced(std::uint64_t offset, std::string_view matched, std::string_view expansion) = 0;

 protected:
  ~MergeOutput() = default;
};

struct StreamMergeLimits {
  std::size_t chunkSize = ChunkReader::kDefaultChunkSize;
  // An open match, or with workers a line, longer than this is cut here.
  std::size_t lineLimit = ChunkReader::kDefaultLineLimit;
  // Threads that merge chunks at once: 0 one per core (at most 4), 1 none
  // beside the caller's. Used only where chunks that end at a line feed can
  // be merged apart, for an expression that stays within a line
  // (StaysWithinLine in LiteralAnalysis.h); the pieces are the same.
  unsigned workers = 1;
};

// Reads `fd` to its end (NUL bytes are text like any other) and hands
// `out` its pieces: the matches are those MergeAll finds over the same
// bytes with the same flags (regex_grep over the whole input, as long as
// an open match fits the line limit), each with `format` expanded as
// ExpandFormat does. An empty input has no piece and no match, as an empty
// subject has none. `format` must not read outside the match
// (FormatReadsContext): std::invalid_argument otherwise. A read error
// throws std::system_error after the pieces before it; the matcher's
// exceptions pass out likewise, also from a worker, after the pieces
// before the match that failed. Returns the number of matches.
std::uint64_t MergeStream(const boost::regex& expression, boost::regex_constants::match_flag_type flags, int fd,
                          std::string_view format, MergeOutput& out, const StreamMergeLimits& limits = {});

// MergeAll over [first, last), handed out as the same pieces: the same
// matches and expansions, "$`" and "$'" included, for a caller that holds
// the whole subject and writes the result as it goes. Returns the number of
// matches.
std::uint64_t MergePieces(const boost::regex& expression, const char* first, const char* last,
                          std::string_view format, boost::regex_constants::match_flag_type flags, MergeOutput& out);

}  // namespace RegexComponent::engine
