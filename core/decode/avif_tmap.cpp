/*
 * Finds the gain map that belongs to an AVIF's primary image and repackages it for separate
 * decoding. The walk goes from the item references to a matching 'tmap' item, then to its payload,
 * and last to the properties and coded data of the gain image. Each stage needs the ids found by
 * the one before, and a missing mandatory piece ends the read with false.
 */
#include "core/decode/avif_tmap.h"

#include <cstring>

#include "core/decode/isobmff_items.h"

namespace vrellcore {

namespace {

constexpr size_t kMaxTmapBytes = 65536;
constexpr size_t kMaxGainBytes = 268435456;
constexpr size_t kMaxPropertyBytes = 65536;
constexpr int kMaxCandidates = 16;

bool ReadTmapItem(const uint8_t* data, size_t size, AvifGainMapItem& out) {
  BmffMeta m;
  if (!ReadBmffMeta(data, size, m)) return false;
  if (!m.havePitm || !m.haveIinf || !m.haveIref || !m.haveIloc || !m.haveIpco || !m.haveIpma) return false;

  // A 'dimg' reference from a 'tmap' item to [primary, gain map].
  BmffCursor r(data, m.iref.begin, m.iref.end);
  // The iref version sets the width of the item ids, 2 bytes for version 0 and 4 otherwise; the
  // three bytes skipped are the box flags.
  const unsigned refVersion = unsigned(r.Read(1));
  r.Skip(3);
  if (!r.ok) return false;
  const unsigned idBytes = refVersion == 0 ? 2 : 4;
  size_t pos = r.pos;
  BmffBox ref;
  int candidates = 0;
  while (candidates < kMaxCandidates && NextBmffBox(data, pos, m.iref.end, ref)) {
    if (!ref.Is("dimg")) continue;
    BmffCursor c(data, ref.begin, ref.end);
    const uint32_t from = uint32_t(c.Read(idBytes));
    const unsigned n = unsigned(c.Read(2));
    if (!c.ok || n != 2) continue;
    const uint32_t first = uint32_t(c.Read(idBytes));
    const uint32_t second = uint32_t(c.Read(idBytes));
    if (!c.ok || first != m.primary) continue;
    // Only references that start with the primary item count towards the limit, so unrelated
    // 'dimg' entries such as grids don't use it up.
    ++candidates;
    char t[4];
    if (!BmffItemType(m, from, t) || std::memcmp(t, "tmap", 4) != 0) continue;
    if (!BmffItemType(m, second, t) || std::memcmp(t, "av01", 4) != 0) continue;
    out.primaryId = m.primary;
    out.tmapId = from;
    out.gainId = second;
    break;
  }
  // Still zero when the loop ended without a match, as the ids are set only together.
  if (out.tmapId == 0) return false;

  std::vector<uint8_t> tmap;
  if (!BmffItemData(m, out.tmapId, kMaxTmapBytes, tmap) || tmap.size() < 2 || tmap[0] != 0) return false;
  out.metadata.assign(tmap.begin() + 1, tmap.end());

  std::vector<uint32_t> indices;
  if (!BmffItemProperties(m, out.gainId, indices)) return false;
  std::vector<std::vector<uint8_t>> props(4);  // av1C, ispe, pixi, colr
  static const char* const kKept[4] = {"av1C", "ispe", "pixi", "colr"};
  for (uint32_t index : indices) {
    BmffBox p;
    if (!BmffPropertyAt(m, index, p) || p.end - p.begin > kMaxPropertyBytes) continue;
    for (int k = 0; k < 4; ++k)
      if (p.Is(kKept[k]) && props[k].empty()) props[k] = BmffBoxBytes(m, p);
  }
  if (props[0].empty() || props[1].empty()) return false;
  std::vector<std::vector<uint8_t>> kept;
  for (auto& p : props)
    if (!p.empty()) kept.push_back(std::move(p));
  std::vector<uint8_t> coded;
  if (!BmffItemData(m, out.gainId, kMaxGainBytes, coded)) return false;
  WriteOneItemFile("avif", "av01", kept, coded, out.gainAvif);
  return true;
}

}  // namespace

bool ReadAvifTmapItem(const uint8_t* data, size_t size, AvifGainMapItem& out) {
  return ReadBmffRecord(out, [&](AvifGainMapItem& item) { return ReadTmapItem(data, size, item); });
}

}  // namespace vrellcore
