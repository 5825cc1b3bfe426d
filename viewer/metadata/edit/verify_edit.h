#pragma once
// Reading an edited image back with the same walkers and the same strict TIFF reader that any
// later read uses, and comparing it with what the edit meant to write.
#include "viewer/metadata/edit/edit_plan.h"
#include "viewer/metadata/edit/metadata_location.h"

namespace metadata {

// The block built for one transplant target.
struct TransplantTiff {
  Bytes bytes;
  std::vector<ExpectedTag> expected;
  bool gpsKept = false;
  std::uint32_t tags = 0;
};

// 0, or 3 with a verification word.
int VerifyEditedImage(const EditSource& src, const EditPlan& plan, const Bytes& image, const char** why);
bool VerifyTransplant(const Bytes& jpeg, const TransplantTiff& built, bool keepGps, const char** why);

bool Ifd1Readable(const std::uint8_t* block, std::uint64_t length, bool littleEndian, const IfdRecord& ifd0);
bool InteropReadable(const std::uint8_t* block, std::uint64_t length, bool littleEndian, const IfdRecord& exif);

}  // namespace metadata
