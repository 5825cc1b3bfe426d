#pragma once
// Setting tags of the three IFDs of a loaded file: the common recipe of the in-place edits
// (rewrite present sub-IFDs, append missing ones, repair the pointers, IFD0 last, commit the
// tail; a file without EXIF gets a new little-endian block), and the in-memory run of an edit
// up to the verified new image.
#include "viewer/metadata/edit/container_patch.h"
#include "viewer/metadata/edit/edit_plan.h"
#include "viewer/metadata/edit/metadata_location.h"

namespace metadata {

struct TagChanges {
  std::vector<TagValue> ifd0, exif, gps;
};

// 3 "xmp-corrupt" when a byte of a located XMP piece is 0x00 or 0xFF (such a packet is never
// edited); 0 otherwise.
int CheckXmpPieces(const EditSource& src, const char** why);

// After the sub-IFDs were written: a moved or new Exif (GPS) IFD at a non-zero offset gets its
// pointer in IFD0, IFD0 is rewritten with its collected changes and, when it moved, the header's
// IFD0 offset is overwritten; then the writer's expected tags go into the plan and its tail to
// CommitTail.
int RepairPointersAndCommit(const EditSource& src, IfdWriter& writer, std::vector<TagValue> ifd0Changes,
                            std::uint32_t exifOffset, std::uint32_t gpsOffset, const char** why);

// Records the changes into the plan (over src's bytes). 0 or a refusal code with its word.
int RecordTagChanges(const EditSource& src, const TagChanges& changes, EditPlan& plan, const char** why);

// Records, applies, repairs PNG checksums and verifies: 0 with the new image, 1 "no-change"
// when nothing would change, or a refusal.
int RunTagEdit(const EditSource& src, const TagChanges& changes, Bytes& image, const char** why);

}  // namespace metadata
