#include "viewer/options/update_build.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdlib>

#include "core/base/perf_log.h"
#include "platform/sys/hooks.h"
#include "platform/text/text.h"
#include "viewer/foundation/hooks.h"

#ifndef PELLAVO_VERSION_MAJOR
#error "the build defines the version parts"
#endif
#ifndef PELLAVO_UPDATE_BASE
#define PELLAVO_UPDATE_BASE ""
#endif
#ifndef PELLAVO_COPYRIGHT
#define PELLAVO_COPYRIGHT "Copyright (C) 2026 the Pellavo authors"
#endif
#ifndef PELLAVO_HOMEPAGE
#define PELLAVO_HOMEPAGE "https://pellavo.app"
#endif
#ifndef PELLAVO_UPDATE_KEYS
#define PELLAVO_UPDATE_KEYS ""
#endif

// Two levels are needed because # does not expand its operand: UPDATE_STR2(PELLAVO_VERSION_MAJOR)
// alone would give the macro's name as text instead of its number.
#define UPDATE_STR2(x) #x
#define UPDATE_STR(x) UPDATE_STR2(x)

namespace options {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The build's list: 64 hex digits per key, keys separated by ';' or blanks.
void AddBuiltKeys(std::vector<PublicKey>& keys) {
  const std::string text = PELLAVO_UPDATE_KEYS;
  std::string digits;
  auto flush = [&] {
    if (digits.size() == 64) {
      PublicKey key{};
      bool ok = true;
      for (size_t i = 0; i < 32 && ok; ++i) {
        const int hi = HexDigit(digits[2 * i]), lo = HexDigit(digits[2 * i + 1]);
        // HexDigit gives -1 for a character that is no hex digit; that ends the loop and drops the
        // whole key.
        ok = hi >= 0 && lo >= 0;
        key[i] = static_cast<std::uint8_t>(hi * 16 + lo);
      }
      if (ok) keys.push_back(key);
    } else if (!digits.empty()) {
      perf::Log("update", "build key ignored (length %zu)", digits.size());
    }
    digits.clear();
  };
  for (char c : text) {
    if (c == ';' || c == ' ' || c == ',') flush();
    else digits += c;
  }
  // The last key has no separator after it, so it is added here. With no digits collected a flush
  // does nothing, which also covers doubled separators and an empty list.
  flush();
}

#ifndef PELLAVO_RELEASE
void AddTestKey(std::vector<PublicKey>& keys) {
  if (!plat::TestHooksOn()) return;
  const char* pem = foundation::HookText(foundation::Hook::TestUpdateKey);
  if (!pem || !*pem) return;
  BIO* bio = BIO_new_mem_buf(pem, -1);
  EVP_PKEY* pkey = bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
  PublicKey key{};
  size_t len = key.size();
  if (pkey && EVP_PKEY_id(pkey) == EVP_PKEY_ED25519 && EVP_PKEY_get_raw_public_key(pkey, key.data(), &len) == 1 &&
      len == key.size()) {
    keys.push_back(key);
    perf::Log("update", "update test key trusted");
  } else {
    perf::Log("update", "update test key unusable");
  }
  EVP_PKEY_free(pkey);
  BIO_free(bio);
}
#endif

}  // namespace

std::uint32_t VersionNumber() {
  // Version 2.5.13 gives 20513. Numbers order like versions only while the minor and patch parts
  // stay below 100: 1.100.0 and 2.0.0 would both give 20000.
  return PELLAVO_VERSION_MAJOR * 10000u + PELLAVO_VERSION_MINOR * 100u + PELLAVO_VERSION_PATCH;
}

const char* ProductVersion() {
  return UPDATE_STR(PELLAVO_VERSION_MAJOR) "." UPDATE_STR(PELLAVO_VERSION_MINOR) "." UPDATE_STR(
      PELLAVO_VERSION_PATCH);
}

const char* FileVersion() {
  return UPDATE_STR(PELLAVO_VERSION_MAJOR) "." UPDATE_STR(PELLAVO_VERSION_MINOR) "." UPDATE_STR(
      PELLAVO_VERSION_PATCH) ".0";
}

std::wstring Copyright() { return plat::Utf8ToWide(PELLAVO_COPYRIGHT); }
std::wstring Homepage() { return plat::Utf8ToWide(PELLAVO_HOMEPAGE); }

std::wstring BaseAddress() {
  std::string base = PELLAVO_UPDATE_BASE;
#ifndef PELLAVO_RELEASE
  if (plat::TestHooksOn()) {
    if (const char* test = foundation::HookText(foundation::Hook::TestUpdateBase); test && *test) base = test;
  }
#endif
  while (!base.empty() && base.back() == '/') base.pop_back();
  return plat::Utf8ToWide(base);
}

std::vector<PublicKey> TrustedKeys() {
  std::vector<PublicKey> keys;
  AddBuiltKeys(keys);
#ifndef PELLAVO_RELEASE
  AddTestKey(keys);
#endif
  return keys;
}

}  // namespace options
