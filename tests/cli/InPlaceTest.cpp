// regexp merge --in-place: files rewritten through a temporary file and a
// rename, their attributes kept, links followed, backups, the dry run's
// diff, and every fault the tests can cause leaving the original whole.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "TempFileTree.h"
#include "ToolRun.h"
#include "Volume.h"

namespace {

using RegexComponent::testing::ReadFile;
using RegexComponent::testing::TempFileTree;
using RegexComponent::testing::ToolResult;

class InPlace : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.Directory("d");
    tree.Write("d/f.txt", original);
  }

  ToolResult Run(const std::vector<std::string>& args, const std::vector<std::string>& environment = {},
                 long fileSizeLimit = -1) {
    RegexComponent::testing::ToolRun run;
    run.directory = tree.Root().string();
    run.stdoutPath = tree.Path(".stdout");
    run.stderrPath = tree.Path(".stderr");
    run.environment = environment;
    // A sanitizer's runtime need not come first for the preloaded library.
    const char* asan = std::getenv("ASAN_OPTIONS");
    run.environment.push_back("ASAN_OPTIONS=" + (asan ? std::string(asan) + ":" : std::string()) +
                              "verify_asan_link_order=0");
    run.fileSizeLimit = fileSizeLimit;
    return RegexComponent::testing::RunTool(run, args);
  }
  // The tool with one fault injected at the call (see FaultInjection.cpp).
  ToolResult Faulty(const std::vector<std::string>& args, const std::vector<std::string>& fault) {
    std::vector<std::string> environment{std::string("LD_PRELOAD=") + RC_FAULT_LIBRARY};
    environment.insert(environment.end(), fault.begin(), fault.end());
    return Run(args, environment);
  }
  // The names in d/ but f.txt and those listed.
  std::vector<std::string> Others(const std::vector<std::string>& expected = {}) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tree.Path("d"))) {
      const std::string name = entry.path().filename().string();
      if (name != "f.txt" && std::find(expected.begin(), expected.end(), name) == expected.end()) names.push_back(name);
    }
    return names;
  }

  TempFileTree tree;
  const std::string original = "one 1\ntwo 22\nthree\n";
  const std::string edited = "one <1>\ntwo <22>\nthree\n";
  const std::vector<std::string> edit{"merge", "--in-place", "[0-9]+", "<$&>", "d/f.txt"};
};

TEST_F(InPlace, RewritesKeepingModeOwnerAndAttributes) {
  const std::string path = tree.Path("d/f.txt");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(::setxattr(path.c_str(), "user.note", "kept", 4, 0), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(path.c_str(), 1234, 4321), 0);
  }
  struct stat before {};
  ::stat(path.c_str(), &before);
  const ToolResult r = Run(edit);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(ReadFile(path), edited);
  struct stat after {};
  ::stat(path.c_str(), &after);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the name
  if (root) {
    EXPECT_EQ(after.st_uid, 1234u);
    EXPECT_EQ(after.st_gid, 4321u);
  }
  char value[8] = {};
  EXPECT_EQ(::getxattr(path.c_str(), "user.note", value, sizeof value), 4);
  EXPECT_STREQ(value, "kept");
  EXPECT_EQ(Others(), std::vector<std::string>{});
}

