#include "GrepOutput.h"

#include <cstring>

#include "GrepOperands.h"

namespace RegexComponent::tool {

namespace {

constexpr char kSelectedSep = ':';
constexpr char kContextSep = '-';

const std::string kNoColor;

}  // namespace

void GrepSink::Input(const std::string& name, bool showName, int offsetWidth) {
  name_ = name;
  showName_ = showName;
  offsetWidth_ = offsetWidth;
}

void GrepSink::Failed(const engine::SearchFailure& failure) {
  const std::string line =
      GrepProblem(s_, name_, failure.error != 0 ? std::strerror(failure.error) : failure.message);
  if (!line.empty()) out_.Warn(line);
}

GrepPrinter::GrepPrinter(const GrepSettings& s, GrepWriter& out, const GrepColors* colors)
    : GrepSink(s, out), colors_(colors) {}

bool GrepPrinter::Begin() {
  selected_ = 0;
  binaryMatched_ = printedInFile_ = false;
  if (alone_) anyOutput_ = false;
  return true;
}

bool GrepPrinter::Matched(const engine::LineView& line, engine::LineMatches& matches) {
  PrintLine(line, kSelectedSep, matches);
  return true;
}

bool GrepPrinter::Context(const engine::LineView& line, engine::LineMatches& matches) {
  PrintLine(line, kContextSep, matches);
  return true;
}

bool GrepPrinter::ContextBreak() {
  Separator();
  return true;
}

void GrepPrinter::LinesFollow() {
  if (anyOutput_ && ContextGiven(s_)) Separator();
  anyOutput_ = true;
}

// The separator ends with a line feed even where printed lines end with
// NUL (-z), as grep's does.
void GrepPrinter::Separator() {
  if (!s_.groupSeparator) return;
  Paint(colors_ ? colors_->separator : kNoColor, *s_.groupSeparator);
  out_.Put('\n');
}

// One line in grep's layout: the prefix, then the line with its matches
// coloured, or with -o each match on a line of its own; each ended by the
// terminator the input's lines end with (a NUL under -z). A file's first
// group is separated from what earlier files printed as groups are.
void GrepPrinter::PrintLine(const engine::LineView& line, char sep, engine::LineMatches& matches) {
  if (!printedInFile_ && anyOutput_ && ContextGiven(s_)) Separator();
  printedInFile_ = anyOutput_ = true;
  if (!s_.onlyMatching) Head(line.number, line.offset, sep, static_cast<std::size_t>(line.end - line.begin));
  const bool selectedColors = (sep == kSelectedSep) != (s_.invert && colors_ && colors_->reverse);
  const std::string& lineColor =
      colors_ ? (selectedColors ? colors_->selectedLine : colors_->contextLine) : kNoColor;
  const std::string& matchColor =
      colors_ ? (sep == kSelectedSep ? colors_->selectedMatch : colors_->contextMatch) : kNoColor;
  const char* rest = line.begin;
  if (s_.onlyMatching || !matchColor.empty()) rest = Middle(line, sep, matches, lineColor, matchColor);
  if (!s_.onlyMatching && !lineColor.empty()) rest = Tail(rest, line.end, lineColor);
  if (!s_.onlyMatching) {
    out_.Write(std::string_view(rest, static_cast<std::size_t>(line.end - rest)));
    out_.Put(s_.terminator);
  }
  if (s_.lineBuffered) out_.Flush();
}

void GrepPrinter::Head(std::uint64_t number, std::uint64_t offset, char sep, std::size_t length) {
  if (showName_) {
    PaintName();
    if (s_.nullAfterName)
      out_.Put('\0');
    else
      PaintSep(sep);
  }
  if (s_.lineNumber) {
    PaintNumber(colors_ ? colors_->lineNumber : kNoColor, number);
    PaintSep(sep);
  }
  if (s_.byteOffset) {
    PaintNumber(colors_ ? colors_->byteOffset : kNoColor, offset);
    PaintSep(sep);
  }
  if (s_.initialTab && (showName_ || s_.lineNumber || s_.byteOffset) && length != 0) out_.Put('\t');
}

// Prints the line up to its last match, each match painted (with -o, each
// match alone after its prefix), and returns where the unprinted rest
// begins.
const char* GrepPrinter::Middle(const engine::LineView& line, char sep, engine::LineMatches& matches,
                                const std::string& lineColor, const std::string& matchColor) {
  const char* cur = line.begin;
  for (const engine::LineMatch& match : matches.Spans()) {
    const auto size = static_cast<std::size_t>(match.end - match.begin);
    if (s_.onlyMatching) {
      Head(line.number, line.offset + static_cast<std::uint64_t>(match.begin - line.begin), sep, size);
    } else {
      if (colors_) colors_->Start(out_, lineColor);
      out_.Write(std::string_view(cur, static_cast<std::size_t>(match.begin - cur)));
    }
    Paint(matchColor, std::string_view(match.begin, size));
    if (s_.onlyMatching) out_.Put(s_.terminator);
    cur = match.end;
  }
  return s_.onlyMatching ? line.end : cur;
}

// The rest of the line in the line colour, a final carriage return left out.
const char* GrepPrinter::Tail(const char* from, const char* end, const std::string& lineColor) {
  const char* stop = end > from && end[-1] == '\r' ? end - 1 : end;
  if (stop <= from) return from;
  Paint(lineColor, std::string_view(from, static_cast<std::size_t>(stop - from)));
  return stop;
}

void GrepPrinter::End(const engine::SearchSummary& summary) {
  selected_ = summary.selected;
  if (s_.count && s_.listFiles == ListFiles::None && !s_.quiet) {
    if (showName_) {
      PaintName();
      if (s_.nullAfterName)
        out_.Put('\0');
      else
        PaintSep(kSelectedSep);
    }
    out_.Number(selected_);
    out_.Put('\n');
  }
  const bool listed = (s_.listFiles == ListFiles::Matching && selected_ > 0) ||
                      (s_.listFiles == ListFiles::NonMatching && selected_ == 0);
  if (listed && !s_.quiet) {
    PaintName();
    out_.Put(s_.nullAfterName ? '\0' : '\n');
  }
  if (s_.lineBuffered && (s_.count || listed)) out_.Flush();
  // Only where lines are printed does binary data leave selected lines
  // unreported.
  binaryMatched_ = summary.unreported > 0;
  if (binaryMatched_) {
    out_.Warn("regexp: " + name_ + ": binary file matches");
    // grep separates the next group from the report as from lines; a file
    // printed alone passes that on in its tally (Add).
    if (!alone_) anyOutput_ = true;
  }
}

void GrepPrinter::Add(const GrepTally& file) {
  if (file.binaryMatched) anyOutput_ = true;
}

void GrepPrinter::Paint(const std::string& sgr, std::string_view text) {
  if (colors_)
    colors_->Paint(out_, sgr, text);
  else
    out_.Write(text);
}

void GrepPrinter::PaintNumber(const std::string& sgr, std::uint64_t value) {
  if (colors_) colors_->Start(out_, sgr);
  out_.Number(value, offsetWidth_);
  if (colors_) colors_->End(out_, sgr);
}

void GrepPrinter::PaintSep(char sep) { Paint(colors_ ? colors_->separator : kNoColor, std::string_view(&sep, 1)); }

void GrepPrinter::PaintName() { Paint(colors_ ? colors_->fileName : kNoColor, name_); }

}  // namespace RegexComponent::tool
