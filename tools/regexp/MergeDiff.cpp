#include "MergeDiff.h"

#include <algorithm>
#include <cstring>

#include "MergeJob.h"

namespace RegexComponent::tool {

void ChangeRecorder::Inspect(std::string_view input) const {
  if (refuseBinary_ && std::memchr(input.data(), '\0', input.size())) throw BinaryInput{};
}

void ChangeRecorder::Unmatched(std::uint64_t offset, std::string_view text) {
  Inspect(text);
  if (!copy_ && !text.empty()) Add(offset, offset + text.size(), {});
}

void ChangeRecorder::Replaced(std::uint64_t offset, std::string_view matched, std::string_view expansion) {
  Inspect(matched);
  if (matched != expansion) Add(offset, offset + matched.size(), expansion);
}

void ChangeRecorder::Add(std::uint64_t start, std::uint64_t end, std::string_view text) {
  if (!changes_.empty() && changes_.back().end == start) {
    changes_.back().end = end;
    changes_.back().text += text;
    return;
  }
  changes_.push_back({start, end, std::string(text)});
}

namespace {

constexpr std::size_t kContext = 3;

std::size_t LineStart(std::string_view text, std::size_t p) {
  const void* feed = p > 0 ? ::memrchr(text.data(), '\n', p) : nullptr;
  return feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - text.data()) + 1 : 0;
}

// Just past the line feed at or after `p`; the end of the text without one.
std::size_t NextLineEnd(std::string_view text, std::size_t p) {
  const std::size_t feed = text.find('\n', p);
  return feed == std::string_view::npos ? text.size() : feed + 1;
}

std::size_t CountLines(std::string_view text) {
  const auto feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return feeds + (text.empty() || text.back() == '\n' ? 0 : 1);
}

// Whole lines of the old text and the whole lines of the new text that
// stand for them; between regions the two texts hold the same lines.
struct Region {
  std::size_t oldBegin = 0, oldEnd = 0;
  std::string newText;
  std::size_t oldLine = 0;  // 1-based line of oldBegin
  std::size_t oldLines = 0, newLines = 0;
};

// Where a change over [start, end) stops touching lines: at its end when
// it ends with a line feed, else at the end of the line it ends in.
std::size_t TouchedEnd(std::string_view old, const Change& c) {
  const auto start = static_cast<std::size_t>(c.start), end = static_cast<std::size_t>(c.end);
  return end > start && old[end - 1] == '\n' ? end : NextLineEnd(old, end);
}

// The region that begins with changes[i], taking in every change that
// touches its lines; it grows until it ends at a line end in both texts.
Region NextRegion(std::string_view old, const std::vector<Change>& changes, std::size_t& i) {
  Region r;
  r.oldBegin = LineStart(old, static_cast<std::size_t>(changes[i].start));
  std::size_t pos = r.oldBegin, end = r.oldBegin;
  const bool openLastLine = !old.empty() && old.back() != '\n';
  for (bool first = true;; first = false) {
    const bool touches = i < changes.size() && (first || changes[i].start < end ||
                                                (openLastLine && end == old.size() && changes[i].start == end));
    if (touches) {
      const Change& c = changes[i++];
      r.newText.append(old.substr(pos, static_cast<std::size_t>(c.start) - pos)).append(c.text);
      pos = static_cast<std::size_t>(c.end);
      end = std::max(end, TouchedEnd(old, c));
      continue;
    }
    const std::string_view tail = old.substr(pos, end - pos);
    const bool newEndsLine = tail.empty() ? r.newText.empty() || r.newText.back() == '\n' : tail.back() == '\n';
    if (newEndsLine || end == old.size()) {
      r.newText.append(tail);
      r.oldEnd = end;
      return r;
    }
    end = NextLineEnd(old, end);
  }
}

void WriteLines(std::FILE* out, char mark, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = NextLineEnd(text, at);
    std::fputc(mark, out);
    std::fwrite(text.data() + at, 1, end - at, out);
    if (text[end - 1] != '\n') std::fputs("\n\\ No newline at end of file\n", out);
    at = end;
  }
}

