#include "engine/search/ParallelMerge.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "engine/match/FormatExpander.h"
#include "engine/match/MatchGuard.h"

namespace RegexComponent::engine {

namespace bc = boost::regex_constants;

namespace {

// A match of a block: the unmatched bytes before it (since the previous
// match or the block's start), its own length and its expansion's.
struct Replacement {
  std::size_t gap;
  std::size_t length;
  std::size_t expansion;
};

// A stretch of the input that ends after a line feed (or at the end of the
// input, or at the line limit), the byte before it kept in front for the
// matcher's look back; once merged, its matches and their expansions.
struct Block {
  std::unique_ptr<char[]> data;  // data[0] is the byte before the text
  std::size_t capacity = 0;      // of data
  std::size_t size = 0;          // of the text, from data[1]
  std::uint64_t offset = 0;
  bool first = false;
  bool last = false;
  std::vector<Replacement> replacements;
  std::string expansions;

  const char* Text() const { return data.get() + 1; }
  std::size_t Size() const { return size; }
  // Room for `text` bytes of text, keeping what the block holds.
  void Reserve(std::size_t text) {
    if (1 + text <= capacity) return;
    auto grown = std::make_unique_for_overwrite<char[]>(1 + text);
    if (data) std::memcpy(grown.get(), data.get(), 1 + size);
    data = std::move(grown);
    capacity = 1 + text;
  }
};

// Reads the input straight into the blocks; the incomplete line after a
// block's last line feed is carried to the next one.
class BlockReader {
 public:
  BlockReader(int fd, const StreamMergeLimits& limits)
      : fd_(fd), chunk_(std::max<std::size_t>(limits.chunkSize, 1)), limit_(std::max(limits.lineLimit, chunk_)) {}

  // The next block; false once the input is done.
  bool Next(Block& block);
  int Error() const { return error_; }

 private:
  void Fill(Block& block, std::size_t want);

  int fd_;
  std::size_t chunk_;
  std::size_t limit_;
  std::string carry_;  // read and not yet handed out
  char previous_ = '\n';
  std::uint64_t offset_ = 0;
  bool eof_ = false;
  int error_ = 0;
};

// Reads until the block holds `want` bytes of text or the input ends.
void BlockReader::Fill(Block& block, std::size_t want) {
  block.Reserve(want);
  while (!eof_ && block.size < want) {
    const ssize_t n = ::read(fd_, block.data.get() + 1 + block.size, want - block.size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) error_ = errno;
      eof_ = true;
      break;
    }
    block.size += static_cast<std::size_t>(n);
  }
}

bool BlockReader::Next(Block& block) {
  block.size = 0;
  block.Reserve(std::max(chunk_ + 1, carry_.size()));
  block.data[0] = previous_;
  block.size = carry_.size();
  std::memcpy(block.data.get() + 1, carry_.data(), carry_.size());
  std::size_t want = chunk_, cut = 0;
  for (;;) {
    // One byte more than the block may hold tells whether it ends the input.
    Fill(block, want + 1);
    if (eof_ && block.size <= want) {
      cut = block.size;
      break;
    }
    if (const void* feed = ::memrchr(block.Text(), '\n', want)) {
      cut = static_cast<std::size_t>(static_cast<const char*>(feed) - block.Text()) + 1;
      break;
    }
    if (want >= limit_) {  // a line longer than the limit is cut there
      cut = want;
      break;
    }
    want = std::min(want * 2, limit_);
  }
  if (cut == 0) return false;
  carry_.assign(block.Text() + cut, block.size - cut);
  block.size = cut;
  block.offset = offset_;
  block.first = offset_ == 0;
  block.last = eof_ && carry_.empty();
  previous_ = block.Text()[cut - 1];
  offset_ += cut;
  return true;
}

struct Job {
  const boost::regex& expression;
  MatchGuard::Facts facts;
  bc::match_flag_type flags;
  std::string_view format;
};

// regex_grep's walk over the block, as over the whole input at that place:
// the byte before is there for \b, and before the last block the end is
// not the input's.
std::uint64_t MergeBlock(const Job& job, Block& block) {
  bc::match_flag_type flags = job.flags;
  if (!block.first) flags |= bc::match_prev_avail | bc::match_not_bob;
  if (!block.last) flags |= bc::match_not_eob | bc::match_not_eol;
  block.replacements.clear();
  block.expansions.clear();
  const char* passed = block.Text();
  const auto onMatch = [&](const boost::cmatch& m) {
    const std::size_t before = block.expansions.size();
    ExpandFormat(job.format, m, block.expansions);
    const auto gap = static_cast<std::size_t>(m[0].first - passed);
    const auto length = static_cast<std::size_t>(m[0].second - m[0].first);
    block.replacements.push_back({gap, length, block.expansions.size() - before});
    passed = m[0].second;
    return true;
  };
  return MatchGuard(job.expression, job.facts).Grep(onMatch, block.Text(), block.Text() + block.Size(), flags);
}

// Hands the block's pieces to `out`, in order.
void Deliver(const Block& block, MergeOutput& out) {
  const char* text = block.Text();
  std::uint64_t offset = block.offset;
  std::size_t at = 0, expanded = 0;
  for (const Replacement& r : block.replacements) {
    if (r.gap > 0) out.Unmatched(offset + at, std::string_view(text + at, r.gap));
    at += r.gap;
    out.Replaced(offset + at, std::string_view(text + at, r.length),
                 std::string_view(block.expansions.data() + expanded, r.expansion));
    at += r.length;
    expanded += r.expansion;
  }
  if (at < block.Size()) out.Unmatched(offset + at, std::string_view(text + at, block.Size() - at));
}

// A worker leaves the process's asynchronous signals to the calling thread,
// whose handlers (the tool's cleanup of temporary files) then never run
// beside it on another thread.
void HoldSignals() {
  sigset_t set;
  sigfillset(&set);
  for (int synchronous : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP}) sigdelset(&set, synchronous);
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

struct InFlight {
  std::unique_ptr<Block> block;
  std::future<std::uint64_t> matches;
};

}  // namespace

std::uint64_t MergeBlocks(const boost::regex& expression, bc::match_flag_type flags, int fd, std::string_view format,
                          MergeOutput& out, const StreamMergeLimits& limits) {
  const Job job{expression, MatchGuard::Study(expression), flags, format};
  BlockReader reader(fd, limits);
  std::deque<InFlight> flight;
  std::vector<std::unique_ptr<Block>> spare;  // delivered blocks, their buffers reused
  std::uint64_t count = 0;
  const auto merge = [&job](Block* block) {
    HoldSignals();
    return MergeBlock(job, *block);
  };
  const auto deliverFront = [&] {
    count += flight.front().matches.get();
    Deliver(*flight.front().block, out);
    spare.push_back(std::move(flight.front().block));
    flight.pop_front();
  };
  for (;;) {
    std::unique_ptr<Block> block;
    if (spare.empty()) {
      block = std::make_unique<Block>();
    } else {
      block = std::move(spare.back());
      spare.pop_back();
    }
    if (!reader.Next(*block)) break;
    Block& held = *block;
    flight.push_back({std::move(block), std::async(std::launch::async, merge, &held)});
    if (flight.size() > limits.workers) deliverFront();
  }
  while (!flight.empty()) deliverFront();
  if (const int error = reader.Error()) throw std::system_error(error, std::generic_category(), "reading the input");
  return count;
}

}  // namespace RegexComponent::engine
