#include "viewer/metadata/read/meta_text.h"

#include <zlib.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <locale.h>
#include <string_view>

#include "platform/text/code_page.h"
#include "platform/text/text.h"

namespace metadata {
namespace {

// The "C" locale, made once: number texts must not follow LC_NUMERIC, which the toolkit's
// start sets from the environment.
locale_t CLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

std::wstring TextFromBytes(const void* bytes, std::size_t count) {
  std::wstring text;
  AssignTextFromBytes(text, bytes, count);
  return text;
}

void AssignTextFromBytes(std::wstring& text, const void* bytes, std::size_t count) {
  text.clear();
  if (!bytes) return;
  const auto* b = static_cast<const std::uint8_t*>(bytes);
  // Trailing zeros do not count. Every byte at or below the space is a space, tab, CR or LF
  // once cleaned, so the ends are trimmed on the bytes: in UTF-8 and in CP949 such a byte is
  // always a character of its own.
  while (count > 0 && b[count - 1] <= 0x20) --count;
  std::size_t first = 0;
  while (first < count && b[first] <= 0x20) ++first;
  b += first;
  count -= first;
  if (count == 0) return;
  auto clean = [](std::uint32_t c) -> wchar_t {
    return static_cast<wchar_t>(c < 32 && c != '\t' && c != '\n' ? ' ' : c);
  };
  // Plain ASCII, the usual case, is written straight into the text's own buffer.
  text.resize(count);
  wchar_t* w = text.data();
  std::uint8_t high = 0;
  for (std::size_t k = 0; k < count; ++k) {
    high |= b[k];
    w[k] = clean(b[k]);
  }
  if (high < 0x80) return;
  const std::string_view view(reinterpret_cast<const char*>(b), count);
  if (plat::IsValidUtf8(view))
    text = plat::Utf8ToWide(view);
  else
    text = plat::AnsiToWide(b, count);
  for (wchar_t& c : text) c = clean(static_cast<std::uint32_t>(c));
}

std::wstring FormatText(const wchar_t* format, ...) {
  // glibc's vswprintf answers -1 on a longer result and leaves the buffer unterminated, so
  // the buffer starts zeroed and its first 255 characters are the result.
  wchar_t buf[256];
  std::wmemset(buf, 0, 256);
  const locale_t old = uselocale(CLocale());
  va_list args;
  va_start(args, format);
  std::vswprintf(buf, 256, format, args);
  va_end(args);
  uselocale(old);
  buf[255] = 0;
  return std::wstring(buf, std::wcslen(buf));
}

std::wstring FormatDecimal(double value) { return AsciiText().Decimal(value).Wide(); }

bool InflateText(const std::uint8_t* data, std::size_t size, std::string& out) {
  if (!data || size == 0) return false;
  out.clear();
  z_stream zs{};
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uInt>(size);
  if (inflateInit(&zs) != Z_OK) return false;
  constexpr std::size_t kStep = 65536;
  unsigned char chunk[kStep];
  while (out.size() < kInflateLimit) {
    zs.next_out = chunk;
    zs.avail_out = kStep;
    const int rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    out.append(reinterpret_cast<const char*>(chunk), kStep - zs.avail_out);
    if (rc == Z_STREAM_END) break;
  }
  inflateEnd(&zs);
  if (out.size() > kInflateLimit) out.resize(kInflateLimit);
  return !out.empty();
}

std::wstring TrimLine(const std::wstring& line) {
  std::size_t first = 0, last = line.size();
  while (first < last && (line[first] == L' ' || line[first] == L'\t')) ++first;
  while (last > first && (line[last - 1] == L' ' || line[last - 1] == L'\t' || line[last - 1] == L'\r')) --last;
  return line.substr(first, last - first);
}

std::wstring DecodeUtf16(const std::uint8_t* bytes, std::size_t units, bool littleEndian) {
  std::wstring out;
  if (!bytes) return out;
  auto unit = [&](std::size_t i) -> std::uint32_t {
    const std::uint8_t a = bytes[2 * i], b = bytes[2 * i + 1];
    return littleEndian ? (a | (b << 8)) : ((a << 8) | b);
  };
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t u = unit(i);
    if (u == 0) break;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const std::uint32_t lo = unit(i + 1);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00)));
        ++i;
        continue;
      }
    }
    out.push_back(u >= 0xD800 && u <= 0xDFFF ? L'\uFFFD' : static_cast<wchar_t>(u));
  }
  return out;
}

std::wstring UIntText(std::uint64_t value) { return AsciiText().UInt(value).Wide(); }

std::wstring IntText(std::int64_t value) { return AsciiText().Int(value).Wide(); }

std::wstring FixedText(double value, int precision, bool plus) {
  return AsciiText().Fixed(value, precision, plus).Wide();
}