std::string Range(std::size_t start, std::size_t count) {
  if (count == 0) --start;  // an empty range names the line before it
  return count == 1 ? std::to_string(start) : std::to_string(start) + "," + std::to_string(count);
}

// One hunk: regions [first, last] with their context; `delta` is how many
// lines the new text has gained before it.
void WriteHunk(std::FILE* out, std::string_view old, const std::vector<Region>& regions, std::size_t first,
               std::size_t last, long long delta) {
  std::size_t from = regions[first].oldBegin, before = 0;
  for (; before < kContext && from > 0; ++before) from = LineStart(old, from - 1);
  std::size_t to = regions[last].oldEnd;
  for (std::size_t after = 0; after < kContext && to < old.size(); ++after) to = NextLineEnd(old, to);
  const std::size_t oldStart = regions[first].oldLine - before;
  const std::size_t oldCount = CountLines(old.substr(from, to - from));
  long long gained = 0;
  for (std::size_t k = first; k <= last; ++k)
    gained += static_cast<long long>(regions[k].newLines) - static_cast<long long>(regions[k].oldLines);
  const auto newStart = static_cast<std::size_t>(static_cast<long long>(oldStart) + delta);
  const auto newCount = static_cast<std::size_t>(static_cast<long long>(oldCount) + gained);
  std::fprintf(out, "@@ -%s +%s @@\n", Range(oldStart, oldCount).c_str(), Range(newStart, newCount).c_str());
  std::size_t at = from;
  for (std::size_t k = first; k <= last; ++k) {
    WriteLines(out, ' ', old.substr(at, regions[k].oldBegin - at));
    WriteLines(out, '-', old.substr(regions[k].oldBegin, regions[k].oldEnd - regions[k].oldBegin));
    WriteLines(out, '+', regions[k].newText);
    at = regions[k].oldEnd;
  }
  WriteLines(out, ' ', old.substr(at, to - at));
}

std::vector<Region> RegionsOf(std::string_view old, const std::vector<Change>& changes) {
  std::vector<Region> regions;
  std::size_t line = 1, counted = 0;
  for (std::size_t i = 0; i < changes.size();) {
    Region r = NextRegion(old, changes, i);
    // Changed lines that follow one another are one block, as in diff -u.
    if (!regions.empty() && regions.back().oldEnd == r.oldBegin) {
      Region& joined = regions.back();
      joined.oldEnd = r.oldEnd;
      joined.newText += r.newText;
      joined.oldLines = CountLines(old.substr(joined.oldBegin, joined.oldEnd - joined.oldBegin));
      joined.newLines = CountLines(joined.newText);
      continue;
    }
    line += static_cast<std::size_t>(std::count(old.begin() + counted, old.begin() + r.oldBegin, '\n'));
    counted = r.oldBegin;
    r.oldLine = line;
    r.oldLines = CountLines(old.substr(r.oldBegin, r.oldEnd - r.oldBegin));
    r.newLines = CountLines(r.newText);
    regions.push_back(std::move(r));
  }
  return regions;
}

}  // namespace

void WriteUnifiedDiff(std::FILE* out, const std::string& name, std::string_view old,
                      const std::vector<Change>& changes) {
  if (changes.empty()) return;
  const std::vector<Region> regions = RegionsOf(old, changes);
  std::fprintf(out, "--- %s\n+++ %s\n", name.c_str(), name.c_str());
  long long delta = 0;
  for (std::size_t first = 0; first < regions.size();) {
    std::size_t last = first;
    // Hunks whose context would meet or overlap are one.
    while (last + 1 < regions.size() &&
           regions[last + 1].oldLine - (regions[last].oldLine + regions[last].oldLines) <= 2 * kContext)
      ++last;
    WriteHunk(out, old, regions, first, last, delta);
    for (std::size_t k = first; k <= last; ++k)
      delta += static_cast<long long>(regions[k].newLines) - static_cast<long long>(regions[k].oldLines);
    first = last + 1;
  }
}

}  // namespace RegexComponent::tool
