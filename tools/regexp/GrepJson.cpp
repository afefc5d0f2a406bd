/*
 * Writes the records of `regexp grep --json` through a GrepWriter: a "begin" record per file, a
 * "match" record per selected line with its spans and groups, an "end" record with the file's
 * counts, and a closing "summary". Every string goes through Text, which writes valid UTF-8
 * escaped and anything else as base64. End folds the file's counts into the running totals through
 * Add, so Summary reports only the files whose End has already run.
 */
#include "GrepJson.h"

#include <cstdio>
#include <utility>

namespace RegexComponent::tool {

namespace {

// Length of the valid UTF-8 sequence at `p`, or 0.
std::size_t Utf8Length(const unsigned char* p, const unsigned char* end) {
  // An ASCII byte is a whole sequence; the lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF fall through
  // every branch below and give 0.
  if (p[0] < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;
  if (p[0] >= 0xC2 && p[0] <= 0xDF) length = 2;
  else if (p[0] >= 0xE0 && p[0] <= 0xEF) length = 3;
  else if (p[0] >= 0xF0 && p[0] <= 0xF4) length = 4;
  else return 0;
  // Overlong forms, surrogates and code points past U+10FFFF are invalid.
  if (p[0] == 0xE0) low = 0xA0;
  if (p[0] == 0xED) high = 0x9F;
  if (p[0] == 0xF0) low = 0x90;
  if (p[0] == 0xF4) high = 0x8F;
  // The length test comes first, so p[1] is read only when the whole sequence fits before `end`.
  if (static_cast<std::size_t>(end - p) < length || p[1] < low || p[1] > high) return 0;
  // The third and fourth bytes, when there are any, must be plain continuation bytes.
  for (std::size_t i = 2; i < length; ++i)
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  return length;
}

// Empty text counts as valid and is written as a "text" string.
bool IsUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const std::size_t n = Utf8Length(p, end);
    if (n == 0) return false;
    p += n;
  }
  return true;
}

void Escaped(GrepWriter& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out.Put('"');
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.Put('\\');
      out.Put(c);
    } else if (c == '\n') {
      out.Write("\\n");
    } else if (c == '\t') {
      out.Write("\\t");
    } else if (c == '\r') {
      out.Write("\\r");
    } else if (u < 0x20 || u == 0x7F) {
      out.Write("\\u00");
      out.Put(kHex[u >> 4]);
      out.Put(kHex[u & 15]);
    } else {
      out.Put(c);
    }
  }
  out.Put('"');
}

void Base64(GrepWriter& out, std::string_view text) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  out.Put('"');
  // Each group of up to three bytes gives four digits; a short last group is zero-padded and its
  // unused digits become '=', so two bytes give three digits and one '='.
  for (std::size_t i = 0; i < text.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, text.size() - i);
    std::uint32_t bits = 0;
    for (std::size_t k = 0; k < 3; ++k)
      bits = (bits << 8) | (k < n ? static_cast<unsigned char>(text[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k) out.Put(k <= n ? kDigits[(bits >> (18 - 6 * k)) & 63] : '=');
  }
  out.Put('"');
}

}  // namespace

GrepJsonPrinter::GrepJsonPrinter(const GrepSettings& s, GrepWriter& out) : GrepSink(s, out) {}

// A string as ripgrep writes one: {"text": ...} when it is valid UTF-8,
// otherwise {"bytes": base64}.
void GrepJsonPrinter::Text(std::string_view text) {
  if (IsUtf8(text)) {
    out_.Write("{\"text\":");
    Escaped(out_, text);
  } else {
    out_.Write("{\"bytes\":");
    Base64(out_, text);
  }
  out_.Put('}');
}

void GrepJsonPrinter::Path() {
  out_.Write("\"path\":");
  Text(name_);
}

// Closes both the "data" object and the record; under --line-buffered each record is flushed as
// soon as it is complete.
void GrepJsonPrinter::EndObject() {
  out_.Write("}}\n");
  if (s_.lineBuffered) out_.Flush();
}

