/*
 * Takes single-image HEIF/AVIF files apart and writes new ones, all in memory as byte vectors. Box
 * and FullBox put size and type in front of a finished payload, so nesting works from the inside
 * out. GainMapAvif runs the whole path: ExtractCodedImage on both inputs, items and references
 * gathered in a FileLayout, then BuildItemFile for the bytes. The remaining functions make
 * metadata payloads for such items. Multi-byte numbers are big-endian throughout.
 */
#include "tests/decode/isobmff_fixtures.h"

#include <cstring>

namespace isofix {

namespace {

// The casts come before the shifts because a byte is promoted to int, and 0x80 or more shifted by
// 24 would not fit one. The caller must have four readable bytes at p.
uint32_t Get32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

struct Span {
  size_t begin = 0, end = 0;  // payload
  size_t boxBegin = 0;
  char type[5] = {};
};

// The boxes of [begin, end): 32-bit sizes only (what the encoders write).
std::vector<Span> Children(const Bytes& f, size_t begin, size_t end) {
  std::vector<Span> out;
  size_t p = begin;
  while (p + 8 <= end) {
    const uint32_t size = Get32(f.data() + p);
    // A size below 8 cannot cover its own header. The test also ends the walk at 0 (box runs to
    // the end) and 1 (a 64-bit size follows), and it keeps p moving forward. Boxes found before
    // the stop are still returned.
    if (size < 8 || p + size > end) break;
    Span s;
    s.boxBegin = p;
    s.begin = p + 8;
    s.end = p + size;
    std::memcpy(s.type, f.data() + p + 4, 4);
    out.push_back(s);
    p += size;
  }
  return out;
}

// Gives the first match as a pointer into v, so the vector has to outlive the result.
const Span* Find(const std::vector<Span>& v, const char* type) {
  for (const Span& s : v)
    if (std::memcmp(s.type, type, 4) == 0) return &s;
  return nullptr;
}

void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

}  // namespace

void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
void Put32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
void PutText(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

Bytes Box(const char* type, const Bytes& payload) {
  Bytes b;
  // The size counts the 8 header bytes too, so an empty payload gives 8.
  Put32(b, uint32_t(payload.size() + 8));
  b.insert(b.end(), type, type + 4);
  Append(b, payload);
  return b;
}

Bytes FullBox(const char* type, uint8_t version, uint32_t flags, const Bytes& payload) {
  Bytes p;
  // Version and flags share one word: version 2 with flags 1 is written as 0x02000001.
  Put32(p, (uint32_t(version) << 24) | (flags & 0xFFFFFF));
  Append(p, payload);
  return Box(type, p);
}

CodedImage ExtractCodedImage(const Bytes& f) {
  CodedImage out;
  const std::vector<Span> top = Children(f, 0, f.size());
  const Span* meta = Find(top, "meta");
  const Span* mdat = Find(top, "mdat");
  if (!meta || !mdat) return out;
  // meta is a full box, so its children start after 4 bytes of version and flags; iprp and ipco
  // are plain boxes and need no such step.
  const std::vector<Span> inMeta = Children(f, meta->begin + 4, meta->end);
  const Span* iprp = Find(inMeta, "iprp");
  if (!iprp) return out;
  const std::vector<Span> inIprp = Children(f, iprp->begin, iprp->end);
  const Span* ipco = Find(inIprp, "ipco");
  if (!ipco) return out;
  int extents = 0;  // more than one: a grid or several items
  for (const Span& p : Children(f, ipco->begin, ipco->end)) {
    // The header is copied along with the payload, which lets BuildItemFile append a property to
    // ipco as it is.
    out.properties.emplace_back(f.begin() + p.boxBegin, f.begin() + p.end);
    if (std::memcmp(p.type, "ispe", 4) == 0) ++extents;
  }
  // No ispe at all is refused as well, and the properties gathered so far are dropped with it.
  if (extents != 1) return CodedImage{};
  // The whole mdat payload counts as the image; iloc is not consulted.
  out.data.assign(f.begin() + mdat->begin, f.begin() + mdat->end);
  return out;
}

Bytes BuildItemFile(const FileLayout& layout) {
  Bytes ftyp;
  ftyp.insert(ftyp.end(), layout.brand.begin(), layout.brand.end());
  Put32(ftyp, 0);
  for (const char* b : {"mif1", layout.brand == "avif" ? "avif" : "heic", "miaf"}) ftyp.insert(ftyp.end(), b, b + 4);
  const Bytes ftypBox = Box("ftyp", ftyp);

  // Builds the complete meta box for a given file offset of the first item's data. That offset
  // goes into fixed 4-byte fields, so the box has the same size whatever the argument.
  auto meta = [&](uint32_t mdatPayload) {
    Bytes hdlr;
    Put32(hdlr, 0);
    hdlr.insert(hdlr.end(), {'p', 'i', 'c', 't'});
    for (int i = 0; i < 3; ++i) Put32(hdlr, 0);
    hdlr.push_back(0);
    Bytes pitm;
    Put16(pitm, layout.primary);
    Bytes iinf;
    Put16(iinf, uint32_t(layout.items.size()));
    for (const Item& it : layout.items) {
      Bytes infe;
      Put16(infe, it.id);
      Put16(infe, 0);
      infe.insert(infe.end(), it.type.begin(), it.type.end());
      PutText(infe, "");
      if (it.type == "mime") PutText(infe, it.contentType);
      Append(iinf, FullBox("infe", 2, it.hidden ? 1 : 0, infe));
    }
    Bytes iref;
    for (const Reference& r : layout.references) {
      Bytes one;
      Put16(one, r.from);
      Put16(one, uint32_t(r.to.size()));
      for (uint32_t t : r.to) Put16(one, t);
      Append(iref, Box(r.type.c_str(), one));
    }
    Bytes ipco, ipma;
    uint32_t index = 0, withProps = 0;
    for (const Item& it : layout.items) {
      // An item without properties gets no ipma entry, so withProps can be smaller than the number
      // of items.
      if (it.properties.empty()) continue;
      ++withProps;
      Put16(ipma, it.id);
      ipma.push_back(uint8_t(it.properties.size()));
      for (size_t i = 0; i < it.properties.size(); ++i) {
        Append(ipco, it.properties[i]);
        // Property indexes start at 1 and run on across items, since each item's boxes are stored
        // anew: if item 1 has three, item 2 begins at 4.
        ++index;
        const Bytes& prop = it.properties[i];
        const bool codecConfig = prop.size() >= 8 && (std::memcmp(prop.data() + 4, "hvcC", 4) == 0 ||
                                                      std::memcmp(prop.data() + 4, "av1C", 4) == 0);
        // The top bit marks the property essential and the low seven hold the index, so a codec
        // configuration at index 2 becomes 0x82. Indexes have to stay at 127 or below.
        ipma.push_back(uint8_t((codecConfig ? 0x80 : 0) | index));
      }
    }
    Bytes ipmaBody;
    Put32(ipmaBody, withProps);
    Append(ipmaBody, ipma);
    Bytes iprp = Box("ipco", ipco);
    Append(iprp, FullBox("ipma", 0, 0, ipmaBody));
    Bytes iloc = {0x44, 0x00};  // 4-byte offsets and lengths, no base offset
    Put16(iloc, uint32_t(layout.items.size()));
    // Items lie back to back in layout order; the loop that fills mdat must keep the same order or
    // these offsets point at the wrong data.
    uint32_t at = mdatPayload;
    for (const Item& it : layout.items) {
      Put16(iloc, it.id);
      Put16(iloc, 0);
      Put16(iloc, 1);
      Put32(iloc, at);
      Put32(iloc, uint32_t(it.data.size()));
      at += uint32_t(it.data.size());
    }
    Bytes m = FullBox("hdlr", 0, 0, hdlr);
    Append(m, FullBox("pitm", 0, 0, pitm));
    Append(m, FullBox("iinf", 0, 0, iinf));
    Append(m, FullBox("iref", 0, 0, iref));
    Append(m, Box("iprp", iprp));
    Append(m, FullBox("iloc", 0, 0, iloc));
    if (!layout.alternatives.empty()) {
      Bytes altr;
      Put32(altr, 1000);
      Put32(altr, uint32_t(layout.alternatives.size()));
      for (uint32_t id : layout.alternatives) Put32(altr, id);
      Append(m, Box("grpl", FullBox("altr", 0, 0, altr)));
    }
    return FullBox("meta", 0, 0, m);
  };
  const size_t metaSize = meta(0).size();
  Bytes file = ftypBox;
  // The first pass was made for its size alone. With a 28-byte ftyp and, say, a 400-byte meta, the
  // data starts at 28 + 400 + 8 = 436, the 8 being the mdat header.
  Append(file, meta(uint32_t(ftypBox.size() + metaSize + 8)));
  Bytes mdat;
  for (const Item& it : layout.items) Append(mdat, it.data);
  Append(file, Box("mdat", mdat));
  return file;
}

Bytes AuxType(const std::string& urn) {
  Bytes p;
  PutText(p, urn);
  return FullBox("auxC", 0, 0, p);
}

Bytes AppleExif(uint32_t aNum, uint32_t aDen, uint32_t bNum, uint32_t bDen) {
  Bytes mn = {'A', 'p', 'p', 'l', 'e', ' ', 'i', 'O', 'S', 0, 0, 1, 'M', 'M'};
  Put16(mn, 2);
  // Offsets count from the start of the maker note: 14 bytes of header and 2 of entry count, then
  // two 12-byte entries, put the first rational at 40 and the second at 48.
  const uint32_t values = 16 + 2 * 12;
  Put16(mn, 33); Put16(mn, 10); Put32(mn, 1); Put32(mn, values);
  Put16(mn, 48); Put16(mn, 10); Put32(mn, 1); Put32(mn, values + 8);
  Put32(mn, aNum); Put32(mn, aDen); Put32(mn, bNum); Put32(mn, bDen);
  Bytes t = {'M', 'M', 0, 42};
  Put32(t, 8);
  Put16(t, 1);
  Put16(t, 0x8769); Put16(t, 4); Put32(t, 1); Put32(t, 8 + 2 + 12 + 4);
  Put32(t, 0);
  Put16(t, 1);  // Exif IFD at 26
  // The Exif IFD at 26 takes a 2-byte count, one 12-byte entry and a 4-byte next-IFD offset, so
  // the maker note follows at 44.
  const uint32_t mnOff = 26 + 2 + 12 + 4;
  Put16(t, 0x927C); Put16(t, 7); Put32(t, uint32_t(mn.size())); Put32(t, mnOff);
  Put32(t, 0);
  t.insert(t.end(), mn.begin(), mn.end());
  return t;
}

std::string AppleXmp(const std::string& headroom, bool element) {
  std::string s =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><rdf:Description "
      "xmlns:HDRGainMap=\"http://ns.apple.com/HDRGainMap/1.0/\" "
      "xmlns:apdi=\"http://ns.apple.com/pixeldatainfo/1.0/\" "
      "apdi:AuxiliaryImageType=\"urn:com:apple:photo:2020:aux:hdrgainmap\" ";
  // The start tag is still open here: this form closes it with ">" before the child element, the
  // other ends it with "/>". The headroom text goes in unescaped.
  if (element)
    return s + "><HDRGainMap:HDRGainMapHeadroom>" + headroom +
           "</HDRGainMap:HDRGainMapHeadroom></rdf:Description></rdf:RDF></x:xmpmeta>";
  return s + "HDRGainMap:HDRGainMapVersion=\"65536\" HDRGainMap:HDRGainMapHeadroom=\"" + headroom +
         "\"/></rdf:RDF></x:xmpmeta>";
}

Bytes IsoMetadata(uint32_t baseHr, uint32_t altHr, int32_t minN, int32_t maxN, uint32_t gammaN, uint32_t gammaD,
                  bool multi) {
  auto frac = [](Bytes& b, int32_t n, uint32_t d) {
    Put32(b, uint32_t(n));
    Put32(b, d);
  };
  // Five bytes of header, 16 for the two headrooms and 40 for each channel: 61 bytes in all, or
  // 141 with multi, which also sets the top bit of the fifth byte.
  Bytes b = {0, 0, 0, 0, uint8_t(multi ? 0xC0 : 0x40)};
  frac(b, int32_t(baseHr), 1);
  frac(b, int32_t(altHr), 1);
  for (int c = 0; c < (multi ? 3 : 1); ++c) {
    frac(b, minN, 1);
    frac(b, maxN, 1);
    frac(b, int32_t(gammaN), gammaD);
    frac(b, 0, 1);
    frac(b, 0, 1);
  }
  return b;
}

Bytes GainMapAvif(const Bytes& base, const Bytes& gain, const Bytes& meta, const TmapShape& shape) {
  const CodedImage b = ExtractCodedImage(base);
  CodedImage g = ExtractCodedImage(gain);
  // Either input in another shape than a single image gives an empty result, which callers can
  // test for.
  if (b.data.empty() || g.data.empty()) return {};
  // Stepping i back after an erase makes the loop look at the element that moved into the gap. At
  // index 0 it wraps round and the loop's increment brings it back to 0.
  if (shape.dropAv1C)
    for (size_t i = 0; i < g.properties.size(); ++i)
      if (std::memcmp(g.properties[i].data() + 4, "av1C", 4) == 0) g.properties.erase(g.properties.begin() + long(i--));
  FileLayout f;
  f.brand = "avif";
  f.items.push_back({1, "av01", "", b.data, b.properties, false});
  f.items.push_back({2, "av01", "", g.data, g.properties, true});
  Bytes tmap = {shape.version};
  tmap.insert(tmap.end(), meta.begin(), meta.end());
  Item t{3, "tmap", "", tmap, {}, false};
  // The tmap item borrows the base image's ispe, so it declares the same size as the base.
  for (const Bytes& p : b.properties)
    if (std::memcmp(p.data() + 4, "ispe", 4) == 0) t.properties.push_back(p);
  f.items.push_back(t);
  // The order of the dimg inputs carries meaning: base first, then gain map.
  f.references.push_back({"dimg", 3, shape.swapInputs ? std::vector<uint32_t>{2, 1} : std::vector<uint32_t>{1, 2}});
  f.alternatives = {3, 1};
  Bytes file = BuildItemFile(f);
  if (shape.dataPastEnd) {
    // The gain map's extent is the second of iloc's 4-byte offset/length pairs.
    size_t at = 0;
    for (size_t i = 0; i + 4 < file.size(); ++i)
      if (std::memcmp(file.data() + i, "iloc", 4) == 0) at = i + 4 + 4 + 4;
    const size_t length = at + 10 + 14 + 8 + 4;  // header fields, then item 2 after item 1
    const uint32_t big = uint32_t(file.size());
    for (int k = 0; k < 4; ++k) file[length + k] = uint8_t(big >> (24 - 8 * k));
  }
  return file;
}

}  // namespace isofix
