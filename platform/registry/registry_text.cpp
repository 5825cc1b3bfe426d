/*
 * Converts between wide strings and the little-endian UTF-16 bytes that registry string values
 * hold, and reads and writes values through the Reg*ValueExW calls. The setters build the whole
 * byte image first and pass its exact size, terminators included. On the way back RegGetString
 * fetches raw bytes with RegGetValue, checks the type and only then decodes. Units does the byte
 * pairing for both decoders, so they share its handling of null and odd-sized data.
 */
#include <cstring>

#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace plat {
namespace {

void AppendUtf16(std::vector<BYTE>& out, std::wstring_view text) {
  const std::u16string u = WideToUtf16(text);
  for (char16_t c : u) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
}

std::u16string Units(const BYTE* data, size_t size) {
  std::u16string u;
  if (!data) return u;
  u.reserve(size / 2);
  // The bound i + 1 < size drops a trailing odd byte: 5 bytes give 2 units.
  for (size_t i = 0; i + 1 < size; i += 2) {
    u.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  return u;
}

}  // namespace

std::vector<BYTE> RegStringBytes(std::wstring_view text) {
  std::vector<BYTE> out;
  AppendUtf16(out, text);
  return out;
}

std::vector<BYTE> RegMultiStringBytes(const std::vector<std::wstring>& items) {
  std::vector<BYTE> out;
  for (const auto& item : items) AppendUtf16(out, item);
  // This extra NUL unit ends the list: {"a"} becomes 61 00 00 00 00 00, and no items give just 00
  // 00.
  out.push_back(0);
  out.push_back(0);
  return out;
}

std::wstring RegBytesToString(const BYTE* data, size_t size) {
  std::u16string u = Units(data, size);
  const size_t nul = u.find(u'\0');
  // Data without a terminator is kept whole; otherwise anything after the first NUL is cut, so
  // "AB\0C" reads as "AB".
  if (nul != std::u16string::npos) u.resize(nul);
  return Utf16ToWide(u);
}

std::vector<std::wstring> RegBytesToMultiString(const BYTE* data, size_t size) {
  std::vector<std::wstring> items;
  const std::u16string u = Units(data, size);
  size_t start = 0;
  while (start < u.size()) {
    size_t nul = u.find(u'\0', start);
    if (nul == std::u16string::npos) nul = u.size();
    if (nul == start) break;  // the empty string that ends the list
    items.push_back(Utf16ToWide(std::u16string_view(u).substr(start, nul - start)));
    start = nul + 1;
  }
  return items;
}

LSTATUS RegSetString(HKEY key, const wchar_t* name, std::wstring_view text, DWORD type) {
  const std::vector<BYTE> bytes = RegStringBytes(text);
  return RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
}

LSTATUS RegSetDword(HKEY key, const wchar_t* name, DWORD value) {
  BYTE b[4];
  std::memcpy(b, &value, 4);
  return RegSetValueExW(key, name, 0, REG_DWORD, b, 4);
}

LSTATUS RegSetQword(HKEY key, const wchar_t* name, QWORD value) {
  BYTE b[8];
  std::memcpy(b, &value, 8);
  return RegSetValueExW(key, name, 0, REG_QWORD, b, 8);
}

LSTATUS RegGetValue(HKEY key, const wchar_t* name, DWORD& type, std::vector<BYTE>& data) {
  // The value may grow between the size query and the read (another process); retry then.
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD size = 0;
    DWORD t = 0;
    LSTATUS st = RegQueryValueExW(key, name, nullptr, &t, nullptr, &size);
    if (st != ERROR_SUCCESS) return st;
    std::vector<BYTE> buf(size);
    DWORD got = size;
    // A zero-length value gets null pointers, so this call only reads its type and got stays 0.
    st = RegQueryValueExW(key, name, nullptr, &t, buf.empty() ? nullptr : buf.data(), buf.empty() ? nullptr : &got);
    if (st == ERROR_MORE_DATA) continue;
    if (st != ERROR_SUCCESS) return st;
    buf.resize(got);
    // The outputs are written only here, so every failing return leaves the caller's type and data
    // as they were.
    type = t;
    data = std::move(buf);
    return ERROR_SUCCESS;
  }
  return ERROR_MORE_DATA;
}

LSTATUS RegGetString(HKEY key, const wchar_t* name, std::wstring& text, DWORD* type) {
  DWORD t = 0;
  std::vector<BYTE> data;
  const LSTATUS st = RegGetValue(key, name, t, data);
  if (st != ERROR_SUCCESS) return st;
  // Other types, REG_MULTI_SZ included, are refused before text or *type is touched.
  if (t != REG_SZ && t != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
  text = RegBytesToString(data.data(), data.size());
  if (type) *type = t;
  return ERROR_SUCCESS;
}

}  // namespace plat
