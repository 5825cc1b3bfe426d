// The AI service key at rest: the UTF-16LE units of the trimmed key protected for the current
// user (plat::ProtectData, AES-256-GCM under the user's 0600 key file) as the REG_BINARY value
// AiApiKeyEnc. The clear text lives only in the request that needs it; every buffer that held
// it is cleansed before it is freed, and the log names only its length.
#include <openssl/crypto.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "platform/crypto/data_protect.h"
#include "platform/win/last_error.h"
#include "viewer/region/ai_client.h"
#include "viewer/region/region_tools.h"

namespace region::ai {
namespace {

constexpr wchar_t kKeyValue[] = L"AiApiKeyEnc";

// -1 not read yet, 0 absent, 1 present.
int& KeyState() {
  // Shared by HasApiKey, SaveApiKey, NoteKeyState and ForgetKeyState, so the settings are read
  // once rather than at each question; a failed write leaves it as it was.
  static int state = -1;
  return state;
}

template <typename T>
void Cleanse(T& buffer) {
  // The byte count covers whole elements, not characters; the buffer keeps its size and only its
  // contents turn to zero.
  if (!buffer.empty()) OPENSSL_cleanse(buffer.data(), buffer.size() * sizeof(buffer[0]));
}

}  // namespace

// For an all-blank key `first` reaches `last` and the result is empty, which SaveApiKey takes as a
// request to delete the value.
std::wstring TrimKey(const std::wstring& key) {
  auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; };
  std::size_t first = 0, last = key.size();
  while (first < last && blank(key[first])) ++first;
  while (last > first && blank(key[last - 1])) --last;
  return key.substr(first, last - first);
}

bool ReadStoredKey(std::vector<std::uint8_t>& blob) {
  blob.clear();
  if (!regsettings::ReadBinary(kKeyValue, blob) || blob.empty()) {
    blob.clear();
    return false;
  }
  return true;
}

std::wstring LoadApiKey() {
  std::vector<std::uint8_t> blob;
  if (!ReadStoredKey(blob)) return {};
  std::vector<std::uint8_t> plain;
  if (!plat::UnprotectData(blob.data(), blob.size(), plain)) return {};
  // Low byte first, as SaveApiKey writes them; the division drops an odd last byte.
  std::u16string units(plain.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(plain[2 * i] | (plain[2 * i + 1] << 8));
  Cleanse(plain);
  std::wstring wide;
  // One wchar_t per unit is the most that can be needed, so the string never reallocates and
  // leaves an uncleansed copy behind.
  wide.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      // A surrogate pair becomes one wchar_t: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600. A lone surrogate is kept as it stands.
      wide += static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      wide += static_cast<wchar_t>(c);
    }
  }
  Cleanse(units);
  std::wstring trimmed = TrimKey(wide);
  Cleanse(wide);
  return trimmed;
}

// Tells only whether a value is stored; it isn't decrypted, so LoadApiKey can still return an
// empty key.
bool HasApiKey() {
  int& state = KeyState();
  if (state < 0) {
    std::vector<std::uint8_t> blob;
    state = ReadStoredKey(blob) ? 1 : 0;
  }
  return state == 1;
}

void NoteKeyState(bool present) { KeyState() = present ? 1 : 0; }
void ForgetKeyState() { KeyState() = -1; }

bool SaveApiKey(const std::wstring& key) {
  std::wstring trimmed = TrimKey(key);
  if (trimmed.empty()) {
    const wchar_t* const names[] = {kKeyValue};
    regsettings::DeleteMatchingValues(regsettings::kProductKey, names, 1, nullptr, 0, nullptr);
    KeyState() = 0;
    perf::Log("regionai", "key cleared");
    return true;
  }
  std::vector<std::uint8_t> plain;
  // Four bytes is the most a character takes (a surrogate pair), so push_back never reallocates
  // and frees a buffer with clear text in it.
  plain.reserve(trimmed.size() * 4);
  for (const wchar_t c : trimmed) {
    const auto put = [&plain](std::uint32_t unit) {
      plain.push_back(static_cast<std::uint8_t>(unit & 0xFF));
      plain.push_back(static_cast<std::uint8_t>(unit >> 8));
    };
    const auto cp = static_cast<std::uint32_t>(c);
    if (cp >= 0x10000) {
      // The inverse of LoadApiKey's join: 0x1F600 - 0x10000 = 0xF600 splits into 0xD800 + 0x3D and
      // 0xDC00 + 0x200.
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
  }
  const std::size_t length = trimmed.size();
  Cleanse(trimmed);
  std::vector<std::uint8_t> blob;
  const bool sealed = plat::ProtectData(plain.data(), plain.size(), blob);
  Cleanse(plain);
  if (!sealed) {
    perf::Log("regionai", "key protect failed err=%lu", static_cast<unsigned long>(GetLastError()));
    return false;
  }
  const bool written = regsettings::WriteBinary(kKeyValue, blob.data(), blob.size());
  if (written) KeyState() = 1;
  perf::Log("regionai", "key saved ok=%d len=%zu", written ? 1 : 0, length);
  return written;
}

}  // namespace region::ai
