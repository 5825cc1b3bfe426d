/*
 * Parses a textual tag setting into numbers or raw bytes, then encodes it as a TIFF value for one
 * of three directory lists. Parsing checks each number against the width of its type, so the later
 * encoding can narrow without losing bits. Numbers stay in host form between the two steps because
 * the byte order is not yet known; ascii and undef bytes don't depend on it and are final after
 * parsing.
 */
#include "bench/pellavo-metaedit/tag_setting.h"

#include <charconv>
#include <limits>

namespace metaedit_tool {

namespace {

// Takes decimal, or hex after 0x, and requires the whole text to be used: "12a", "-1", a bare "0x"
// and the empty string all fail. A leading zero doesn't mean octal, so "010" is ten.
bool Number(const std::string& s, std::uint64_t max, std::uint64_t& out) {
  int base = 10;
  std::size_t at = 0;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    at = 2;
  }
  if (at >= s.size()) return false;
  const char* end = s.data() + s.size();
  const auto r = std::from_chars(s.data() + at, end, out, base);
  return r.ec == std::errc() && r.ptr == end && out <= max;
}

// Keeps empty parts: "1,,2" gives three, and an empty text gives one empty part. Number then
// rejects them, so a stray comma or a missing value is an error.
std::vector<std::string> Split(const std::string& s, char by) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = s.find(by, from);
    parts.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

bool ParseTagSetting(const std::string& text, TagSetting& out, std::string* error) {
  // The colon is sought from the equals sign on, and the first of each separator counts, so the
  // value may hold more of them: "0.0x10E=ascii:a:b=c" splits into "0", "0x10E", "ascii" and
  // "a:b=c".
  const std::size_t dot = text.find('.'), eq = text.find('='), colon = text.find(':', eq == std::string::npos ? 0 : eq);
  if (dot == std::string::npos || eq == std::string::npos || colon == std::string::npos || dot > eq)
    return Fail(error, "not IFD.TAG=TYPE:VALUE: " + text);
  const std::string ifd = text.substr(0, dot), tag = text.substr(dot + 1, eq - dot - 1);
  const std::string type = text.substr(eq + 1, colon - eq - 1), value = text.substr(colon + 1);
  // Clears what an earlier parse left. A failure further down can leave out half filled, so it is
  // to be used only after a true return.
  out = TagSetting{};
  if (ifd == "0") out.ifdKind = 0;
  else if (ifd == "exif") out.ifdKind = 1;
  else if (ifd == "gps") out.ifdKind = 2;
  else return Fail(error, "IFD must be 0, exif or gps: " + ifd);
  std::uint64_t n = 0;
  if (!Number(tag, 0xFFFF, n)) return Fail(error, "bad tag: " + tag);
  out.tag = static_cast<std::uint16_t>(n);
  if (type == "ascii") {
    out.type = metadata::kAscii;
    out.bytes.assign(value.begin(), value.end());
    // The NUL is part of the value and of its count, so an empty ascii text is accepted as one
    // byte, while an empty undef is refused.
    out.bytes.push_back(0);
    return true;
  }
  if (type == "undef") {
    out.type = metadata::kUndefined;
    if (value.size() % 2) return Fail(error, "odd hex: " + value);
    for (std::size_t i = 0; i < value.size(); i += 2) {
      const int hi = HexDigit(value[i]), lo = HexDigit(value[i + 1]);
      if (hi < 0 || lo < 0) return Fail(error, "bad hex: " + value);
      // Two digits make one byte, high half first: "1f" gives 1 * 16 + 15 = 31.
      out.bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    if (out.bytes.empty()) return Fail(error, "empty value");
    return true;
  }
  // The largest value one element may have; for a rational it bounds numerator and denominator
  // separately.
  std::uint64_t max;
  if (type == "byte")
    out.type = metadata::kByte, max = 0xFF;
  else if (type == "short")
    out.type = metadata::kShort, max = 0xFFFF;
  else if (type == "long" || type == "rational")
    out.type = type == "long" ? metadata::kLong : metadata::kRational, max = 0xFFFFFFFF;
  else return Fail(error, "unknown type: " + type);
  for (const std::string& item : Split(value, ',')) {
    if (out.type == metadata::kRational) {
      const std::vector<std::string> nd = Split(item, '/');
      std::uint64_t num = 0, den = 0;
      if (nd.size() != 2 || !Number(nd[0], max, num) || !Number(nd[1], max, den)) return Fail(error, "bad rational: " + item);
      out.numbers.push_back(num);
      out.numbers.push_back(den);
    } else {
      if (!Number(item, max, n)) return Fail(error, "bad number: " + item);
      out.numbers.push_back(n);
    }
  }
  return true;
}

// The count is in elements of the type, not bytes: two shorts fill four bytes with a count of 2.
void AddTagSetting(const TagSetting& setting, bool littleEndian, metadata::TagChanges& changes) {
  metadata::TagValue v;
  v.tag = setting.tag;
  v.type = setting.type;
  switch (setting.type) {
    case metadata::kAscii:
    case metadata::kUndefined:
      v.value = setting.bytes;
      v.count = static_cast<std::uint32_t>(v.value.size());
      break;
    case metadata::kByte:
      for (const std::uint64_t n : setting.numbers) v.value.push_back(static_cast<std::uint8_t>(n));
      v.count = static_cast<std::uint32_t>(setting.numbers.size());
      break;
    case metadata::kShort:
      for (const std::uint64_t n : setting.numbers)
        metadata::PutU16(v.value, littleEndian, static_cast<std::uint16_t>(n));
      v.count = static_cast<std::uint32_t>(setting.numbers.size());
      break;
    // Long and rational both store 32-bit words. The rational 72/1 is held as the numbers 72 and
    // 1, which become eight bytes with a count of 1.
    default:
      for (const std::uint64_t n : setting.numbers)
        metadata::PutU32(v.value, littleEndian, static_cast<std::uint32_t>(n));
      v.count = static_cast<std::uint32_t>(setting.type == metadata::kRational ? setting.numbers.size() / 2
                                                                               : setting.numbers.size());
      break;
  }
  std::vector<metadata::TagValue>& list = setting.ifdKind == 0   ? changes.ifd0
                                          : setting.ifdKind == 1 ? changes.exif
                                                                 : changes.gps;
  // Appended without looking for the same tag, so a repeated setting gives two entries in argument
  // order.
  list.push_back(std::move(v));
}

}  // namespace metaedit_tool
