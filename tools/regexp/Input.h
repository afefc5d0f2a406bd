// Reading the subject text of a command.
#pragma once

#include <cstddef>
#include <string>

namespace RegexComponent::tool {

// The whole content of `path`, or of standard input when `path` is "-".
// Throws ToolError naming the file when it cannot be read.
std::string ReadInput(const std::string& path);

// Reads `fd` until end of file into one string, NUL bytes included;
// `expected` is the size when known (0 otherwise). Throws ToolError naming
// `path` on a read error.
std::string ReadAll(int fd, const std::string& path, std::size_t expected);

// An input open for reading: standard input for "-" (left open), else the
// file `path`, closed with this object. Throws ToolError naming the file
// when it cannot be opened or is a directory.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  int Fd() const { return fd_; }
  // The size of a regular file when opened; 0 for anything else.
  std::size_t Size() const { return size_; }

 private:
  int fd_ = 0;
  bool owned_ = false;
  std::size_t size_ = 0;
};

// The component's subject ends at the first NUL byte; says so on stderr
// when `text` has one, since the rest of `name` is then not searched.
void WarnIfTruncated(const std::string& text, const std::string& name);

// The name used for an input in messages and in grep's prefixes.
std::string DisplayName(const std::string& path);

}  // namespace RegexComponent::tool
