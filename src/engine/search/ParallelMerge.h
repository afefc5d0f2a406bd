// The stream merge on several threads, for an expression that stays within
// a line: the input is cut into blocks that end at a line feed, which are
// then independent (no match holds a line feed or looks past one but as at
// a subject's end), merged by worker threads into lists of pieces and
// handed to the output in order on the calling thread.
#pragma once

#include <cstdint>
#include <string_view>

#include <boost/regex.hpp>

#include "engine/search/StreamMerge.h"

namespace RegexComponent::engine {

// As MergeStream, for an expression that StaysWithinLine under `flags`,
// with limits.workers threads (more than one). At most workers + 1 blocks
// of limits.chunkSize bytes are held at once; a line longer than the line
// limit is cut there.
std::uint64_t MergeBlocks(const boost::regex& expression, boost::regex_constants::match_flag_type flags, int fd,
                          std::string_view format, MergeOutput& out, const StreamMergeLimits& limits);

}  // namespace RegexComponent::engine
