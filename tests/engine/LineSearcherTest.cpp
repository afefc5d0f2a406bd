/*
 * Runs LineSearcher over a temporary file and checks what it reports through a sink that writes
 * each callback into one trace string. Each case sets its own options, and Run then fixes
 * findMatches and candidates, so every case is tried in four combinations that must give the same
 * trace. The second test checks two things: a sink that asks to stop still gets End, and a failed
 * read is reported through Failed before End.
 */
#include "engine/search/LineSearcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "TempFileTree.h"
#include "engine/expression/FlagWords.h"

namespace RegexComponent::engine {
namespace {

using testing::TempFileTree;

// Writes each call down: "M3:text{match,...}" for a selected line 3 with
// its matches, "C2:text{...}" for context, "|" for a break, "N@offset" for
// binary data, "F<errno>" for a failure, and the summary at the end.
class RecordingSink final : public SearchSink {
 public:
  std::string trace;
  std::size_t stopAtMatch = 0;  // 0: never
  std::size_t matched = 0;

  bool Begin() override {
    trace += "B";
    return true;
  }
  bool Matched(const LineView& line, LineMatches& matches) override {
    Add('M', line, matches);
    // Returns false only when the incremented count equals stopAtMatch; with stopAtMatch 1, the
    // first match makes matched 1 and ends the search, and with 0 the count never reaches it.
    return ++matched != stopAtMatch;
  }
  bool Context(const LineView& line, LineMatches& matches) override {
    Add('C', line, matches);
    return true;
  }
  bool ContextBreak() override {
    trace += " |";
    return true;
  }
  bool BinaryData(std::uint64_t offset) override {
    trace += " N@" + std::to_string(offset);
    return true;
  }
  // Only the errno value goes into the trace, so a test can compare it against a constant such as
  // EISDIR.
  void Failed(const SearchFailure& failure) override { trace += " F" + std::to_string(failure.error); }
  // The selected count is always written, even as "E0"; the other fields appear only when they are
  // nonzero or true, which keeps short traces like "B E2" exact.
  void End(const SearchSummary& s) override {
    trace += " E" + std::to_string(s.selected);
    if (s.matches) trace += " m" + std::to_string(s.matches);
    if (s.binary) trace += " bin";
    if (s.unreported) trace += " u" + std::to_string(s.unreported);
    if (s.stopped) trace += " stop";
  }

 private:
  void Add(char kind, const LineView& line, LineMatches& matches) {
    // The expected traces hold text like "hit1" with no newline after it, so the span from begin
    // to end is compared as it stands.
    trace += std::string(" ") + kind + std::to_string(line.number) + ":" + std::string(line.begin, line.end);
    // A line with no matches gets no braces: context lines such as "C3:b", and selected lines
    // under invert such as "M2:a".
    if (matches.Count() == 0) return;
    std::string list;
    // Spans are joined in order, so "aXXbX" with X* lists "XX,X" and shows no empty match.
    for (const LineMatch& match : matches.Spans()) list += (list.empty() ? "" : ",") + std::string(match.begin, match.end);
    trace += "{" + list + "}";
  }
};

struct Case {
  const char* label;
  std::string text;
  const char* pattern;
  std::function<void(LineSearcherOptions&)> set;
  const char* trace;
};

class LineSearcherTest : public ::testing::Test {
 protected:
  // The case's own setter runs first; findMatches and candidates are then assigned over it, so no
  // case can pin them.
  std::string Run(const Case& c, bool findMatches, bool candidates, std::size_t stopAtMatch = 0) {
    const LineMatcher matcher({c.pattern}, syntax::Extended, LineFit::Anywhere);
    LineSearcherOptions options;
    c.set(options);
    options.findMatches = findMatches;
    options.candidates = candidates;
    const std::string& content = c.text;
    // Each call rewrites the same file "f", so the runs of one fixture share no leftover content.
    tree.Write("f", content);
    const int fd = ::open(tree.Path("f").c_str(), O_RDONLY);
    RecordingSink sink;
    sink.stopAtMatch = stopAtMatch;
    // The size passed is the text's length, which must agree with what was just written to the
    // file.
    LineSearcher(matcher, options).Run(fd, content.size(), sink);
    ::close(fd);
    return sink.trace;
  }

