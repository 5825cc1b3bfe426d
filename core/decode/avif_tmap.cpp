#include "core/decode/avif_tmap.h"

#include <cstring>

namespace vrellcore {

namespace {

constexpr size_t kMaxTmapBytes = 65536;
constexpr size_t kMaxGainBytes = 268435456;
constexpr size_t kMaxPropertyBytes = 65536;
constexpr int kMaxCandidates = 16;

struct Span {
  size_t begin = 0;  // payload
  size_t end = 0;
  char type[4] = {};
  bool Is(const char* t) const { return std::memcmp(type, t, 4) == 0; }
};

// Bounds-checked big-endian reads over [pos, end).
struct Cursor {
  const uint8_t* d;
  size_t pos, end;
  bool ok = true;
  Cursor(const uint8_t* data, size_t b, size_t e) : d(data), pos(b), end(e) {}
  bool Need(uint64_t n) {
    if (ok && (pos > end || end - pos < n)) ok = false;
    return ok;
  }
  uint64_t Read(unsigned bytes) {
    if (!Need(bytes)) return 0;
    uint64_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v = (v << 8) | d[pos + i];
    pos += bytes;
    return v;
  }
  void Skip(uint64_t n) {
    if (Need(n)) pos += static_cast<size_t>(n);
  }
};

// The next box of [pos, end): 32-bit, 64-bit and to-the-end sizes.
bool NextBox(const uint8_t* d, size_t& pos, size_t end, Span& out) {
  if (pos > end || end - pos < 8) return false;
  uint64_t size = (uint64_t(d[pos]) << 24) | (uint64_t(d[pos + 1]) << 16) | (uint64_t(d[pos + 2]) << 8) | d[pos + 3];
  size_t header = 8;
  if (size == 1) {
    if (end - pos < 16) return false;
    size = 0;
    for (int i = 8; i < 16; ++i) size = (size << 8) | d[pos + i];
    header = 16;
  } else if (size == 0) {
    size = end - pos;
  }
  if (size < header || size > end - pos) return false;
  std::memcpy(out.type, d + pos + 4, 4);
  out.begin = pos + header;
  out.end = pos + static_cast<size_t>(size);
  pos = out.end;
  return true;
}

bool FindChild(const uint8_t* d, size_t begin, size_t end, const char* type, Span& out) {
  size_t pos = begin;
  Span b;
  while (NextBox(d, pos, end, b))
    if (b.Is(type)) {
      out = b;
      return true;
    }
  return false;
}

struct Meta {
  const uint8_t* d = nullptr;
  size_t size = 0;
  Span iinf, iref, iloc, ipco, ipma, idat;
  bool haveIinf = false, haveIref = false, haveIloc = false, haveIpco = false, haveIpma = false, haveIdat = false;
  uint32_t primary = 0;
};

// The item type of an item, from its 'infe' entry (versions 2 and 3 carry the type).
bool ItemType(const Meta& m, uint32_t id, char type[4]) {
  Cursor c(m.d, m.iinf.begin, m.iinf.end);
  const unsigned version = unsigned(c.Read(1));
  c.Skip(3);
  c.Skip(version == 0 ? 2 : 4);
  if (!c.ok) return false;
  size_t pos = c.pos;
  Span e;
  while (NextBox(m.d, pos, m.iinf.end, e)) {
    if (!e.Is("infe")) continue;
    Cursor f(m.d, e.begin, e.end);
    const unsigned v = unsigned(f.Read(1));
    f.Skip(3);
    if (v < 2) continue;
    const uint32_t itemId = uint32_t(f.Read(v == 2 ? 2 : 4));
    f.Skip(2);
    if (!f.Need(4)) continue;
    if (itemId == id) {
      std::memcpy(type, m.d + f.pos, 4);
      return true;
    }
  }
  return false;
}

// The bytes of an item through 'iloc': file offsets or the 'idat' box, extents concatenated,
// at most maxBytes and never more than the file holds.
bool ItemData(const Meta& m, uint32_t id, size_t maxBytes, std::vector<uint8_t>& out) {
  Cursor c(m.d, m.iloc.begin, m.iloc.end);
  const unsigned version = unsigned(c.Read(1));
  c.Skip(3);
  if (version > 2) return false;
  const unsigned sizes = unsigned(c.Read(1)), more = unsigned(c.Read(1));
  const unsigned offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = more >> 4;
  const unsigned indexSize = version >= 1 ? (more & 15) : 0;
  for (unsigned s : {offsetSize, lengthSize, baseSize, indexSize})
    if (s != 0 && s != 4 && s != 8) return false;
  const uint64_t count = c.Read(version < 2 ? 2 : 4);
  for (uint64_t i = 0; i < count && c.ok; ++i) {
    const uint32_t itemId = uint32_t(c.Read(version < 2 ? 2 : 4));
    unsigned method = 0;
    if (version >= 1) method = unsigned(c.Read(2)) & 15;
    const unsigned dataRef = unsigned(c.Read(2));
    const uint64_t base = c.Read(baseSize);
    const uint64_t extents = c.Read(2);
    const uint64_t extentBytes = uint64_t(indexSize) + offsetSize + lengthSize;
    if (!c.ok) return false;
    if (itemId != id) {
      c.Skip(extents * extentBytes);
      continue;
    }
    if (dataRef != 0 || method > 1 || extents == 0) return false;
    if (method == 1 && !m.haveIdat) return false;
    const size_t srcBegin = method == 1 ? m.idat.begin : 0;
    const size_t srcSize = method == 1 ? m.idat.end - m.idat.begin : m.size;
    const size_t limit = maxBytes < m.size ? maxBytes : m.size;
    out.clear();
    for (uint64_t e = 0; e < extents; ++e) {
      c.Skip(indexSize);
      const uint64_t offset = c.Read(offsetSize);
      uint64_t length = c.Read(lengthSize);
      if (!c.ok) return false;
      const uint64_t at = base + offset;
      if (at < base || at > srcSize) return false;
      if (length == 0) {
        if (extents != 1) return false;
        length = srcSize - at;  // the whole source from the offset on
      }
      if (length > srcSize - at || length > limit - out.size()) return false;
      out.insert(out.end(), m.d + srcBegin + at, m.d + srcBegin + at + length);
    }
    return !out.empty();
  }
  return false;
}

// The property indices (1-based) of an item's first 'ipma' entry.
bool ItemProperties(const Meta& m, uint32_t id, std::vector<uint32_t>& out) {
  Cursor c(m.d, m.ipma.begin, m.ipma.end);
  const unsigned version = unsigned(c.Read(1));
  const uint32_t flags = uint32_t(c.Read(3));
  const uint64_t entries = c.Read(4);
  const unsigned indexBytes = (flags & 1) ? 2 : 1;
  for (uint64_t i = 0; i < entries && c.ok; ++i) {
    const uint32_t itemId = uint32_t(c.Read(version < 1 ? 2 : 4));
    const unsigned n = unsigned(c.Read(1));
    if (!c.ok) return false;
    if (itemId != id) {
      c.Skip(uint64_t(n) * indexBytes);
      continue;
    }
    for (unsigned k = 0; k < n && c.ok; ++k) {
      const uint32_t v = uint32_t(c.Read(indexBytes));
      out.push_back(indexBytes == 2 ? (v & 0x7FFF) : (v & 0x7F));
    }
    return c.ok;
  }
  return false;
}

bool PropertyAt(const Meta& m, uint32_t index, Span& out) {
  if (index == 0) return false;
  size_t pos = m.ipco.begin;
  for (uint32_t i = 1; NextBox(m.d, pos, m.ipco.end, out); ++i)
    if (i == index) return true;
  return false;
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
void BoxHeader(std::vector<uint8_t>& b, size_t payload, const char* type) {
  Put32(b, uint32_t(payload + 8));
  b.insert(b.end(), type, type + 4);
}
void AppendBox(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& payload) {
  BoxHeader(out, payload.size(), type);
  out.insert(out.end(), payload.begin(), payload.end());
}
void AppendFullBox(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& payload,
                   uint8_t version = 0) {
  BoxHeader(out, payload.size() + 4, type);
  Put32(out, uint32_t(version) << 24);
  out.insert(out.end(), payload.begin(), payload.end());
}

// One av01 item (id 1) with the given property boxes (the first, av1C, marked essential) and
// its coded data in the mdat.
void WriteMinimalAvif(const std::vector<std::vector<uint8_t>>& props, const std::vector<uint8_t>& coded,
                      std::vector<uint8_t>& out) {
  std::vector<uint8_t> ftyp = {'a', 'v', 'i', 'f', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'a', 'v', 'i', 'f', 'm', 'i', 'a', 'f'};
  std::vector<uint8_t> hdlr = {0, 0, 0, 0, 'p', 'i', 'c', 't', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> pitm = {0, 1};
  std::vector<uint8_t> infe = {0, 1, 0, 0, 'a', 'v', '0', '1', 0};
  std::vector<uint8_t> iinf = {0, 1};
  AppendFullBox(iinf, "infe", infe, 2);
  std::vector<uint8_t> ipco, ipma = {0, 0, 0, 1, 0, 1, uint8_t(props.size())};
  for (size_t i = 0; i < props.size(); ++i) {
    ipco.insert(ipco.end(), props[i].begin(), props[i].end());
    ipma.push_back(uint8_t((i == 0 ? 0x80 : 0) | (i + 1)));
  }
  std::vector<uint8_t> iprp;
  AppendBox(iprp, "ipco", ipco);
  AppendFullBox(iprp, "ipma", ipma);
  std::vector<uint8_t> iloc = {0x44, 0x00, 0, 1, 0, 1, 0, 0, 0, 1};
  const size_t ilocOffsetAt = iloc.size();
  Put32(iloc, 0);
  Put32(iloc, uint32_t(coded.size()));
  std::vector<uint8_t> meta;
  AppendFullBox(meta, "hdlr", hdlr);
  AppendFullBox(meta, "pitm", pitm);
  AppendFullBox(meta, "iinf", iinf);
  AppendBox(meta, "iprp", iprp);
  const size_t ilocAt = meta.size() + 12;  // box header and version/flags
  AppendFullBox(meta, "iloc", iloc);
  out.clear();
  AppendBox(out, "ftyp", ftyp);
  const size_t metaAt = out.size() + 12;
  AppendFullBox(out, "meta", meta);
  const uint32_t dataAt = uint32_t(out.size() + 8);
  const size_t patch = metaAt + ilocAt + ilocOffsetAt;
  out[patch] = uint8_t(dataAt >> 24);
  out[patch + 1] = uint8_t(dataAt >> 16);
  out[patch + 2] = uint8_t(dataAt >> 8);
  out[patch + 3] = uint8_t(dataAt);
  AppendBox(out, "mdat", coded);
}

bool ReadTmapItem(const uint8_t* data, size_t size, AvifGainMapItem& out) {
  if (!data || size < 16) return false;
  Span metaBox;
  if (!FindChild(data, 0, size, "meta", metaBox) || metaBox.end - metaBox.begin < 4) return false;
  Meta m;
  m.d = data;
  m.size = size;
  bool havePitm = false;
  {
    size_t pos = metaBox.begin + 4;
    Span b;
    while (NextBox(data, pos, metaBox.end, b)) {
      if (b.Is("pitm") && !havePitm) {
        Cursor c(data, b.begin, b.end);
        const unsigned v = unsigned(c.Read(1));
        c.Skip(3);
        m.primary = uint32_t(c.Read(v == 0 ? 2 : 4));
        havePitm = c.ok;
      } else if (b.Is("iinf") && !m.haveIinf) {
        m.iinf = b;
        m.haveIinf = true;
      } else if (b.Is("iref") && !m.haveIref) {
        m.iref = b;
        m.haveIref = true;
      } else if (b.Is("iloc") && !m.haveIloc) {
        m.iloc = b;
        m.haveIloc = true;
      } else if (b.Is("idat") && !m.haveIdat) {
        m.idat = b;
        m.haveIdat = true;
      } else if (b.Is("iprp") && !m.haveIpco) {
        m.haveIpco = FindChild(data, b.begin, b.end, "ipco", m.ipco);
        m.haveIpma = FindChild(data, b.begin, b.end, "ipma", m.ipma);
      }
    }
  }
  if (!havePitm || !m.haveIinf || !m.haveIref || !m.haveIloc || !m.haveIpco || !m.haveIpma) return false;

  // A 'dimg' reference from a 'tmap' item to [primary, gain map].
  Cursor r(data, m.iref.begin, m.iref.end);
  const unsigned refVersion = unsigned(r.Read(1));
  r.Skip(3);
  if (!r.ok) return false;
  const unsigned idBytes = refVersion == 0 ? 2 : 4;
  size_t pos = r.pos;
  Span ref;
  int candidates = 0;
  while (candidates < kMaxCandidates && NextBox(data, pos, m.iref.end, ref)) {
    if (!ref.Is("dimg")) continue;
    Cursor c(data, ref.begin, ref.end);
    const uint32_t from = uint32_t(c.Read(idBytes));
    const unsigned n = unsigned(c.Read(2));
    if (!c.ok || n != 2) continue;
    const uint32_t first = uint32_t(c.Read(idBytes));
    const uint32_t second = uint32_t(c.Read(idBytes));
    if (!c.ok || first != m.primary) continue;
    ++candidates;
    char t[4];
    if (!ItemType(m, from, t) || std::memcmp(t, "tmap", 4) != 0) continue;
    if (!ItemType(m, second, t) || std::memcmp(t, "av01", 4) != 0) continue;
    out.primaryId = m.primary;
    out.tmapId = from;
    out.gainId = second;
    break;
  }
  if (out.tmapId == 0) return false;

  std::vector<uint8_t> tmap;
  if (!ItemData(m, out.tmapId, kMaxTmapBytes, tmap) || tmap.size() < 2 || tmap[0] != 0) return false;
  out.metadata.assign(tmap.begin() + 1, tmap.end());

  std::vector<uint32_t> indices;
  if (!ItemProperties(m, out.gainId, indices)) return false;
  std::vector<std::vector<uint8_t>> props(4);  // av1C, ispe, pixi, colr
  static const char* const kKept[4] = {"av1C", "ispe", "pixi", "colr"};
  for (uint32_t index : indices) {
    Span p;
    if (!PropertyAt(m, index, p) || p.end - p.begin > kMaxPropertyBytes) continue;
    for (int k = 0; k < 4; ++k)
      if (p.Is(kKept[k]) && props[k].empty()) {
        BoxHeader(props[k], p.end - p.begin, kKept[k]);
        props[k].insert(props[k].end(), data + p.begin, data + p.end);
      }
  }
  if (props[0].empty() || props[1].empty()) return false;
  std::vector<std::vector<uint8_t>> kept;
  for (auto& p : props)
    if (!p.empty()) kept.push_back(std::move(p));
  std::vector<uint8_t> coded;
  if (!ItemData(m, out.gainId, kMaxGainBytes, coded)) return false;
  WriteMinimalAvif(kept, coded, out.gainAvif);
  return true;
}

}  // namespace

bool ReadAvifTmapItem(const uint8_t* data, size_t size, AvifGainMapItem& out) {
  out = AvifGainMapItem{};
  try {
    if (ReadTmapItem(data, size, out)) return true;
  } catch (...) {
  }
  out = AvifGainMapItem{};
  return false;
}

}  // namespace vrellcore
