#pragma once
// The thumbnail provider object: initialised once with the whole content of a stream, then
// asked any number of times for a thumbnail, which it decodes afresh from the kept bytes.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/include/pellavoshell.h"
#include "shell/thumbnail/stream_bytes.h"

namespace vrellshell {

class ThumbnailProvider {
 public:
  ThumbnailProvider();
  ~ThumbnailProvider();
  ThumbnailProvider(const ThumbnailProvider&) = delete;
  ThumbnailProvider& operator=(const ThumbnailProvider&) = delete;

  uint32_t AddRef();
  uint32_t Release();
  int32_t Initialize(const PellavoShellStream* stream);
  int32_t GetThumbnail(uint32_t side, PellavoShellBitmap** bitmap, int32_t* alphaType);

 private:
  std::atomic<uint32_t> refCount_{1};
  std::vector<uint8_t, StreamAllocator<uint8_t>> data_;
  std::wstring extension_;
  std::string archivePath_;  // an archive read from its file: data_ holds only its head
  std::string psdPath_;      // a PSD read from its file, likewise
  bool initialised_ = false;
};

// The live providers and the balance of server locks.
std::atomic<int32_t>& ObjectCount();
std::atomic<int32_t>& LockCount();

}  // namespace vrellshell
