// regexp merge over a file or standard input: every byte passes (NUL
// included), the result is the component's Merge on NUL-free input, chunk
// edges and formats that read outside the match included.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "TempFileTree.h"
#include "ToolRun.h"
#include "Volume.h"

namespace {

using RegexComponent::testing::TempFileTree;
using RegexComponent::testing::ToolResult;

// Each test writes its input to .stdin and runs the tool from the tree's root with its three
// standard streams bound to files, so every run sees the same working directory.
class MergeStream : public ::testing::Test {
 protected:
  // The input is written even when it is empty, so a run that names a file still gets an empty
  // standard input rather than the test's own.
  ToolResult Run(const std::vector<std::string>& args, const std::string& input = "") {
    tree.Write(".stdin", input);
    RegexComponent::testing::ToolRun run;
    run.directory = tree.Root().string();
    run.stdinPath = tree.Path(".stdin");
    // Pointing `output` at /dev/full makes every write fail with ENOSPC. Otherwise the tool's
    // standard output lands in the tree.
    run.stdoutPath = output.empty() ? tree.Path(".stdout") : output;
    run.stderrPath = tree.Path(".stderr");
    return RegexComponent::testing::RunTool(run, args);
  }

  TempFileTree tree;
  std::string output;  // where standard output goes instead of a file of the tree
};

TEST_F(MergeStream, NulBytesAndEveryOtherBytePassThrough) {
  using namespace std::string_literals;
  struct Row {
    std::vector<std::string> args;
    std::string input, expected;
  };
  // Worked rows: "x*" on "abc" matches empty before each byte and at the end, giving "-a-b-c-".
  // "$`" is the text since the previous match's end, so "2" gets "\0b". With -o only the formatted
  // matches are printed.
  const Row rows[] = {
      {{"merge", "[0-9]", "X"}, "a1\0b2\n"s, "aX\0bX\n"s},
      {{"merge", "-o", "[0-9]", "<$&>"}, "a1\0b2\n"s, "<1><2>"s},
      {{"merge", "\\x00", "NUL"}, "a\0\0b"s, "aNULNULb"s},
      {{"merge", "b", "B", "in.bin"}, "\0\xff\nb\0"s, "\0\xff\nB\0"s},
      // "$`" and "$'" read the input whole, NUL bytes included.
      {{"merge", "[0-9]", "<$`>"}, "a1\0b2"s, "a<a>\0b<\0b>"s},
      {{"merge", "-o", "b", "$'|"}, "ab\0bc"s, "\0bc|c|"s},
      {{"merge", "x*", "-"}, "abc"s, "-a-b-c-"s},
      {{"merge", "^", "> "}, ""s, ""s},
  };
  for (const Row& row : rows) {
    // The row that names in.bin reads the same bytes that the others read from standard input.
    tree.Write("in.bin", row.input);
    const ToolResult r = Run(row.args, row.input);
    EXPECT_EQ(r.out, row.expected) << row.args[1];
    EXPECT_EQ(r.err, "") << row.args[1];
  }
}

// The stream merge against the component's Merge of the same text given
// with --text, over random NUL-free input, with and without -o.
TEST_F(MergeStream, AgreesWithTheComponentsMerge) {
  const char* const expressions[] = {"[0-9]+", "a[^x]*x", "x*", "\\b", "^", "$", "(a)|(b+)", "\\n\\n+", "(?s).{3}"};
  const char* const formats[] = {"<$&>", "?1A:B", "", "$2$1\\n"};
  std::mt19937 random(3141);
  static const char kAlphabet[] = "aab  b\n\nx01-c";
  for (int round = RegexComponent::testing::Volume(12, 200); round > 0; --round) {
    std::string text;
    // The lengths run from 1 to 200. Dropping the array's closing NUL keeps the text NUL-free,
    // because --text carries it as an argument.
    for (std::size_t n = 1 + random() % 200; n > 0; --n) text += kAlphabet[random() % (sizeof kAlphabet - 1)];
    const std::string expression = expressions[random() % std::size(expressions)];
    const std::string format = formats[random() % std::size(formats)];
    for (const bool only : {false, true}) {
      std::vector<std::string> args{"merge"};
      if (only) args.push_back("-o");
      args.insert(args.end(), {expression, format});
      tree.Write("t.txt", text);
      std::vector<std::string> fromText = args;
      fromText.push_back("--text=" + text);
      std::vector<std::string> fromFile = args;
      fromFile.push_back("t.txt");
      // The component's merge (--text), the file read by chunks and the piped stream are all run
      // on the same text. Only the file run's status is compared.
      const ToolResult expected = Run(fromText), file = Run(fromFile), piped = Run(args, text);
      EXPECT_EQ(file.out, expected.out) << expression << " " << format << " -o " << only;
      EXPECT_EQ(piped.out, expected.out) << expression << " " << format << " -o " << only;
      EXPECT_EQ(file.status, expected.status) << expression;
    }
  }
}

// Several 4 MiB chunks, and a match that runs over the edge between two.
TEST_F(MergeStream, LargeInputAcrossChunkEdges) {
  std::string input, expected;
  // The lines stop within about 25 bytes of 4 MiB - 20. The 122-byte START block therefore
  // straddles the 4 MiB edge.
  for (int i = 0; input.size() < (std::size_t{4} << 20) - 20; ++i) {
    input += "line " + std::to_string(i) + " 2024-03-18\n";
    expected += "line " + std::to_string(i) + " 18.03.2024\n";
  }
  // "START[^E]*END" spans three lines and leaves group 1 empty, so it becomes "[block]". The date
  // after it is still converted.
  input += "START\n" + std::string(100, 'y') + "\nEND 1999-12-31\n";
  expected += "[block] 31.12.1999\n";
  // About 2.2 MB more follows, so the input takes a second chunk.
  for (int i = 0; i < 200000; ++i) input += "2000-01-02\n", expected += "02.01.2000\n";
  tree.Write("big.txt", input);
  const ToolResult r =
      Run({"merge", "(\\d{4})-(\\d{2})-(\\d{2})|START[^E]*END", "?1$3.$2.$1:[block]", "big.txt"});
  EXPECT_EQ(r.status, 0);
  // Comparing with EXPECT_TRUE keeps megabytes out of the failure message.
  EXPECT_TRUE(r.out == expected) << "output of " << r.out.size() << " bytes differs";
}

TEST_F(MergeStream, WriteAndReadErrorsAreReported) {
  output = "/dev/full";
  tree.Write("t.txt", "abc\n");
  ToolResult r = Run({"merge", "b", "x", "t.txt"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "regexp: write error: No space left on device\n");
  output.clear();
  tree.Directory("dir");
  // Reading a directory fails with EISDIR and exits with 2.
  r = Run({"merge", "b", "x", "dir"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "regexp: dir: Is a directory\n");
  // Merge takes one file operand. A second one is refused before anything is read.
  r = Run({"merge", "b", "x", "t.txt", "t.txt"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("too many arguments"), std::string::npos) << r.err;
}

}  // namespace
