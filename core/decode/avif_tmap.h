#pragma once
// AVIF gain maps read from the file's own boxes: the 'tmap' derived item whose first input is
// the primary item carries the ISO 21496-1 parameters, its second input is the gain-map image,
// which is re-wrapped as a minimal one-item AVIF (its av1C, ispe, pixi and colr properties and
// its coded data) so that libavif decodes it like any still.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vrellcore {

struct AvifGainMapItem {
  uint32_t primaryId = 0;
  uint32_t tmapId = 0;
  uint32_t gainId = 0;
  std::vector<uint8_t> metadata;  // the 'tmap' payload after its version byte
  std::vector<uint8_t> gainAvif;  // ftyp, meta and mdat of the gain-map image alone
};

// False when the file has no usable 'tmap' item for its primary image (no meta box, no such
// item, a version other than 0, missing or out-of-bounds data, a gain-map item that is not
// 'av01' or lacks its av1C or ispe property).
bool ReadAvifTmapItem(const uint8_t* data, size_t size, AvifGainMapItem& out);

}  // namespace vrellcore
