#pragma once
// The text operations every metadata reader shares: bytes to cleaned display text, number
// texts that never follow LC_NUMERIC, bounded zlib inflation of compressed text chunks,
// line trimming and UTF-16 units to text.
#include <cstddef>
#include <cstdint>
#include <string>

namespace metadata {

// Strict UTF-8, else the system's ANSI code page (loose: unmappable bytes become U+FFFD);
// trailing zero bytes do not count; control characters other than tab and line feed become
// spaces; spaces, tabs, CR and LF are trimmed from both ends.
std::wstring TextFromBytes(const void* bytes, std::size_t count);
// The same text written over `text`, reusing its buffer.
void AssignTextFromBytes(std::wstring& text, const void* bytes, std::size_t count);

// printf-style formatting in the "C" locale into 256 characters; longer results give their
// first 255 characters.
std::wstring FormatText(const wchar_t* format, ...);

// "%.2f" without trailing zeros and without a trailing point: 2.5, 4, 1.23, 100, 0.
std::wstring FormatDecimal(double value);

// Inflates a zlib stream (header and checksum) into `out`, at most kInflateLimit bytes; a
// damaged stream yields what was inflated before the damage. False when nothing came out.
inline constexpr std::size_t kInflateLimit = 4u << 20;
bool InflateText(const std::uint8_t* data, std::size_t size, std::string& out);

// Spaces and tabs off the front; spaces, tabs and CR off the end.
std::wstring TrimLine(const std::wstring& line);

// UTF-16 units (little- or big-endian) up to the first zero unit, at most `maxUnits`;
// surrogate pairs join, a lone surrogate becomes U+FFFD.
std::wstring DecodeUtf16(const std::uint8_t* bytes, std::size_t units, bool littleEndian);

// Number texts through std::to_chars (never LC_NUMERIC): "%u", "%d", and "%.Nf" (with a
// leading '+' for non-negative values when `plus`).
std::wstring UIntText(std::uint64_t value);
std::wstring IntText(std::int64_t value);
std::wstring FixedText(double value, int precision, bool plus = false);

// A short ASCII text of numbers and fixed words, built on the stack and handed over as wide
// text in one allocation. Numbers go through std::to_chars; a piece that does not fit is
// left out.
class AsciiText {
 public:
  // User-provided, so that `AsciiText()` does not zero the 512-byte buffer first.
  AsciiText() {}
  AsciiText& Add(const char* text);
  AsciiText& Add(char c);
  AsciiText& UInt(std::uint64_t value);
  AsciiText& Int(std::int64_t value);
  AsciiText& Fixed(double value, int precision, bool plus = false);  // "%.Nf", "%+.Nf"
  AsciiText& Decimal(double value);                                   // FormatDecimal's form
  AsciiText& Real(double value);  // "%.6f" without trailing zeros and without a trailing point
  std::size_t size() const { return n_; }
  std::wstring Wide() const { return std::wstring(buf_, buf_ + n_); }
  // Widened in place: assign and append from char iterators would build a temporary text.
  void AssignTo(std::wstring& out) const {
    out.clear();
    AppendTo(out);
  }
  void AppendTo(std::wstring& out) const {
    const std::size_t at = out.size();
    out.resize(at + n_);
    wchar_t* w = out.data() + at;
    for (std::size_t i = 0; i < n_; ++i) w[i] = static_cast<wchar_t>(buf_[i]);
  }

 private:
  // "%.Nf" of a value of ordinary size by integer arithmetic, digit for digit what to_chars
  // gives; false (nothing written) for the values it leaves to to_chars.
  bool FixedExact(double value, int precision);
  // Removes trailing zeros after a point from `from`, then the point if it ends the text.
  void StripZeros(std::size_t from);

  char buf_[512];
  std::size_t n_ = 0;
};

// The length of the longest prefix of `bytes[0..length)` that does not end inside a UTF-8
// sequence: a byte cap cut back to the last complete character.
std::size_t Utf8CutLength(const char* bytes, std::size_t length, std::size_t cap);

}  // namespace metadata
