// Views of FileSearch's matches over the chunks of one file, with their
// lines counted when asked for: what the stream search and the file search
// on the calling thread hand their callbacks.
//
// External interface: ChunkLines, ChunkViews.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/regex.hpp>

#include "RegexComponent/MatchView.h"
#include "engine/files/ChunkReader.h"
#include "engine/match/MatchSlots.h"
#include "engine/search/LineCounter.h"

namespace RegexComponent::engine {

// Line feeds counted over the chunks of one file in one pass, although a
// chunk may begin again inside the previous one: only bytes past the last
// counted offset are read.
class ChunkLines {
 public:
  void Restart() { scanned_ = 0, line_ = 1, lineStart_ = 0; }
  // Counts up to `p` inside `chunk`; a position already passed counts nothing.
  void AdvanceTo(const Chunk& chunk, const char* p) {
    const std::uint64_t target = chunk.offset + static_cast<std::uint64_t>(p - chunk.begin);
    if (target <= scanned_) return;
    // The chunk never starts past scanned_: every chunk's end was counted
    // before the next chunk was read.
    LineCounter counter(chunk.begin + (scanned_ - chunk.offset), scanned_, line_, lineStart_);
    counter.AdvanceTo(p);
    scanned_ = target, line_ = counter.Line(), lineStart_ = counter.LineStart();
  }
  std::uint64_t Line() const { return line_; }
  std::uint64_t LineStart() const { return lineStart_; }

 private:
  std::uint64_t scanned_ = 0;
  std::uint64_t line_ = 1;
  std::uint64_t lineStart_ = 0;
};

// Views of a file's matches over their chunks, with lines when counted.
class ChunkViews {
 public:
  explicit ChunkViews(bool countLines) : countLines_(countLines) {}
  void StartFile() { lines_.Restart(); }
  // The view of `match` in `chunk`, valid until the next call.
  MatchView Describe(const boost::cmatch& match, const Chunk& chunk) {
    SlotsOf(match, chunk.begin, chunk.offset, slots_);
    if (countLines_) lines_.AdvanceTo(chunk, match[0].first);
    return MatchView(chunk.begin, chunk.offset, slots_.data(), slots_.size(), {}, {},
                     countLines_ ? lines_.Line() : 0, countLines_ ? lines_.LineStart() : 0);
  }
  // Counts the lines a chunk being left holds before `next`.
  void Leave(const Chunk& chunk, const char* next) {
    if (countLines_) lines_.AdvanceTo(chunk, next);
  }

 private:
  bool countLines_;
  ChunkLines lines_;
  std::vector<MatchView::Slot> slots_;
};

}  // namespace RegexComponent::engine
