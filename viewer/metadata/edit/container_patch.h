#pragma once
// Keeping the container consistent with a grown or new EXIF block: APP1, chunk and RIFF sizes,
// PNG checksums, the HEIF Exif item's location and the WebP VP8X flags, as plan steps; and the
// builders of new EXIF containers.
#include "viewer/metadata/edit/edit_plan.h"
#include "viewer/metadata/edit/metadata_location.h"

namespace metadata {

int CommitTail(const EditSource& src, EditPlan& plan, Bytes&& tail, const char** why);
int RelocateHeifExif(const EditSource& src, EditPlan& plan, Bytes&& tail, const char** why);
int InsertNewExif(const EditSource& src, EditPlan& plan, const Bytes& tiff, const char** why);
// Recomputes the CRC of the PNG chunks the plan touched (never of the others) in the applied image.
void RepairPngChecksums(const MetadataLocation& loc, const EditPlan& plan, Bytes& image);

Bytes MakeExifApp1(const Bytes& tiff);
Bytes MakeExifPngChunk(const Bytes& tiff);
Bytes MakeExifWebpChunk(const Bytes& tiff);
Bytes MakeVp8xChunk(const MetadataLocation& loc, bool xmpPresent);

}  // namespace metadata
