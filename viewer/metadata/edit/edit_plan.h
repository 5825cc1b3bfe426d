#pragma once
// An edit as overwrites and insertions against the unchanged loaded bytes, the one-pass
// application of that list, and the writer that sets tags in an existing EXIF block through
// it: nothing of the block moves; a same-size value is overwritten where it stands, the rest
// goes behind the block's end (the tail) and is reached through changed offsets.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "viewer/metadata/edit/tiff_structure.h"

namespace metadata {

struct PlanEdit {
  std::uint64_t position = 0;
  Bytes bytes;
};

struct EditPlan {
  const std::uint8_t* fileData = nullptr;
  std::size_t fileSize = 0;
  std::vector<PlanEdit> overwrites;
  std::vector<PlanEdit> insertions;
  std::vector<ExpectedTag> expected;
  bool gpsRemoved = false;

  EditPlan() = default;
  EditPlan(const std::uint8_t* data, std::size_t size) : fileData(data), fileSize(size) {}

  // Ignored when empty, or when the file already holds exactly these bytes there.
  void AddOverwrite(std::uint64_t position, Bytes bytes);
  void AddInsertion(std::uint64_t position, Bytes bytes);
  bool IsEmpty() const { return overwrites.empty() && insertions.empty(); }
};

// The new file image: insertions in position order (equal positions keep their recorded
// order), then the overwrites in recorded order, each shifted by the insertions at or before
// its position. An overwrite that would reach past the new image refuses the whole plan:
// code 3, "plan-range", and `image` is left empty; it is never truncated.
int ApplyPlan(const EditPlan& plan, Bytes& image, const char** why);

class IfdWriter {
 public:
  IfdWriter(const TiffStructure& tiff, const std::uint8_t* block, std::uint64_t blockOffset, EditPlan& plan);

  // Sets the tags in an existing IFD; newOffset is 0 when it stayed in place, else the offset
  // of the rebuilt table in the tail. False only when the rebuilt table would exceed 512 entries.
  bool RewriteIfd(const IfdRecord& ifd, std::uint32_t ifdKind, const std::vector<TagValue>& changes,
                  std::uint32_t& newOffset);
  // A new IFD in the tail; its offset.
  std::uint32_t AppendIfd(std::uint32_t ifdKind, const std::vector<TagValue>& entries);
  // The 12 entry bytes; a value longer than 4 bytes goes into the tail.
  Bytes EncodeEntry(const TagValue& value);

  // An out-of-line value that may be overwritten where it stands: valid, and not covering any
  // byte of an IFD table of the block (IFD0, Exif, GPS, IFD1, Interop), which a crafted or
  // damaged file could make it do.
  bool WritableInPlace(const IfdEntry& entry) const;

  const TiffStructure& tiff;
  const std::uint8_t* block;
  std::uint64_t blockOffset;
  EditPlan& plan;
  Bytes tail;
  std::vector<ExpectedTag> expected;

 private:
  void PadTail();
  std::uint32_t TailOffset() const { return static_cast<std::uint32_t>(tiff.length + tail.size()); }
  struct Range {
    std::uint64_t begin, end;
  };
  std::vector<Range> tables_;
};

}  // namespace metadata
