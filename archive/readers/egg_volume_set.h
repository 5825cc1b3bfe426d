#pragma once
// The logical byte stream of an EGG archive: the file itself, or the volumes of a set
// (base.vol1.egg, base.vol2.egg, ...) joined, each later volume without its own header.
#include <cstdint>
#include <string>
#include <vector>

#include "archive/common/file_reader.h"

namespace VrellZip {

struct EggVolume {
  ReadOnlyFile file;
  std::wstring path;  // as it was opened
  uint64_t logicalStart = 0;  // the data lengths of the volumes before it
  uint64_t headerSkip = 0;    // bytes at the file's start that are not part of the stream
  uint64_t dataLength = 0;    // file size minus header skip
  uint64_t fileSize = 0;
};

class EggVolumeSet {
 public:
  // Opens the set path belongs to (from volume 1, whichever volume path names), else the
  // file alone; false when neither opens.
  bool Open(const std::wstring& path);
  void Close();
  // Reads length bytes at the position and advances it by what was read; true only when
  // every byte came.
  bool Read(void* buffer, uint32_t length, uint32_t& got);

  uint64_t position = 0;
  uint64_t Total() const { return total_; }
  size_t VolumeCount() const { return volumes_.size(); }
  const EggVolume& Volume(size_t i) const { return volumes_[i]; }
  // Whether path names a volume of a set (".volN.egg", N decimal digits, any case).
  static bool IsVolumePath(const std::wstring& path, size_t* volAt = nullptr, size_t* eggAt = nullptr);
  // The bytes at the start of a later volume that repeat the archive's header records.
  static uint64_t HeaderSkip(const uint8_t* head, size_t n);

 private:
  bool Append(ReadOnlyFile&& file, const std::wstring& path, bool later);
  std::vector<EggVolume> volumes_;
  uint64_t total_ = 0;
};

}  // namespace VrellZip
