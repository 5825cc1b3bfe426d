#pragma once
// The container writer's volumes: each written under a fresh temporary name beside
// its target (O_CREAT|O_EXCL|O_NOFOLLOW) and closed when full, and all of them renamed
// into place only once the archive is complete, so a failed build never replaces a
// volume of an archive that was there and a link planted at a target is replaced, not
// written through.
#include <cstddef>
#include <cstdint>
#include <string>

namespace VrellZip {

class VipVolumeFile {
 public:
  VipVolumeFile() = default;
  ~VipVolumeFile();  // removes the temporary file unless committed
  VipVolumeFile(const VipVolumeFile&) = delete;
  VipVolumeFile& operator=(const VipVolumeFile&) = delete;

  // Creates the temporary file for target (an OS-form path); false with errno.
  bool Create(const std::wstring& target);
  // Writes everything, looping over short writes.
  bool Write(const void* data, size_t size);
  // Closes the descriptor (the temporary file stays until Commit or Abandon).
  bool Close();
  // Renames the temporary file over the target (or over another name).
  bool Commit();
  bool CommitAs(const std::wstring& target);
  // Removes the temporary file.
  void Abandon();
  int Descriptor() const { return fd_; }
  const std::wstring& Target() const { return target_; }

 private:
  int fd_ = -1;
  std::string temp_;
  std::wstring target_;
  bool committed_ = false;
};

// The whole content into target through a staged file, with its modification
// time from a FILETIME (0 leaves it). False when the target is a symbolic
// link (ELOOP) or anything fails, with the failed call's errno in *error.
bool WriteWholeFile(const std::wstring& target, const uint8_t* data, size_t size, uint64_t modified, int* error);

}  // namespace VrellZip
