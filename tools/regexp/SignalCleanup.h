// Temporary files removed when a signal ends the process: while files are
// rewritten in place, SIGINT, SIGTERM, SIGHUP and SIGPIPE first remove the
// temporary files registered here and then end the process as they would
// have (so the exit status names the signal). SIGXFSZ is ignored meanwhile,
// so that a write past the file size limit fails with EFBIG and is reported
// like any other write error.
#pragma once

#include <csignal>
#include <string>

namespace RegexComponent::tool {

class SignalCleanup {
 public:
  // How many temporary files may be registered at once (the new file and a
  // backup on its way).
  static constexpr int kSlots = 2;

  SignalCleanup();
  ~SignalCleanup();
  SignalCleanup(const SignalCleanup&) = delete;
  SignalCleanup& operator=(const SignalCleanup&) = delete;

  // Registers `path` for removal; returns its slot. Call with the signals
  // held (SignalsHeld), together with the call that creates the file, so
  // that no signal falls between the two.
  int Register(const std::string& path);
  // Forgets the slot's path, leaving the file alone.
  void Forget(int slot);

 private:
  struct sigaction previous_[5] = {};
};

// Holds back the signals SignalCleanup handles for its lifetime: a
// temporary file is created and registered, or renamed and forgotten, as
// one step.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace RegexComponent::tool
