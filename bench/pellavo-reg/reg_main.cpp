// pellavo-reg [-k KEY] get NAME | set NAME dword VALUE | set NAME sz VALUE | set NAME protected TEXT | del NAME
// on HKCU\Software\Pellavo, or on KEY: a key under HKCU when it starts with "Software\"
// ("Software\Pellavo\Explorer"), else a subkey of the product key ("Explorer"). "get" prints "dword N" or "sz TEXT" (other types by number and
// size); exit 0 done, 1 not found or refused by the store, 2 bad usage. "protected" stores a secret as the
// viewer's key store does: the text without leading and trailing blanks, CRs and LFs, as UTF-16LE units
// protected for the user (REG_BINARY); it is never written in clear.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/crypto/data_protect.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace {

constexpr const wchar_t* kProductKey = L"Software\\Pellavo";

int Usage() {
  std::fprintf(stderr,
               "usage: pellavo-reg [-k KEY] get NAME\n"
               "       pellavo-reg [-k KEY] set NAME dword VALUE\n"
               "       pellavo-reg [-k KEY] set NAME sz VALUE\n"
               "       pellavo-reg [-k KEY] set NAME protected TEXT\n"
               "       pellavo-reg [-k KEY] del NAME\n");
  return 2;
}

bool ParseDword(const char* text, DWORD& out) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  const bool negative = text[0] == '-';
  if (negative) {
    const long long v = std::strtoll(text, &end, 10);
    if (errno || *end || v < -2147483648LL) return false;
    out = static_cast<DWORD>(static_cast<std::int32_t>(v));
    return true;
  }
  const unsigned long long v = std::strtoull(text, &end, 0);
  if (errno || *end || v > 0xFFFFFFFFull) return false;
  out = static_cast<DWORD>(v);
  return true;
}

// The protected form of a secret: its trimmed UTF-16LE units through plat::ProtectData.
bool ProtectSecret(const std::string& utf8, std::vector<std::uint8_t>& blob) {
  std::wstring text = plat::Utf8ToWide(utf8);
  auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; };
  std::size_t first = 0, last = text.size();
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  const std::u16string units = plat::WideToUtf16(std::wstring_view(text).substr(first, last - first));
  if (units.empty()) return false;
  std::vector<std::uint8_t> plain;
  for (const char16_t c : units) {
    plain.push_back(static_cast<std::uint8_t>(c & 0xFF));
    plain.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  const bool ok = plat::ProtectData(plain.data(), plain.size(), blob);
  std::fill(plain.begin(), plain.end(), 0);
  return ok;
}

int Fail(const char* what, LSTATUS rc) {
  std::fprintf(stderr, "pellavo-reg: %s failed (%ld)\n", what, static_cast<long>(rc));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::wstring keyPath = kProductKey;
  if (argc >= 3 && std::strcmp(argv[1], "-k") == 0) {
    const std::wstring sub = plat::Utf8ToWide(argv[2]);
    if (sub.empty() || sub.front() == L'\\' || sub.back() == L'\\') return Usage();
    // A path from "Software\" is a key under HKEY_CURRENT_USER; any other is below the product key.
    constexpr std::wstring_view kSoftware = L"software\\";
    bool underUser = sub.size() > kSoftware.size();
    for (size_t i = 0; underUser && i < kSoftware.size(); ++i)
      underUser = std::towlower(static_cast<wint_t>(sub[i])) == static_cast<wint_t>(kSoftware[i]);
    keyPath = underUser ? sub : keyPath + L"\\" + sub;
    argv += 2;
    argc -= 2;
  }
  const wchar_t* keyName = keyPath.c_str();
  if (argc < 3) return Usage();
  const std::string verb = argv[1];
  const std::wstring name = plat::Utf8ToWide(argv[2]);
  if (name.empty()) return Usage();
  if (verb == "get" && argc == 3) {
    HKEY key = nullptr;
    LSTATUS rc = RegOpenKeyExW(HKEY_CURRENT_USER, keyName, 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) return Fail("open", rc);
    DWORD type = 0;
    std::vector<BYTE> data;
    rc = plat::RegGetValue(key, name.c_str(), type, data);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return Fail("get", rc);
    if (type == REG_DWORD && data.size() == 4) {
      DWORD v = 0;
      std::memcpy(&v, data.data(), 4);
      std::printf("dword %lu\n", static_cast<unsigned long>(v));
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
      std::printf("sz %s\n", plat::WideToUtf8(plat::RegBytesToString(data.data(), data.size())).c_str());
    } else {
      std::printf("type %lu bytes %zu\n", static_cast<unsigned long>(type), data.size());
    }
    return 0;
  }
  if (verb == "set" && argc == 5) {
    const std::string kind = argv[3];
    DWORD value = 0;
    if (kind == "dword" && !ParseDword(argv[4], value)) return Usage();
    if (kind != "dword" && kind != "sz" && kind != "protected") return Usage();
    std::vector<std::uint8_t> blob;
    if (kind == "protected" && !ProtectSecret(argv[4], blob)) return Fail("protect", ERROR_INVALID_DATA);
    HKEY key = nullptr;
    LSTATUS rc = RegCreateKeyExW(HKEY_CURRENT_USER, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                                 &key, nullptr);
    if (rc != ERROR_SUCCESS) return Fail("open", rc);
    if (kind == "protected") {
      rc = RegSetValueExW(key, name.c_str(), 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size()));
    } else {
      rc = kind == "dword" ? plat::RegSetDword(key, name.c_str(), value)
                           : plat::RegSetString(key, name.c_str(), plat::Utf8ToWide(argv[4]));
    }
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? 0 : Fail("set", rc);
  }
  if (verb == "del" && argc == 3) {
    HKEY key = nullptr;
    LSTATUS rc = RegOpenKeyExW(HKEY_CURRENT_USER, keyName, 0, KEY_WRITE, &key);
    if (rc != ERROR_SUCCESS) return Fail("open", rc);
    rc = RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? 0 : Fail("del", rc);
  }
  return Usage();
}