bool GrepJsonPrinter::Begin() {
  // Resets the per-file counts that Tally reports until End replaces them.
  lines_ = matches_ = 0;
  out_.Write("{\"type\":\"begin\",\"data\":{");
  Path();
  EndObject();
  return true;
}

bool GrepJsonPrinter::Matched(const engine::LineView& line, engine::LineMatches& matches) {
  out_.Write("{\"type\":\"match\",\"data\":{");
  Path();
  out_.Write(",\"lines\":");
  // "lines" keeps the line's terminator byte when the line has one.
  std::string_view text(line.begin, static_cast<std::size_t>(line.end - line.begin) + (line.terminated ? 1 : 0));
  Text(text);
  out_.Write(",\"line_number\":");
  out_.Number(line.number);
  out_.Write(",\"absolute_offset\":");
  out_.Number(line.offset);
  out_.Write(",\"submatches\":[");
  Submatches(line, matches);
  out_.Put(']');
  EndObject();
  return true;
}

// One span: {"match":TEXT,"start":S,"end":E}, offsets from the line's start.
void GrepJsonPrinter::Span(const engine::LineView& line, const boost::csub_match& span) {
  out_.Write("{\"match\":");
  Text(std::string_view(span.first, static_cast<std::size_t>(span.length())));
  out_.Write(",\"start\":");
  // Offsets are in bytes from the start of the line, not from the file.
  out_.Number(static_cast<std::uint64_t>(span.first - line.begin));
  out_.Write(",\"end\":");
  out_.Number(static_cast<std::uint64_t>(span.second - line.begin));
}

// Every non-empty match in the line, each with its groups (null for a group
// that took no part).
void GrepJsonPrinter::Submatches(const engine::LineView& line, engine::LineMatches& matches) {
  bool first = true;
  matches.ForEach([&](const boost::cmatch& match) {
    if (!std::exchange(first, false)) out_.Put(',');
    // Span leaves the match's object open so that it can take its "groups" member; "]}" below
    // closes both, while a group's own object is closed by the '}' after its Span.
    Span(line, match[0]);
    out_.Write(",\"groups\":[");
    // Group 0 is the whole match, written above, so the groups start at 1.
    for (std::size_t i = 1; i < match.size(); ++i) {
      if (i > 1) out_.Put(',');
      if (!match[i].matched) {
        out_.Write("null");
        continue;
      }
      Span(line, match[i]);
      out_.Put('}');
    }
    out_.Write("]}");
  });
}

void GrepJsonPrinter::Add(const GrepTally& file) {
  ++searches_;
  // A file counts as a search with a match only when it had selected lines.
  if (file.lines > 0) ++searchesWithMatch_;
  totalLines_ += file.lines;
  totalMatches_ += file.matches;
}

void GrepJsonPrinter::End(const engine::SearchSummary& summary) {
  // The counts come from the search's summary, not from the Matched calls.
  lines_ = summary.selected;
  matches_ = summary.matches;
  Add(Tally());
  out_.Write("{\"type\":\"end\",\"data\":{");
  Path();
  out_.Write(summary.binary ? ",\"binary\":true" : ",\"binary\":false");
  out_.Write(",\"stats\":{\"matched_lines\":");
  out_.Number(lines_);
  out_.Write(",\"matches\":");
  out_.Number(matches_);
  out_.Put('}');
  EndObject();
}

void GrepJsonPrinter::Summary() {
  out_.Write("{\"type\":\"summary\",\"data\":{\"stats\":{\"searches\":");
  out_.Number(searches_);
  out_.Write(",\"searches_with_match\":");
  out_.Number(searchesWithMatch_);
  out_.Write(",\"matched_lines\":");
  out_.Number(totalLines_);
  out_.Write(",\"matches\":");
  out_.Number(totalMatches_);
  out_.Put('}');
  EndObject();
}

}  // namespace RegexComponent::tool
