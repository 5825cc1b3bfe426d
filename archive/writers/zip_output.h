#pragma once
// The ZIP writer's output: one file, or split volumes base.z01, base.z02, … whose
// last one takes the archive's own name. Every volume is written under a fresh
// temporary name beside its target (O_EXCL) and renamed into place only when the
// archive is complete, so a failed or cancelled build leaves an archive that was
// there as it was and removes only what it made.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/vip/vip_output.h"

namespace VrellZip {

struct ZipRun;

class ZipVolumeWriter {
 public:
  ZipVolumeWriter(const std::wstring& outputPath, uint64_t volumeSize);

  // The path before the extension of the output's file name (a '.' in a folder name
  // does not count), and the name of volume index (.z01 for 0).
  static std::wstring BasePath(const std::wstring& outputPath);
  std::wstring VolumeName(uint32_t index) const;

  bool OpenVolume(uint32_t index);
  // Split: fills volumes exactly to the volume size, opening the next one as needed.
  bool Write(const void* data, size_t length);
  // Starts the next volume when fewer than `bytes` are left in this one (split only).
  bool EnsureRoom(uint64_t bytes);
  bool Split() const { return split_; }
  uint32_t VolumeIndex() const { return volumeIndex_; }
  uint64_t VolumeBytes() const { return volumeBytes_; }
  uint64_t TotalBytes() const { return totalBytes_; }
  // Renames every volume into place (the last one to the output path).
  bool Commit();
  // Removes every temporary this build made.
  void Discard();
  int LastError() const { return error_; }

 private:
  bool WriteRaw(const void* data, size_t length);
  bool Flush();

  static constexpr size_t kBufferSize = 256u << 10;
  std::vector<uint8_t> pending_;

  std::wstring outputPath_, basePath_;
  uint64_t volumeSize_;
  bool split_;
  std::vector<std::unique_ptr<VipVolumeFile>> volumes_;
  uint32_t volumeIndex_ = 0;
  uint64_t volumeBytes_ = 0, totalBytes_ = 0;
  int error_ = 0;
};

// The writer thread of a run: entries in the order workers finish them, then the
// central directory (in entry order) and the end records.
void ZipOutputThread(ZipRun& run);

}  // namespace VrellZip