AsciiText& AsciiText::Add(const char* text) {
  const std::size_t k = std::strlen(text);
  if (k <= sizeof buf_ - n_) {
    std::memcpy(buf_ + n_, text, k);
    n_ += k;
  }
  return *this;
}

AsciiText& AsciiText::Add(char c) {
  if (n_ < sizeof buf_) buf_[n_++] = c;
  return *this;
}

AsciiText& AsciiText::UInt(std::uint64_t value) {
  const auto r = std::to_chars(buf_ + n_, buf_ + sizeof buf_, value);
  if (r.ec == std::errc()) n_ = static_cast<std::size_t>(r.ptr - buf_);
  return *this;
}

AsciiText& AsciiText::Int(std::int64_t value) {
  const auto r = std::to_chars(buf_ + n_, buf_ + sizeof buf_, value);
  if (r.ec == std::errc()) n_ = static_cast<std::size_t>(r.ptr - buf_);
  return *this;
}

AsciiText& AsciiText::Fixed(double value, int precision, bool plus) {
  const std::size_t start = n_;
  if (plus && !std::signbit(value) && n_ < sizeof buf_) buf_[n_++] = '+';
  if (FixedExact(value, precision)) return *this;
  const auto r = std::to_chars(buf_ + n_, buf_ + sizeof buf_, value, std::chars_format::fixed, precision);
  if (r.ec == std::errc())
    n_ = static_cast<std::size_t>(r.ptr - buf_);
  else
    n_ = start;
  return *this;
}

bool AsciiText::FixedExact(double value, int precision) {
  // A finite double is m × 2^e. For m < 2^53 and -100 <= e <= 10 the decimal digits come from
  // integer arithmetic: m × 10^p shifted right by -e, the dropped bits rounding half to even
  // as printf and std::to_chars do on the exact binary value. Other values take to_chars.
  static constexpr std::uint64_t kPow10[10] = {1,      10,      100,      1000,      10000,
                                               100000, 1000000, 10000000, 100000000, 1000000000};
  if (precision < 0 || precision > 9 || !std::isfinite(value)) return false;
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0) return false;  // zero and subnormals: rare, left to to_chars
  const std::uint64_t m = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
  const int e = biased - 1075;
  if (e > 10 || e < -100) return false;
  const std::uint64_t scale = kPow10[precision];
  unsigned __int128 q;
  if (e >= 0) {
    q = (static_cast<unsigned __int128>(m) << e) * scale;
  } else {
    const unsigned k = static_cast<unsigned>(-e);
    const unsigned __int128 p = static_cast<unsigned __int128>(m) * scale;
    q = p >> k;
    const unsigned __int128 rest = p & ((static_cast<unsigned __int128>(1) << k) - 1);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (k - 1);
    if (rest > half || (rest == half && (q & 1))) ++q;
  }
  if (q > ~std::uint64_t(0)) return false;  // more digits than one 64-bit word: to_chars
  const auto q64 = static_cast<std::uint64_t>(q);
  const std::uint64_t whole = q64 / scale, frac = q64 % scale;
  char tmp[48];
  std::size_t len = 0;
  if (std::signbit(value)) tmp[len++] = '-';
  len = static_cast<std::size_t>(std::to_chars(tmp + len, tmp + sizeof tmp, whole).ptr - tmp);
  if (precision > 0) {
    tmp[len++] = '.';
    std::uint64_t f = frac;
    for (int i = precision - 1; i >= 0; --i) {
      tmp[len + static_cast<std::size_t>(i)] = static_cast<char>('0' + f % 10);
      f /= 10;
    }
    len += static_cast<std::size_t>(precision);
  }
  if (len > sizeof buf_ - n_) return false;
  std::memcpy(buf_ + n_, tmp, len);
  n_ += len;
  return true;
}

void AsciiText::StripZeros(std::size_t from) {
  const void* dot = std::memchr(buf_ + from, '.', n_ - from);
  if (!dot) return;
  const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(dot) - buf_);
  while (n_ > at + 1 && buf_[n_ - 1] == '0') --n_;
  if (n_ == at + 1) --n_;
}

AsciiText& AsciiText::Decimal(double value) {
  const std::size_t from = n_;
  Fixed(value, 2);
  StripZeros(from);
  return *this;
}

AsciiText& AsciiText::Real(double value) {
  const std::size_t from = n_;
  Fixed(value, 6);
  StripZeros(from);
  return *this;
}

std::size_t Utf8CutLength(const char* bytes, std::size_t length, std::size_t cap) {
  if (length <= cap) return length;
  std::size_t cut = cap;
  // At most three continuation bytes belong to one character.
  for (int k = 0; k < 3 && cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80; ++k) --cut;
  if ((static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) cut = cap;
  return cut;
}

}  // namespace metadata
