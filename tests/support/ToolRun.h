// Runs the regexp tool as a child process for the CLI tests: in a given
// directory, with standard input from a file, output and errors into files
// (so that no pipe fills up), extra environment variables and, optionally,
// a file size limit; a run past the time limit is killed.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace RegexComponent::testing {

struct ToolResult {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ToolRun {
  std::string directory;
  std::string stdinPath = "/dev/null";
  std::string stdoutPath;
  std::string stderrPath;
  std::vector<std::string> environment;  // NAME=VALUE, over this process's
  long fileSizeLimit = -1;               // RLIMIT_FSIZE in bytes, when not negative
  int limitMs = 60000;
};

inline ToolResult RunTool(const ToolRun& run, const std::vector<std::string>& args) {
  std::vector<std::string> argv{RC_REGEXP_TOOL};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  // The run's variables replace this process's of the same name.
  std::vector<std::string> env = run.environment;
  const auto named = [&](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    for (const std::string& given : run.environment)
      if (given.compare(0, name.size(), name) == 0) return true;
    return false;
  };
  for (char** e = environ; *e; ++e)
    if (!named(*e)) env.emplace_back(*e);
  std::vector<char*> envPointers;
  for (std::string& e : env) envPointers.push_back(e.data());
  envPointers.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(run.directory.c_str()) != 0) ::_exit(126);
    const int in = ::open(run.stdinPath.c_str(), O_RDONLY);
    const int out = ::open(run.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(run.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
    if (run.fileSizeLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(run.fileSizeLimit), static_cast<rlim_t>(run.fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(pointers[0], pointers.data(), envPointers.data());
    ::_exit(127);
  }
  ToolResult result;
  if (pid < 0) return result;
  int wstatus = 0;
  for (int waited = 0; ::waitpid(pid, &wstatus, WNOHANG) == 0; ++waited) {
    if (waited == run.limitMs) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      break;
    }
    ::usleep(1000);
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  // Output sent to a device (/dev/full) is not read back.
  if (std::filesystem::is_regular_file(run.stdoutPath)) result.out = ReadFile(run.stdoutPath);
  result.err = ReadFile(run.stderrPath);
  return result;
}

}  // namespace RegexComponent::testing
