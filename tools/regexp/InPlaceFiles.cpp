#include "InPlaceFiles.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ToolError.h"

namespace RegexComponent::tool {

namespace {

ToolError Failure(const std::string& name, const std::string& what, int error) {
  return ToolError(name + ": " + what + ": " + std::strerror(error));
}

// ".BASE.regexp-KIND-", BASE shortened so that the whole name, with the six
// characters that make it unique, stays within a file name's limit.
std::string TempPrefix(const std::string& dir, const std::string& base, const char* kind) {
  const std::string tail = std::string(".regexp-") + kind + "-";
  const std::size_t room = NAME_MAX - 1 - tail.size() - 6;
  return dir + "/." + base.substr(0, room) + tail;
}

}  // namespace

EditTarget OpenTarget(const std::string& name) {
  EditTarget file;
  file.name = name;
  // The link's target is edited and the link stays a link, as with sed's
  // --follow-symlinks.
  char* resolved = ::realpath(name.c_str(), nullptr);
  if (!resolved) throw ToolError(name + ": " + std::strerror(errno));
  file.target = resolved;
  std::free(resolved);
  const std::size_t slash = file.target.rfind('/');
  file.dir = slash == 0 ? "/" : file.target.substr(0, slash);
  file.base = file.target.substr(slash + 1);
  file.fd = engine::UniqueFd(::open(file.target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!file.fd) throw ToolError(name + ": " + std::strerror(errno));
  if (::fstat(file.fd.get(), &file.info) != 0) throw ToolError(name + ": " + std::strerror(errno));
  if (!S_ISREG(file.info.st_mode)) throw ToolError(name + ": not a regular file; left as it is");
  return file;
}

TempFile::TempFile(const std::string& dir, const std::string& base, const char* kind, SignalCleanup& cleanup,
                   const std::string& name)
    : cleanup_(cleanup), name_(name), path_(TempPrefix(dir, base, kind) + "XXXXXX") {
  const SignalsHeld held;
  fd_ = engine::UniqueFd(::mkostemp(path_.data(), O_CLOEXEC));
  if (!fd_) throw Failure(name, "cannot create a temporary file in " + dir, errno);
  slot_ = cleanup_.Register(path_);
}

TempFile::~TempFile() {
  if (slot_ < 0) return;
  const SignalsHeld held;
  ::unlink(path_.c_str());
  cleanup_.Forget(slot_);
}

void TempFile::Finish() {
  if (::fsync(fd_.get()) != 0) throw Failure(name_, "cannot flush " + path_, errno);
  if (::close(fd_.release()) != 0) throw Failure(name_, "cannot write " + path_, errno);
}

void TempFile::Commit(const std::string& destination) {
  const SignalsHeld held;
  if (::rename(path_.c_str(), destination.c_str()) != 0) throw Failure(name_, "cannot rename " + path_, errno);
  cleanup_.Forget(slot_);
  slot_ = -1;
}

namespace {

// Extended attributes outside the user namespace (security labels,
// trusted attributes) may be beyond this process's rights, as the owner
// may be: those are carried over where permitted.
bool MayBeRefused(const char* attribute, int error) {
  if (std::strncmp(attribute, "user.", 5) == 0) return false;
  return error == EPERM || error == EACCES || error == ENOTSUP;
}

void CopyExtendedAttributes(int from, int to, const std::string& name) {
  ssize_t size = ::flistxattr(from, nullptr, 0);
  if (size < 0 && errno == ENOTSUP) return;
  std::string names(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size > 0) size = ::flistxattr(from, names.data(), names.size());
  if (size < 0) throw Failure(name, "cannot list its extended attributes", errno);
  std::string value;
  for (std::size_t at = 0; at < static_cast<std::size_t>(size); at += std::strlen(names.c_str() + at) + 1) {
    const char* attribute = names.c_str() + at;
    ssize_t length = ::fgetxattr(from, attribute, nullptr, 0);
    value.assign(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) length = ::fgetxattr(from, attribute, value.data(), value.size());
    if (length < 0) throw Failure(name, std::string("cannot read its extended attribute ") + attribute, errno);
    if (::fsetxattr(to, attribute, value.data(), static_cast<std::size_t>(length), 0) != 0 &&
        !MayBeRefused(attribute, errno))
      throw Failure(name, std::string("cannot copy its extended attribute ") + attribute, errno);
  }
}

}  // namespace

void CopyAttributes(int from, int to, const struct stat& info, const std::string& name) {
  if (::fchown(to, info.st_uid, info.st_gid) != 0 && ::fchown(to, static_cast<uid_t>(-1), info.st_gid) != 0) {
    // Neither: the new file keeps this process's user and group.
  }
  CopyExtendedAttributes(from, to, name);
  // After the owner, which clears the set-user-ID and set-group-ID bits.
  if (::fchmod(to, info.st_mode & 07777) != 0) throw Failure(name, "cannot set the mode of the new file", errno);
}

bool Unchanged(const EditTarget& file) {
  struct stat now {}, named {};
  if (::fstat(file.fd.get(), &now) != 0 || ::stat(file.target.c_str(), &named) != 0) return false;
  const struct stat& was = file.info;
  return now.st_size == was.st_size && now.st_mtim.tv_sec == was.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == was.st_mtim.tv_nsec && named.st_ino == was.st_ino && named.st_dev == was.st_dev;
}

void SyncDirectory(const std::string& dir, const std::string& name) {
  const engine::UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // EINVAL: a file system that has nothing to flush for a directory.
  if (!fd || (::fsync(fd.get()) != 0 && errno != EINVAL))
    throw Failure(name, "cannot flush the directory " + dir, errno);
}

}  // namespace RegexComponent::tool
