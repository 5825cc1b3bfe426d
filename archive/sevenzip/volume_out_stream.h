#pragma once
// The output stream 7-Zip's library writes an archive into: one file, or volumes of a
// fixed size (NAME.001, NAME.002, ...) seen as one seekable stream, so that a handler
// that goes back to its start header writes across volume ends. Every volume is written
// under a fresh name beside its target (O_CREAT|O_EXCL|O_NOFOLLOW) and only Commit
// renames them into place; a stream released uncommitted removes them, so a failed or
// stopped build leaves whatever was at the targets as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "archive/include/sevenzip_abi.h"
#include "archive/sevenzip/com_object.h"

namespace SevenZipDirect {

class COutVolumeStream final : public ComObject<COutVolumeStream, sevenzip::IOutStream> {
 public:
  // target is the archive's path; volumeSize 0 writes target itself, otherwise
  // target + ".001", ".002", ... of volumeSize bytes each (the last may be shorter).
  COutVolumeStream(const std::wstring& target, uint64_t volumeSize);

  sevenzip::HRes QueryInterface(const sevenzip::Guid& iid, void** out) override;
  sevenzip::HRes Write(const void* data, uint32_t size, uint32_t* processed) override;
  sevenzip::HRes Seek(int64_t offset, uint32_t origin, uint64_t* newPosition) override;
  sevenzip::HRes SetSize(uint64_t newSize) override;

  // Renames every volume over its target; false (errno in Error) when one fails.
  bool Commit();
  // Removes every volume written so far.
  void Abandon();

  // The staged file of the first volume (OS form), readable while uncommitted.
  const std::string& StagedPath() const;
  uint64_t Length() const { return length_; }
  int Error() const { return error_; }
  // The target names of the volumes written, in order.
  std::vector<std::wstring> Targets() const;

 private:
  struct Volume {
    int fd = -1;
    std::string staged;
    std::wstring target;
  };
  friend ComObject;
  ~COutVolumeStream();
  std::wstring TargetOf(size_t index) const;
  // The volume at index, staged when first needed; null on failure.
  Volume* VolumeAt(size_t index);

  std::wstring target_;
  uint64_t volumeSize_;
  std::vector<Volume> volumes_;
  uint64_t position_ = 0;
  uint64_t length_ = 0;
  int error_ = 0;
  bool committed_ = false;
};

}  // namespace SevenZipDirect
