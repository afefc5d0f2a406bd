/*
 * Installs one handler for four signals that unlinks every registered temporary path and then
 * re-raises the signal with its default action, and ignores SIGXFSZ. The constructor saves the
 * previous actions in previous_, four cleaned signals then SIGXFSZ, and the destructor restores
 * them in that same order. Paths live in fixed static slots, so the handler only reads memory and
 * calls unlink.
 */
#include "SignalCleanup.h"

#include <limits.h>
#include <unistd.h>

#include <cstring>

#include "ToolError.h"

namespace RegexComponent::tool {

namespace {

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr int kIgnoredSignal = SIGXFSZ;

// The handler reads these; they change only while the signals are held.
char gPaths[SignalCleanup::kSlots][PATH_MAX + 1];
volatile sig_atomic_t gUsed[SignalCleanup::kSlots];

extern "C" void RemoveAndReraise(int signal) {
  for (int i = 0; i < SignalCleanup::kSlots; ++i)
    if (gUsed[i]) ::unlink(gPaths[i]);
  // The default action, once this handler returns and unblocks the signal.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

sigset_t CleanedSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kCleanedSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

SignalCleanup::SignalCleanup() {
  struct sigaction action {};
  action.sa_handler = RemoveAndReraise;
  // The cleaned signals are blocked while the handler runs, so a second one cannot interrupt the
  // unlinking.
  action.sa_mask = CleanedSet();
  int i = 0;
  for (int signal : kCleanedSignals) ::sigaction(signal, &action, &previous_[i++]);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(kIgnoredSignal, &ignore, &previous_[i]);
}

SignalCleanup::~SignalCleanup() {
  int i = 0;
  for (int signal : kCleanedSignals) ::sigaction(signal, &previous_[i++], nullptr);
  ::sigaction(kIgnoredSignal, &previous_[i], nullptr);
}

int SignalCleanup::Register(const std::string& path) {
  // The path plus its terminating NUL must fit a PATH_MAX + 1 slot.
  if (path.size() > PATH_MAX) throw ToolError(path + ": " + std::strerror(ENAMETOOLONG));
  for (int i = 0; i < kSlots; ++i) {
    if (gUsed[i]) continue;
    std::memcpy(gPaths[i], path.c_str(), path.size() + 1);
    // The slot is marked used only after the copy completes, so the handler never sees a partly
    // written path.
    gUsed[i] = 1;
    return i;
  }
  throw ToolError("internal error: too many temporary files");
}

// Only the flag is cleared. The old bytes stay until a later Register overwrites them.
void SignalCleanup::Forget(int slot) { gUsed[slot] = 0; }

SignalsHeld::SignalsHeld() {
  const sigset_t set = CleanedSet();
  ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace RegexComponent::tool
