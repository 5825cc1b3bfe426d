/*
 * Reads the item structure of an ISO box file and writes a small file around one item. NextBmffBox
 * is the base of every walk: it validates one box and moves the position past it. ReadBmffMeta
 * records where the boxes inside 'meta' lie, and the item functions then parse those ranges on
 * demand with BmffCursor, whose ok flag turns false at the first read past the end and stays so.
 * BmffMeta holds offsets and a borrowed pointer, so the file bytes must outlive it.
 * WriteOneItemFile works the other way, building boxes from the inside out and patching the data
 * offset last.
 */
#include "core/decode/isobmff_items.h"

namespace vrellcore {

// On success pos moves to the end of the box; on failure pos and out stay unchanged. A box of size
// 24 at 100 has its type at 104 and its payload in [108, 124), and pos becomes 124.
bool NextBmffBox(const uint8_t* d, size_t& pos, size_t end, BmffBox& out) {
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
  // A size below the header is refused, so each success advances pos by at least 8 and the
  // callers' loops end. Comparing with end - pos instead of adding to pos avoids overflow with a
  // huge 64-bit size.
  if (size < header || size > end - pos) return false;
  std::memcpy(out.type, d + pos + 4, 4);
  out.begin = pos + header;
  out.end = pos + static_cast<size_t>(size);
  pos = out.end;
  return true;
}

// Looks at direct children only. A malformed box ends the search, and out is written only on a
// match.
bool FindBmffChild(const uint8_t* d, size_t begin, size_t end, const char* type, BmffBox& out) {
  size_t pos = begin;
  BmffBox b;
  while (NextBmffBox(d, pos, end, b))
    if (b.Is(type)) {
      out = b;
      return true;
    }
  return false;
}

// Walks the entries up to the end of 'iinf' and skips over the stored count, so a wrong count does
// no harm. If the box was absent, its range is empty and the first read fails.
bool BmffItemType(const BmffMeta& m, uint32_t id, char type[4]) {
  BmffCursor c(m.d, m.iinf.begin, m.iinf.end);
  const unsigned version = unsigned(c.Read(1));
  c.Skip(3);
  c.Skip(version == 0 ? 2 : 4);
  if (!c.ok) return false;
  size_t pos = c.pos;
  BmffBox e;
  while (NextBmffBox(m.d, pos, m.iinf.end, e)) {
    if (!e.Is("infe")) continue;
    BmffCursor f(m.d, e.begin, e.end);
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

bool BmffItemData(const BmffMeta& m, uint32_t id, size_t maxBytes, std::vector<uint8_t>& out) {
  BmffCursor c(m.d, m.iloc.begin, m.iloc.end);
  const unsigned version = unsigned(c.Read(1));
  c.Skip(3);
  if (version > 2) return false;
  const unsigned sizes = unsigned(c.Read(1)), more = unsigned(c.Read(1));
  // Each nibble is the byte width of a field: 0x44 means 4-byte offsets and 4-byte lengths. Width
  // 0 means the field is absent, and Read(0) then yields 0.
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
      // Entries of other items have to be stepped over exactly, or the next id would be read from
      // the wrong place: 2 extents with 4-byte offsets and lengths take 16 bytes.
      c.Skip(extents * extentBytes);
      continue;
    }
    // Only data in this file is accepted: method 0 counts offsets from the start of the file,
    // method 1 from the 'idat' payload.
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
      // at < base detects wrap-around of the 64-bit sum. With at no greater than srcSize, the
      // subtractions below cannot go under zero.
      if (at < base || at > srcSize) return false;
      if (length == 0) {
        if (extents != 1) return false;
        length = srcSize - at;  // the whole source from the offset on
      }
      // out never exceeds limit, so overlapping extents cannot grow it past the file size. A
      // failure here can leave the earlier extents in out.
      if (length > srcSize - at || length > limit - out.size()) return false;
      out.insert(out.end(), m.d + srcBegin + at, m.d + srcBegin + at + length);
    }
    return !out.empty();
  }
  return false;
}

// Appends to out without clearing it, in the order stored, and may leave a partial list when it
// fails.
bool BmffItemProperties(const BmffMeta& m, uint32_t id, std::vector<uint32_t>& out) {
  BmffCursor c(m.d, m.ipma.begin, m.ipma.end);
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
      // The top bit is a flag and not part of the index: 0x81 gives 1, and 0x8003 in the two-byte
      // form gives 3.
      out.push_back(indexBytes == 2 ? (v & 0x7FFF) : (v & 0x7F));
    }
    return c.ok;
  }
  return false;
}

// Index 0 refers to no property. out is overwritten by each box passed on the way, so it means
// nothing after a false return.
bool BmffPropertyAt(const BmffMeta& m, uint32_t index, BmffBox& out) {
  if (index == 0) return false;
  size_t pos = m.ipco.begin;
  for (uint32_t i = 1; NextBmffBox(m.d, pos, m.ipco.end, out); ++i)
    if (i == index) return true;
  return false;
}

bool BmffItemProperty(const BmffMeta& m, uint32_t id, const char* type, size_t maxBytes, BmffBox& out) {
  std::vector<uint32_t> indices;
  if (!BmffItemProperties(m, id, indices)) return false;
  for (uint32_t index : indices) {
    BmffBox p;
    // A property that is too large, or an index with no box, is passed over and the search goes on
    // with the next index.
    if (BmffPropertyAt(m, index, p) && p.Is(type) && p.end - p.begin <= maxBytes) {
      out = p;
      return true;
    }
  }
  return false;
}

