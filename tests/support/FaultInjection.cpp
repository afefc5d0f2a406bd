// A library the CLI tests preload into the regexp tool (LD_PRELOAD) to make
// one system call fail, or to raise a signal or change a file at that call,
// so that the tool's handling of each fault runs for real. Set in the
// tool's environment:
//   RC_FAULT_CALL    write, read, fsync, rename or link: the call watched
//   RC_FAULT_SKIP    how many such calls go through first (default 0)
//   RC_FAULT_TOUCH   a file that gets one more byte at that call
//   RC_FAULT_SIGNAL  a signal the process raises at that call
//   RC_FAULT_ERRNO   an errno value that call then fails with; without it
//                    the call is made
// Only the one call after the skipped ones is affected.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> gSeen{0};

long Number(const char* name, long otherwise) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtol(value, nullptr, 10) : otherwise;
}

void Touch(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  using WriteFn = ssize_t (*)(int, const void*, size_t);
  static const auto realWrite = reinterpret_cast<WriteFn>(::dlsym(RTLD_NEXT, "write"));
  realWrite(fd, "!", 1);
  ::close(fd);
}

// Whether the call named `call` fails: -1 to go ahead, else the errno.
int Fault(const char* call) {
  const char* watched = std::getenv("RC_FAULT_CALL");
  if (!watched || std::strcmp(watched, call) != 0) return -1;
  if (gSeen.fetch_add(1) != Number("RC_FAULT_SKIP", 0)) return -1;
  if (const char* path = std::getenv("RC_FAULT_TOUCH")) Touch(path);
  if (const long signal = Number("RC_FAULT_SIGNAL", 0)) ::raise(static_cast<int>(signal));
  return static_cast<int>(Number("RC_FAULT_ERRNO", -1));
}

template <class Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  if (const int error = Fault("write"); error >= 0) return errno = error, -1;
  return next(fd, data, size);
}

ssize_t read(int fd, void* data, size_t size) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
  if (const int error = Fault("read"); error >= 0) return errno = error, -1;
  return next(fd, data, size);
}

int fsync(int fd) {
  static const auto next = Next<int (*)(int)>("fsync");
  if (const int error = Fault("fsync"); error >= 0) return errno = error, -1;
  return next(fd);
}

int rename(const char* from, const char* to) {
  static const auto next = Next<int (*)(const char*, const char*)>("rename");
  if (const int error = Fault("rename"); error >= 0) return errno = error, -1;
  return next(from, to);
}

int link(const char* from, const char* to) {
  static const auto next = Next<int (*)(const char*, const char*)>("link");
  if (const int error = Fault("link"); error >= 0) return errno = error, -1;
  return next(from, to);
}

}  // extern "C"