TEST_F(InPlace, LinksBackupsAndFilesLeftAlone) {
  tree.Symlink("f.txt", "d/link");
  ToolResult r = Run({"merge", "--in-place=.orig", "[0-9]+", "<$&>", "d/link"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_symlink(tree.Path("d/link")));
  EXPECT_EQ(ReadFile(tree.Path("d/f.txt")), edited);
  EXPECT_EQ(ReadFile(tree.Path("d/f.txt.orig")), original);
  // '*' stands for the name, in another directory too; an old backup is replaced.
  tree.Directory("d/old");
  tree.Write("d/old/f.txt", "stale");
  r = Run({"merge", "--in-place=old/*", "<(\\d+)>", "$1", "d/f.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(tree.Path("d/old/f.txt")), edited);
  EXPECT_EQ(ReadFile(tree.Path("d/f.txt")), original);
  // No match, or a result equal to the original: the file stays as it is.
  struct stat before {}, after {};
  ::stat(tree.Path("d/f.txt").c_str(), &before);
  EXPECT_EQ(Run({"merge", "--in-place=.bak", "zz", "x", "d/f.txt"}).status, 1);
  EXPECT_EQ(Run({"merge", "--in-place=.bak", "one", "one", "d/f.txt"}).status, 0);
  ::stat(tree.Path("d/f.txt").c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_FALSE(std::filesystem::exists(tree.Path("d/f.txt.bak")));
  // A hard link keeps the old text, as with sed -i: the name gets a new file.
  ASSERT_EQ(::link(tree.Path("d/f.txt").c_str(), tree.Path("d/hard").c_str()), 0);
  EXPECT_EQ(Run(edit).status, 0);
  EXPECT_EQ(ReadFile(tree.Path("d/hard")), original);
  // A binary file is skipped unless -a.
  tree.Write("d/bin", std::string("a1\0", 3));
  r = Run({"merge", "--in-place", "1", "X", "d/bin"});
  EXPECT_EQ(r.err, "regexp: d/bin: binary file skipped (-a edits it)\n");
  EXPECT_EQ(ReadFile(tree.Path("d/bin")), std::string("a1\0", 3));
  EXPECT_EQ(Run({"merge", "--in-place", "-a", "1", "X", "d/bin"}).status, 0);
  EXPECT_EQ(ReadFile(tree.Path("d/bin")), std::string("aX\0", 3));
  EXPECT_EQ(Others({"link", "f.txt.orig", "old", "hard", "bin"}), std::vector<std::string>{});
}

TEST_F(InPlace, RefusesWhatItCannotEdit) {
  struct Row {
    std::vector<std::string> args;
    const char* message;
  };
  const Row rows[] = {
      {{"merge", "--in-place", "a", "b"}, "regexp: --in-place needs a FILE to edit\n"},
      {{"merge", "--in-place", "a", "b", "-"}, "regexp: --in-place cannot edit standard input\n"},
      {{"merge", "--dry-run", "a", "b", "d/f.txt"}, "regexp: --dry-run needs --in-place\n"},
      {{"merge", "--in-place", "a", "b", "d"}, "regexp: d: not a regular file; left as it is\n"},
      {{"merge", "--in-place", "a", "b", "d/none"}, "regexp: d/none: No such file or directory\n"},
      {{"merge", "--in-place=*", "o", "0", "d/f.txt"}, "regexp: d/f.txt: the backup would be the file itself\n"},
  };
  for (const Row& row : rows) {
    const ToolResult r = Run(row.args);
    EXPECT_EQ(r.status, 2) << row.message;
    EXPECT_EQ(r.err, row.message);
    EXPECT_EQ(ReadFile(tree.Path("d/f.txt")), original);
  }
}

// Each fault leaves the original as it was and no temporary file behind,
// and the exit status tells: 2 after an error, 128 + N after signal N.
TEST_F(InPlace, FaultsLeaveTheOriginalWhole) {
  struct Row {
    std::vector<std::string> fault;
    int status;
    const char* message;  // part of what stderr says
  };
  const std::string touch = "RC_FAULT_TOUCH=" + tree.Path("d/f.txt");
  const Row rows[] = {
      {{"RC_FAULT_CALL=write", "RC_FAULT_ERRNO=28"}, 2, "No space left on device; left as it is"},
      {{"RC_FAULT_CALL=read", "RC_FAULT_SKIP=1", "RC_FAULT_ERRNO=5"}, 2, "d/f.txt: Input/output error"},
      {{"RC_FAULT_CALL=fsync", "RC_FAULT_ERRNO=5"}, 2, "cannot flush"},
      {{"RC_FAULT_CALL=rename", "RC_FAULT_ERRNO=5"}, 2, "cannot rename"},
      {{"RC_FAULT_CALL=fsync", touch}, 2, "changed while it was being rewritten; left as it is"},
      {{"RC_FAULT_CALL=write", "RC_FAULT_SIGNAL=2"}, 128 + SIGINT, ""},
      {{"RC_FAULT_CALL=write", "RC_FAULT_SIGNAL=15"}, 128 + SIGTERM, ""},
      {{"RC_FAULT_CALL=fsync", "RC_FAULT_SIGNAL=1"}, 128 + SIGHUP, ""},
      {{"RC_FAULT_CALL=write", "RC_FAULT_SIGNAL=13"}, 128 + SIGPIPE, ""},
  };
  for (const Row& row : rows) {
    tree.Write("d/f.txt", original);
    const ToolResult r = Faulty(edit, row.fault);
    const std::string label = row.fault.front() + " " + row.fault.back();
    EXPECT_EQ(r.status, row.status) << label << ": " << r.err;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << label << ": " << r.err;
    const bool touched = row.fault.back() == touch;
    EXPECT_EQ(ReadFile(tree.Path("d/f.txt")), touched ? original + "!" : original) << label;
    EXPECT_EQ(Others(), std::vector<std::string>{}) << label;
  }
}

TEST_F(InPlace, BackupDirectoryAndReadFaults) {
  // A read error in a merge to standard output, on one thread's chunked
  // search (the expression tests a line's start) and block by block.
  for (const char* expression : {"^[a-z]+", "[0-9]+"}) {
    const ToolResult r =
        Faulty({"merge", expression, "<$&>", "d/f.txt"}, {"RC_FAULT_CALL=read", "RC_FAULT_SKIP=1", "RC_FAULT_ERRNO=5"});
    EXPECT_EQ(r.status, 2) << expression;
    EXPECT_EQ(r.err, "regexp: d/f.txt: Input/output error\n") << expression;
  }
  // The backup cannot be linked: nothing changes, no backup is left.
  const std::vector<std::string> backedUp{"merge", "--in-place=.bak", "[0-9]+", "<$&>", "d/f.txt"};
  ToolResult r = Faulty(backedUp, {"RC_FAULT_CALL=link", "RC_FAULT_ERRNO=5"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(ReadFile(tree.Path("d/f.txt")), original);
  EXPECT_EQ(Others(), std::vector<std::string>{});
  // Linking is not supported there: the backup is a copy.
  r = Faulty(backedUp, {"RC_FAULT_CALL=link", "RC_FAULT_ERRNO=1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(tree.Path("d/f.txt.bak")), original);
  EXPECT_EQ(ReadFile(tree.Path("d/f.txt")), edited);
  // The directory's flush fails after the rename: the file is new, and the status says trouble.
  tree.Write("d/f.txt", original);
  r = Faulty(edit, {"RC_FAULT_CALL=fsync", "RC_FAULT_SKIP=1", "RC_FAULT_ERRNO=5"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("(the file was replaced)"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(tree.Path("d/f.txt")), edited);
}

TEST_F(InPlace, FileSizeLimitAndKill) {
  std::string big;
  while (big.size() < 100000) big += original;
  tree.Write("d/f.txt", big);
  // Past the file size limit the write fails (SIGXFSZ is ignored meanwhile).
  ToolResult r = Run(edit, {}, 65536);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("File too large; left as it is"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(tree.Path("d/f.txt")), big);
  EXPECT_EQ(Others(), std::vector<std::string>{});
  // Killed outright: the original is whole, and what is left says what it is.
  r = Faulty(edit, {"RC_FAULT_CALL=fsync", "RC_FAULT_SIGNAL=9"});
  EXPECT_EQ(r.status, 128 + SIGKILL);
  EXPECT_EQ(ReadFile(tree.Path("d/f.txt")), big);
  const std::vector<std::string> left = Others();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind(".f.txt.regexp-in-place-", 0), 0u) << left[0];
}

// The dry run's diff: what diff -u prints for the same change, and what
// patch applies to the original to give the file the edit writes.
TEST_F(InPlace, DryRunPrintsTheEditAsAUnifiedDiff) {
  std::string numbers;
  for (int i = 1; i <= 30; ++i) numbers += std::to_string(i) + "\n";
  tree.Write("d/f.txt", numbers);
  ToolResult r = Run({"merge", "--in-place", "--dry-run", "^(5|6|15|30)$", "N$1", "d/f.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "--- d/f.txt\n+++ d/f.txt\n@@ -2,8 +2,8 @@\n 2\n 3\n 4\n-5\n-6\n+N5\n+N6\n 7\n 8\n 9\n"
            "@@ -12,7 +12,7 @@\n 12\n 13\n 14\n-15\n+N15\n 16\n 17\n 18\n"
            "@@ -27,4 +27,4 @@\n 27\n 28\n 29\n-30\n+N30\n");
  EXPECT_EQ(ReadFile(tree.Path("d/f.txt")), numbers);
  const char* const expressions[] = {"b+", "\\n", "a\\nb", "^", "$", "x*", "\\z", "[0-9]+\\n?"};
  const char* const formats[] = {"", "<$&>", "\\n", "Z\\nZ"};
  std::mt19937 random(1414);
  static const char kAlphabet[] = "ab\n\n1x";
  for (int round = RegexComponent::testing::Volume(30, 400); round > 0; --round) {
    std::string text;
    for (std::size_t n = 1 + random() % 60; n > 0; --n) text += kAlphabet[random() % (sizeof kAlphabet - 1)];
    std::vector<std::string> args{"merge", "--in-place", expressions[random() % std::size(expressions)],
                                  formats[random() % std::size(formats)], "d/f.txt"};
    if (random() % 4 == 0) args.insert(args.begin() + 1, "-o");
    tree.Write("d/f.txt", text);
    args.insert(args.begin() + 1, "--dry-run");
    tree.Write("change.diff", Run(args).out);
    args.erase(args.begin() + 1);
    Run(args);
    const std::string label = args[args.size() - 3] + " " + args[args.size() - 2];
    tree.Write("d/orig.txt", text);
    const std::string patch = "cd '" + tree.Root().string() + "' && patch -s -o d/patched.txt d/orig.txt change.diff";
    if (ReadFile(tree.Path("d/f.txt")) == text) {
      EXPECT_EQ(ReadFile(tree.Path("change.diff")), "") << label;
      continue;
    }
    EXPECT_EQ(std::system(patch.c_str()), 0) << label;
    EXPECT_EQ(ReadFile(tree.Path("d/patched.txt")), ReadFile(tree.Path("d/f.txt"))) << label;
    std::filesystem::remove(tree.Path("d/patched.txt"));
  }
}

}  // namespace