// True only says that a 'meta' box was found. Its contents may be missing, which the have flags
// tell. The first box of each kind wins.
bool ReadBmffMeta(const uint8_t* data, size_t size, BmffMeta& m) {
  m = BmffMeta{};
  BmffBox metaBox;
  if (!data || size < 16 || !FindBmffChild(data, 0, size, "meta", metaBox) || metaBox.end - metaBox.begin < 4)
    return false;
  m.d = data;
  m.size = size;
  // 'meta' is a full box, so its children start after 4 bytes of version and flags.
  size_t pos = metaBox.begin + 4;
  BmffBox b;
  while (NextBmffBox(data, pos, metaBox.end, b)) {
    if (b.Is("pitm") && !m.havePitm) {
      BmffCursor c(data, b.begin, b.end);
      const unsigned v = unsigned(c.Read(1));
      c.Skip(3);
      m.primary = uint32_t(c.Read(v == 0 ? 2 : 4));
      m.havePitm = c.ok;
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
      m.haveIpco = FindBmffChild(data, b.begin, b.end, "ipco", m.ipco);
      m.haveIpma = FindBmffChild(data, b.begin, b.end, "ipma", m.ipma);
    }
  }
  return true;
}

bool BmffReferences(const BmffMeta& m, const char* type, uint32_t from, size_t maxCount, std::vector<uint32_t>& out) {
  out.clear();
  if (!m.haveIref) return false;
  BmffCursor r(m.d, m.iref.begin, m.iref.end);
  const unsigned version = unsigned(r.Read(1));
  r.Skip(3);
  if (!r.ok) return false;
  const unsigned idBytes = version == 0 ? 2 : 4;
  size_t pos = r.pos;
  BmffBox ref;
  while (NextBmffBox(m.d, pos, m.iref.end, ref)) {
    if (!ref.Is(type)) continue;
    BmffCursor c(m.d, ref.begin, ref.end);
    if (uint32_t(c.Read(idBytes)) != from) continue;
    const uint64_t n = c.Read(2);
    // The count is checked against maxCount and against the bytes present before anything is
    // stored: 3 two-byte ids need 6 bytes.
    if (!c.ok || n > maxCount || !c.Need(n * idBytes)) return false;
    for (uint64_t i = 0; i < n; ++i) out.push_back(uint32_t(c.Read(idBytes)));
    return true;
  }
  return false;
}

namespace {

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
// The size field counts its own 8-byte header and is 32 bits wide, so a payload has to fit that.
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

}  // namespace

// Rebuilds the header instead of copying it, so a box stored with a 64-bit size comes out with an
// 8-byte header.
std::vector<uint8_t> BmffBoxBytes(const BmffMeta& m, const BmffBox& box) {
  std::vector<uint8_t> out;
  BoxHeader(out, box.end - box.begin, box.type);
  out.insert(out.end(), m.d + box.begin, m.d + box.end);
  return out;
}

void WriteOneItemFile(const char* brand, const char* itemType, const std::vector<std::vector<uint8_t>>& props,
                      const std::vector<uint8_t>& coded, std::vector<uint8_t>& out) {
  std::vector<uint8_t> ftyp(brand, brand + 4);
  for (const char* b : {"\0\0\0\0", "mif1", brand, "miaf"}) ftyp.insert(ftyp.end(), b, b + 4);
  std::vector<uint8_t> hdlr = {0, 0, 0, 0, 'p', 'i', 'c', 't', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> pitm = {0, 1};
  std::vector<uint8_t> infe = {0, 1, 0, 0};
  infe.insert(infe.end(), itemType, itemType + 4);
  infe.push_back(0);
  std::vector<uint8_t> iinf = {0, 1};
  AppendFullBox(iinf, "infe", infe, 2);
  std::vector<uint8_t> ipco, ipma = {0, 0, 0, 1, 0, 1, uint8_t(props.size())};
  for (size_t i = 0; i < props.size(); ++i) {
    ipco.insert(ipco.end(), props[i].begin(), props[i].end());
    // Indices are 1-based in 7 bits beside the flag, so three properties give 0x81, 2, 3.
    ipma.push_back(uint8_t((i == 0 ? 0x80 : 0) | (i + 1)));
  }
  std::vector<uint8_t> iprp;
  AppendBox(iprp, "ipco", ipco);
  AppendFullBox(iprp, "ipma", ipma);
  std::vector<uint8_t> iloc = {0x44, 0x00, 0, 1, 0, 1, 0, 0, 0, 1};
  const size_t ilocOffsetAt = iloc.size();
  // The data offset depends on the size of everything before 'mdat', so a zero holds its place
  // until the patch below.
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
  // Adds the start of the 'meta' payload in out, the start of the 'iloc' payload within it and the
  // 10 bytes before the offset. The 'ftyp' box takes 8 + 20 = 28 bytes, so metaAt is 40. A box
  // added before 'iloc' is picked up by meta.size().
  const size_t patch = metaAt + ilocAt + ilocOffsetAt;
  out[patch] = uint8_t(dataAt >> 24);
  out[patch + 1] = uint8_t(dataAt >> 16);
  out[patch + 2] = uint8_t(dataAt >> 8);
  out[patch + 3] = uint8_t(dataAt);
  AppendBox(out, "mdat", coded);
}

}  // namespace vrellcore
