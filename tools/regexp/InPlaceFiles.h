// The file operations of an in-place merge: the file to edit found through
// its symbolic links, the new file made beside it under a name that says
// what it is, the original's owner, mode and extended attributes carried
// over, the backup, the check that the original did not change meanwhile,
// and the flushing of a directory after a rename. Every failure throws
// ToolError naming the file as the user gave it.
#pragma once

#include <sys/stat.h>

#include <string>

#include "SignalCleanup.h"
#include "engine/files/UniqueFd.h"

namespace RegexComponent::tool {

// The file a name leads to, open for reading.
struct EditTarget {
  std::string name;    // as given, for messages
  std::string target;  // the path with every symbolic link resolved
  std::string dir;     // target's directory
  std::string base;    // target's last component
  engine::UniqueFd fd{-1};
  struct stat info {};
};

// Opens what `name` leads to; it must be a regular file.
EditTarget OpenTarget(const std::string& name);

// A temporary file in `dir`, named ".BASE.regexp-KIND-XXXXXX" (KIND says
// what it is for: "in-place" for a rewritten file, "backup" for a copied
// backup), mode 0600, removed on destruction or by a signal unless
// committed.
class TempFile {
 public:
  TempFile(const std::string& dir, const std::string& base, const char* kind, SignalCleanup& cleanup,
           const std::string& name);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int Fd() const { return fd_.get(); }
  const std::string& Path() const { return path_; }
  // Flushes the file to the disk (fsync) and closes it.
  void Finish();
  // Renames the file over `destination`; from then on it is not removed.
  void Commit(const std::string& destination);

 private:
  SignalCleanup& cleanup_;
  std::string name_;
  std::string path_;
  engine::UniqueFd fd_{-1};
  int slot_ = -1;
};

// Gives `to` the owner (where permitted: the user, else the group, else
// neither), the extended attributes and the mode of `from`, described by
// `info`.
void CopyAttributes(int from, int to, const struct stat& info, const std::string& name);

// Where the backup of `file` goes for SUFFIX: FILE+SUFFIX, or SUFFIX with
// each '*' replaced by the file's name, relative to its directory unless
// it starts with '/'.
std::string BackupPath(const EditTarget& file, const std::string& suffix);
// Makes `backup` the original as it is now: a hard link to it, renamed over
// any older backup; where no link can be made (another file system, none
// supported), a copy with the original's attributes. Flushed to the disk.
void MakeBackup(const EditTarget& file, const std::string& backup, SignalCleanup& cleanup);

// Whether the file is as it was when opened: the same size and
// modification time, and its name still leads to it.
bool Unchanged(const EditTarget& file);

// Flushes `dir` to the disk (fsync), so that a rename in it lasts.
void SyncDirectory(const std::string& dir, const std::string& name);

}  // namespace RegexComponent::tool