  TempFileTree tree;
};

// Leaves every option at its default, for cases that vary only the text and pattern.
const auto kNone = [](LineSearcherOptions&) {};

// Context, breaks, the maximum count, invert, binary data and counting, each
// case with the searcher finding the lines' matches early and late, and with
// and without its candidate scan: the sink must hear the same.
TEST_F(LineSearcherTest, DecidesWhatIsReported) {
  using namespace std::string_literals;
  // Binary cases use the s suffix so the string keeps the NUL byte and the bytes after it; a plain
  // literal would end at the NUL.
  const std::vector<Case> cases = {
      {"after context and a break", "a\nhit1\nb\nc\nhit2\n", "hit",
       [](auto& o) { o.after = 1, o.contextBreaks = true; }, "B M2:hit1{hit} C3:b | M5:hit2{hit} E2"},
      {"before context, groups that touch", "a\nb\nhit1\nhit2\nc\nd\nhit3\n", "hit",
       [](auto& o) { o.before = 1, o.contextBreaks = true; },
       "B C2:b M3:hit1{hit} M4:hit2{hit} | C6:d M7:hit3{hit} E3"},
      {"no breaks unless asked", "a\nb\nhit1\nc\nd\nhit3\n", "hit", [](auto& o) { o.before = 1; },
       "B C2:b M3:hit1{hit} C5:d M6:hit3{hit} E2"},
      {"breaks with no context", "hit1\nhit2\nx\nhit3\n", "hit", [](auto& o) { o.contextBreaks = true; },
       "B M1:hit1{hit} M2:hit2{hit} | M4:hit3{hit} E3"},
      {"trailing context after the maximum, matching or not", "hit1\nhit2\nx\ny\n", "hit",
       [](auto& o) { o.maxCount = 1, o.after = 2; }, "B M1:hit1{hit} C2:hit2 C3:x E1"},
      {"maximum 0 reads nothing", "hit\n", "hit", [](auto& o) { o.maxCount = 0; }, "B E0"},
      {"invert: context lines carry the matches", "hit\na\nhit\nb\n", "hit",
       [](auto& o) { o.invert = true, o.before = 1, o.maxCount = 1; }, "B C1:hit{hit} M2:a E1"},
      {"empty matches are stepped over", "aXXbX\nb\n", "X*", kNone, "B M1:aXXbX{XX,X} M2:b E2"},
      {"matches counted", "aXbXc\nq\nX\n", "X", [](auto& o) { o.countMatches = true; },
       "B M1:aXbXc{X,X} M3:X{X} E2 m3"},
      {"binary data ends the printing at its first selected line", "hit\n\0x\nhit\n"s, "hit",
       [](auto& o) { o.countMatches = true; }, "B N@0 E1 m1 bin u1"},
      {"binary data: a count goes on", "hit\n\0\nhit\n"s, "hit", [](auto& o) { o.reportLines = false; },
       "B N@0 E2 bin"},
      {"binary data counted as no match", "hit\n\0\n"s, "hit",
       [](auto& o) { o.binary = BinaryPolicy::kNoMatch, o.countMatches = true; }, "B N@0 E0 bin"},
      {"binary data as text", "a\nhit\n\0\n"s, "hit", [](auto& o) { o.binary = BinaryPolicy::kText; },
       "B M2:hit{hit} E1"},
      {"only counts: no lines", "hit\nx\nhit\n", "hit",
       [](auto& o) { o.reportLines = false, o.after = 3, o.contextBreaks = true, o.maxCount = 5; }, "B E2"},
  };
  // The failure message adds which combination failed, since all four share one expected trace.
  for (const Case& c : cases)
    for (const bool early : {false, true})
      for (const bool candidates : {false, true})
        EXPECT_EQ(Run(c, early, candidates), c.trace)
            << c.label << (early ? ", matches found early" : "") << (candidates ? ", candidates" : "");
}

// A sink that ends the input still hears End; a read that fails is
// reported before it.
TEST_F(LineSearcherTest, StopsWhenTheSinkSaysAndReportsReadErrors) {
  // The after-context line "x" is never reported: the first Matched returns false, and the summary
  // ends with "stop".
  const Case twoHits{"", "hit1\nx\nhit2\ny\n", "hit", [](auto& o) { o.after = 1; }, ""};
  EXPECT_EQ(Run(twoHits, false, true, 1), "B M1:hit1{hit} E1 stop");

  const LineMatcher matcher({"hit"}, syntax::Extended, LineFit::Anywhere);
  // A descriptor on the directory itself makes the first read fail with EISDIR, so the trace shows
  // the failure and then End with zero selected.
  const int fd = ::open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY);
  RecordingSink sink;
  LineSearcher(matcher, LineSearcherOptions()).Run(fd, 0, sink);
  ::close(fd);
  EXPECT_EQ(sink.trace, "B F" + std::to_string(EISDIR) + " E0");
}

}  // namespace
}  // namespace RegexComponent::engine
