#include "InPlace.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "InPlaceFiles.h"
#include "Input.h"
#include "MergeDiff.h"
#include "SignalCleanup.h"
#include "ToolError.h"

namespace RegexComponent::tool {

namespace {

enum class Edit { kChanged, kUnchanged, kSkipped };

struct EditRun {
  const Settings& settings;
  const MergePlan& plan;
  SignalCleanup& cleanup;
  std::uint64_t matches = 0;
};

ToolError ChangedMeanwhile(const EditTarget& file) {
  return ToolError(file.name + ": changed while it was being rewritten; left as it is");
}

// Writes the merge of `file` into `out` (flushed); false when the file is
// binary and is to be left alone.
bool MergeInto(EditRun& run, const EditTarget& file, engine::MergeOutput& out) {
  try {
    run.matches += MergeInput(run.plan, file.fd.get(), static_cast<std::size_t>(file.info.st_size), file.name, out);
  } catch (const BinaryInput&) {
    return false;
  }
  return true;
}

// The new file, complete and flushed, takes the original's name; the
// original is kept as the backup first when one is asked for.
void Replace(EditRun& run, const EditTarget& file, TempFile& temp) {
  if (!Unchanged(file)) throw ChangedMeanwhile(file);
  const std::string& suffix = *run.settings.inPlace;
  if (!suffix.empty()) {
    const std::string backup = BackupPath(file, suffix);
    if (backup == file.target) throw ToolError(file.name + ": the backup would be the file itself");
    MakeBackup(file, backup, run.cleanup);
  }
  if (!Unchanged(file)) throw ChangedMeanwhile(file);
  temp.Commit(file.target);
  try {
    SyncDirectory(file.dir, file.name);
  } catch (const ToolError& e) {
    throw ToolError(std::string(e.what()) + " (the file was replaced)");
  }
}

Edit Rewrite(EditRun& run, const EditTarget& file) {
  TempFile temp(file.dir, file.base, "in-place", run.cleanup, file.name);
  CopyAttributes(file.fd.get(), temp.Fd(), file.info, file.name);
  MergeWriter out(temp.Fd(), run.plan.copyUnmatched);
  if (!run.settings.editBinary) out.RefuseBinary();
  try {
    if (!MergeInto(run, file, out)) return Edit::kSkipped;
    out.Flush();
  } catch (const WriteFailure& e) {
    throw ToolError(file.name + ": cannot write " + temp.Path() + ": " + std::strerror(e.error) +
                    "; left as it is");
  }
  // Nothing to change: the original stays, with its inode and times.
  if (!out.Changed()) return Edit::kUnchanged;
  temp.Finish();
  Replace(run, file, temp);
  return Edit::kChanged;
}

Edit Preview(EditRun& run, const EditTarget& file) {
  ChangeRecorder changes(run.plan.copyUnmatched, !run.settings.editBinary);
  if (!MergeInto(run, file, changes)) return Edit::kSkipped;
  if (changes.Changes().empty()) return Edit::kUnchanged;
  if (::lseek(file.fd.get(), 0, SEEK_SET) != 0) throw ToolError(file.name + ": " + std::strerror(errno));
  const std::string old = ReadAll(file.fd.get(), file.name, static_cast<std::size_t>(file.info.st_size));
  WriteUnifiedDiff(stdout, file.name, old, changes.Changes());
  return Edit::kChanged;
}

// One file; false when it could not be edited (reported).
bool EditOne(EditRun& run, const std::string& name) {
  try {
    const EditTarget file = OpenTarget(name);
    const Edit edit = run.settings.dryRun ? Preview(run, file) : Rewrite(run, file);
    if (edit == Edit::kSkipped) {
      std::fflush(stdout);
      std::fprintf(stderr, "regexp: %s: binary file skipped (-a edits it)\n", name.c_str());
    }
    return true;
  } catch (const ToolError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "regexp: %s\n", e.what());
  } catch (const std::runtime_error& e) {
    // The matcher's own errors (a match too complex): this file is left
    // as it is and the others are still edited.
    std::fflush(stdout);
    std::fprintf(stderr, "regexp: %s: matching failed: %s; left as it is\n", name.c_str(), e.what());
  }
  return false;
}

}  // namespace

int RunInPlace(const Settings& settings, const std::vector<std::string>& files, const MergePlan& plan) {
  if (plan.format.empty()) throw ToolError("the format string is empty: an in-place merge would empty the files");
  SignalCleanup cleanup;
  EditRun run{settings, plan, cleanup};
  bool trouble = false;
  for (const std::string& name : files) trouble = !EditOne(run, name) || trouble;
  if (trouble) return kTrouble;
  return run.matches > 0 ? kFound : kNotFound;
}

}  // namespace RegexComponent::tool
