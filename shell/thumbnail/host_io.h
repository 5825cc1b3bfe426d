#pragma once
// The thumbnailer host's files: the input as a stream of callbacks over a read-only
// descriptor (only a regular file is taken), and the output, whose bytes are all known
// before it is touched: a new one is written beside its name and renamed to it, an existing
// one (the consumer's own) is written in place and left empty again when that fails.
#include <cstdint>
#include <string>

#include "shell/include/pellavoshell.h"

namespace vrellshell {

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // False (with errno's text in *why) when the path cannot be opened or is no regular file;
  // a FIFO or device is refused without waiting for a writer.
  bool Open(const std::string& path, std::string* why);
  // Callbacks over this file, valid while it lives.
  PellavoShellStream Stream();

 private:
  static int32_t Read(void* user, void* buffer, uint32_t size, uint32_t* bytesRead);
  static int32_t Stat(void* user, const char** name, uint64_t* size);

  int fd_ = -1;
  std::string path_;
  uint64_t size_ = 0;
};

// Writes `bytes` as the file `target`; false on any failure (a missing folder, a link or
// another non-file at the name among them), leaving no new file and no partial content.
bool WriteOutput(const std::string& target, const std::string& bytes, std::string* why);

// The host's own limits: 2 GiB of address space and 30 s of processor time.
void LimitHostResources();

}  // namespace vrellshell
