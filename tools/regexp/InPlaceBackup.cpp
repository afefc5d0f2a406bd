// The backup of an in-place merge: the original file itself, kept under the
// backup's name by a hard link, or a copy where no link can be made.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "InPlaceFiles.h"
#include "ToolError.h"

namespace RegexComponent::tool {

namespace {

ToolError Failure(const std::string& name, const std::string& what, int error) {
  return ToolError(name + ": " + what + ": " + std::strerror(error));
}

struct Place {
  std::string dir, base;
};

// Splits at the last slash: "a/b.txt" gives {"a", "b.txt"}, "/x" gives {"/", "x"}, and a bare "x"
// gives {".", "x"}.
Place PlaceOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// A hard link to the original under a fresh temporary name beside the
// backup, registered for removal as it is made; -1 when this file system
// makes no link there (the caller copies instead).
int LinkTemporary(const EditTarget& file, const Place& place, SignalCleanup& cleanup, std::string& path) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::mt19937 random(std::random_device{}());
  // Each try appends 6 of 62 letters; a name that already exists (EEXIST) is retried, and 100 such
  // collisions end in an EEXIST failure.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The base is cut to 200 characters, so the name is at most 222 long with the dot, the
    // 15-character tail and the 6 letters.
    path = place.dir + "/." + place.base.substr(0, 200) + ".regexp-backup-";
    for (int i = 0; i < 6; ++i) path += kLetters[random() % (sizeof kLetters - 1)];
    // Held across the link and its registration, so a signal never comes between them.
    const SignalsHeld held;
    if (::link(file.target.c_str(), path.c_str()) == 0) return cleanup.Register(path);
    if (errno == EEXIST) continue;
    // These errors mean no link can be made here, so the caller falls back to a copy.
    if (errno == EXDEV || errno == EPERM || errno == EMLINK || errno == ENOTSUP || errno == ENOSYS) return -1;
    throw Failure(file.name, "cannot make the backup in " + place.dir, errno);
  }
  throw Failure(file.name, "cannot make the backup in " + place.dir, EEXIST);
}

void CopyBytes(const EditTarget& file, int to, const std::string& path) {
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    // pread reads from explicit offsets, leaving the original's descriptor position alone; short
    // writes are continued and EINTR retried.
    const ssize_t n = ::pread(file.fd.get(), buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(file.name, "cannot read it for the backup", errno);
    if (n == 0) return;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) throw Failure(file.name, "cannot write the backup " + path, errno);
      done += w;
    }
    at += n;
  }
}

}  // namespace

std::string BackupPath(const EditTarget& file, const std::string& suffix) {
  if (suffix.find('*') == std::string::npos) return file.dir + "/" + file.base + suffix;
  std::string name;
  for (char c : suffix) name += c == '*' ? file.base : std::string(1, c);
  return name[0] == '/' ? name : file.dir + "/" + name;
}

void MakeBackup(const EditTarget& file, const std::string& backup, SignalCleanup& cleanup) {
  const Place place = PlaceOf(backup);
  std::string linked;
  const int slot = LinkTemporary(file, place, cleanup, linked);
  if (slot >= 0) {
    const SignalsHeld held;
    const bool renamed = ::rename(linked.c_str(), backup.c_str()) == 0;
    // errno is saved before unlink can overwrite it; the link is removed and unregistered whether
    // or not the rename worked.
    const int error = errno;
    if (!renamed) ::unlink(linked.c_str());
    cleanup.Forget(slot);
    if (!renamed) throw Failure(file.name, "cannot rename the backup to " + backup, error);
  } else {
    TempFile copy(place.dir, place.base, "backup", cleanup, file.name);
    CopyAttributes(file.fd.get(), copy.Fd(), file.info, file.name);
    CopyBytes(file, copy.Fd(), copy.Path());
    copy.Finish();
    copy.Commit(backup);
  }
  // Both paths end in a rename within place.dir, which this makes last.
  SyncDirectory(place.dir, file.name);
}

}  // namespace RegexComponent::tool
