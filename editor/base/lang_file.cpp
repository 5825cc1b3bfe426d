// Reading the language files: their header, their keys and the escapes of their values.
#include <cstdint>
#include <deque>
#include <mutex>

#include "editor/base/editor_lang.h"
#include "platform/text/ini_value.h"

namespace editorlang {
namespace {

// The store of every text a table maps to: it only grows, so a text stays valid.
const wchar_t* Store(std::wstring text) {
  static std::mutex mutex;
  // A deque's push_back never moves the elements already there, so the pointers handed out earlier
  // hold, even for short texts kept inside the string object itself. The deque is never deleted,
  // which keeps them valid during the destruction of statics at exit too.
  static auto* store = new std::deque<std::wstring>();
  std::lock_guard<std::mutex> lock(mutex);
  store->push_back(std::move(text));
  return store->back().c_str();
}

std::wstring Trim(const std::wstring& text) {
  const std::size_t first = text.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos) return std::wstring();
  return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

bool HasBom(const char* bytes, std::size_t length) {
  return length > 2 && static_cast<unsigned char>(bytes[0]) == 0xEF && static_cast<unsigned char>(bytes[1]) == 0xBB &&
         static_cast<unsigned char>(bytes[2]) == 0xBF;
}

// The text of the bytes after the byte-order mark; false for nothing, too much or nothing decoded.
bool TextOf(const char* bytes, std::size_t length, std::wstring& text) {
  if (!bytes || length == 0) return false;
  // The mark is taken off before the size check, so it doesn't count towards kMaxFileBytes, and a
  // file holding nothing but the mark fails as empty.
  if (HasBom(bytes, length)) {
    bytes += 3;
    length -= 3;
  }
  if (length == 0 || length > kMaxFileBytes) return false;
  text = DecodeUtf8(bytes, length);
  return !text.empty();
}

}  // namespace

// Puts one whole code point in each wchar_t and never fails: malformed input becomes U+FFFD and
// decoding goes on. For E2 82 AC the lead gives 2, then (2 << 6) | 2 = 0x82, then (0x82 << 6) |
// 0x2C = 0x20AC, the euro sign.
std::wstring DecodeUtf8(const char* bytes, std::size_t length) {
  std::wstring out;
  out.reserve(length);
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  std::size_t i = 0;
  while (i < length) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      out.push_back(static_cast<wchar_t>(c));
      ++i;
      continue;
    }
    int extra = 0;
    std::uint32_t cp = 0, min = 0;
    // C0 and C1 could only begin overlong forms and F5 and up would pass U+10FFFF, so they fall to
    // the last branch together with stray continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
      out.push_back(L'\xFFFD');
      ++i;
      continue;
    }
    std::size_t j = 1;
    for (; j <= static_cast<std::size_t>(extra) && i + j < length && (s[i + j] & 0xC0) == 0x80; ++j)
      cp = (cp << 6) | (s[i + j] & 0x3F);
    // j reaches extra + 1 only when every continuation byte was there. The minimum refuses
    // overlong forms: E0 80 80 decodes to 0, below 0x800. After the cut sequence E2 82 41, j is 2,
    // so one U+FFFD is written and the 41 is still read as "A".
    if (j != static_cast<std::size_t>(extra) + 1 || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(L'\xFFFD');
      i += j;  // the lead byte and the continuation bytes that came with it
      continue;
    }
    out.push_back(static_cast<wchar_t>(cp));
    i += j;
  }
  return out;
}

// Only \n and \t are escapes; any other backslash stays as it is. A doubled backslash is no escape
// either: two backslashes and an n give one backslash and a line break.
std::wstring Unescape(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\\' && i + 1 < text.size() && (text[i + 1] == L'n' || text[i + 1] == L't')) {
      out.push_back(text[i + 1] == L'n' ? L'\n' : L'\t');
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Adds entries named "section.key" to the table without clearing it, so a later duplicate, or a
// second file read into the same table, replaces the earlier text. True means only that the text
// could be decoded, even if no entry was found.
bool ParseLanguageFile(const char* bytes, std::size_t length, StringTable& table) {
  std::wstring text;
  if (!TextOf(bytes, length, text)) return false;
  std::wstring section;
  std::size_t start = 0;
  while (start < text.size()) {
    // Either character ends a line, so CR LF yields an extra empty line, which is skipped below.
    std::size_t end = text.find_first_of(L"\r\n", start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == L';' || line[0] == L'#') continue;
    if (line[0] == L'[') {
      // A header without its closing bracket, or "[]", leaves the previous section in force; "[ ]"
      // sets an empty one, whose keys are then skipped.
      if (line.back() == L']' && line.size() > 2) section = Trim(line.substr(1, line.size() - 2));
      continue;
    }
    const std::size_t eq = line.find(L'=');
    if (eq == std::wstring::npos) continue;
    const std::wstring key = Trim(line.substr(0, eq));
    if (key.empty() || section.empty()) continue;
    const std::wstring value = Trim(line.substr(eq + 1));
    table[section + L"." + key] = Store(Unescape(std::wstring(plat::UnquotedIniValue(value))));
  }
  return true;
}

// Finds where the [Language] section ends, working on raw bytes so that the rest need not be
// decoded; ASCII bytes never occur inside a longer UTF-8 sequence. For "[Language]\nId=ko\n[Menu]"
// the next "\n[" is at 16, so the result is 17. Without the section or a following one, the whole
// length comes back.
std::size_t HeaderLength(const char* bytes, std::size_t length) {
  if (!bytes || length <= 9) return length;
  const std::string_view all(bytes, length);
  static constexpr std::string_view kHead = "[Language]";
  std::size_t at = std::string_view::npos;
  if (all.substr(0, kHead.size()) == kHead) {
    at = 0;
  } else if (HasBom(bytes, length) && all.substr(3, kHead.size()) == kHead) {
    at = 3;
  } else {
    const std::size_t found = all.find("\n[Language]");
    if (found != std::string_view::npos) at = found + 1;
  }
  if (at == std::string_view::npos) return length;
  const std::size_t next = all.find("\n[", at + kHead.size());
  return next == std::string_view::npos ? length : next + 1;
}

// Succeeds only when the first section is [Language] and gives both a nonempty Id and Name. On
// false, one of the two may still be filled.
bool ReadLanguageHeader(const char* bytes, std::size_t length, std::wstring& id, std::wstring& name) {
  id.clear();
  name.clear();
  if (!bytes) return false;
  // The cut may split a character; the decoder turns the remainder into U+FFFD rather than
  // failing.
  if (length > kHeaderBytes) length = kHeaderBytes;
  length = HeaderLength(bytes, length);
  std::wstring text;
  if (!TextOf(bytes, length, text)) return false;
  bool inside = false, seen = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == L';' || line[0] == L'#') continue;
    if (line[0] == L'[') {
      if (seen) break;
      seen = true;
      inside = line == L"[Language]";
      continue;
    }
    if (!inside) continue;
    const std::size_t eq = line.find(L'=');
    if (eq == std::wstring::npos) continue;
    const std::wstring key = Trim(line.substr(0, eq));
    const std::wstring value = Trim(line.substr(eq + 1));
    if (value.empty()) continue;
    if (key == L"Id") id = value;
    if (key == L"Name") name = value;
    if (!id.empty() && !name.empty()) return true;
  }
  return false;
}

}  // namespace editorlang
