/*
 * Reads a signature text, checks that one of the given Ed25519 keys signed it, and compares its
 * values with what the caller expects. ParseAndVerify demands fixed lines in fixed order, picks
 * the key by its id and verifies the raw bytes of the text before it fills its output. Whether the
 * signed values are the wanted ones is decided afterwards: Matches compares name, version and
 * target, RunMatches the arguments, and the downloader the size and hash. The functions share no
 * state, so a caller must not stop after the first step.
 */
#include "viewer/options/update_signature.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <memory>

#include "platform/text/text.h"

namespace options {
namespace {

// The position here is also the index into values in ParseAndVerify, so the order is part of the
// format. The sha256 line must stay next to last, because the signed bytes end after it.
constexpr const char* kLines[] = {"pellavo-update-signature", "key", "name", "version", "target",
                                  "run",                      "size", "sha256", "sig"};
constexpr size_t kLineCount = sizeof kLines / sizeof kLines[0];

}  // namespace

std::string HexOf(const unsigned char* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    // The high half comes first: 0xAF gives "af". Lowercase matters because ids and hashes are
    // compared as text with values that LowerHex has accepted.
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

namespace {

template <typename T>
bool Decimal(const std::string& text, T& out) {
  // Each number has one accepted spelling: "0" passes, "07" does not. 20 digits are the length of
  // the largest 64-bit value; from_chars still refuses what does not fit T, such as 4294967296 for
  // a 32-bit version.
  if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool LowerHex(const std::string& text, size_t digits) {
  if (text.size() != digits) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Strict base64 of exactly 64 bytes (88 characters with "==").
bool Base64Signature(const std::string& text, unsigned char out[64]) {
  if (text.size() != 88 || text.compare(86, 2, "==") != 0) return false;
  for (size_t i = 0; i < 86; ++i) {
    const char c = text[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
      return false;
  }
  unsigned char buf[67];
  // EVP_DecodeBlock counts the padding as zero bytes: 88 characters give 88 / 4 * 3 = 66 bytes, of
  // which the first 64 are the signature. The buffer therefore has to be larger than the result.
  if (EVP_DecodeBlock(buf, reinterpret_cast<const unsigned char*>(text.data()), 88) != 66) return false;
  std::memcpy(out, buf, 64);
  return true;
}

}  // namespace

std::string KeyIdOf(const options::PublicKey& key) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(key.data(), key.size(), digest);
  // 8 bytes give the 16 hex digits that ParseAndVerify demands of the key line.
  return HexOf(digest, 8);
}

bool ParseAndVerify(const std::string& text, const std::vector<options::PublicKey>& keys, Signature& out,
                    const char** reason) {
  auto fail = [&](const char* why) {
    if (reason) *reason = why;
    return false;
  };
  if (text.size() > kMaxSignatureBytes) return fail("too long");
  if (text.find('\r') != std::string::npos) return fail("carriage return");
  if (text.find('\0') != std::string::npos) return fail("nul");
  std::string values[kLineCount];
  size_t pos = 0, signedEnd = 0;
  for (size_t i = 0; i < kLineCount; ++i) {
    const size_t end = text.find('\n', pos);
    if (end == std::string::npos) return fail("missing line");
    const std::string line = text.substr(pos, end - pos);
    const size_t nameLen = std::strlen(kLines[i]);
    // The length is tested first, so line[nameLen] exists. The value is everything after one
    // space, further spaces included; it may be empty here and is judged below.
    if (line.size() < nameLen + 1 || line.compare(0, nameLen, kLines[i]) != 0 || line[nameLen] != ' ')
      return fail("line out of order");
    values[i] = line.substr(nameLen + 1);
    if (i == kLineCount - 2) signedEnd = end + 1;  // the signed bytes end after the sha256 line
    pos = end + 1;
  }
  // The last line needs its newline as well, and nothing may follow it.
  if (pos != text.size()) return fail("extra text");
  if (values[0] != "1") return fail("format");
  Signature s;
  s.keyId = values[1];
  s.name = values[2];
  s.target = values[4];
  s.run = values[5];
  s.sha256 = values[7];
  if (!LowerHex(s.keyId, 16)) return fail("key id");
  if (s.name.empty() || s.target.empty() || s.run.empty()) return fail("empty field");
  if (!Decimal(values[3], s.version) || !Decimal(values[6], s.size)) return fail("number");
  if (!LowerHex(s.sha256, 64)) return fail("sha256");
  unsigned char sig[64];
  if (!Base64Signature(values[8], sig)) return fail("base64");
  const options::PublicKey* key = nullptr;
  // The id only selects a key; the verification below decides. With no key in the list every
  // signature is refused as "unknown key".
  for (const auto& k : keys)
    if (KeyIdOf(k) == s.keyId) key = &k;
  if (!key) return fail("unknown key");
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), key->size()), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Ed25519 takes no separate digest, so the digest argument is null and the whole message goes to
  // EVP_DigestVerify in one call.
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
    return fail("openssl");
  if (EVP_DigestVerify(ctx.get(), sig, sizeof sig, reinterpret_cast<const unsigned char*>(text.data()),
                       signedEnd) != 1)
    return fail("bad signature");
  // Reached only after the signature has verified; a failure before this leaves out untouched.
  out = std::move(s);
  return true;
}

bool Matches(const Signature& sig, const Expected& expected, const char** reason) {
  auto fail = [&](const char* why) {
    if (reason) *reason = why;
    return false;
  };
  if (sig.name != expected.name) return fail("name");
  if (sig.version != expected.version) return fail("version");
  if (sig.target != expected.target) return fail("target");
  // With a floor of 20513 version 20513 is refused and 20514 passes. Version 0 can never be above
  // a floor, so it passes only when the caller marks the file as unversioned.
  if (sig.version <= expected.floor && !(expected.unversioned && sig.version == 0)) return fail("not newer");
  return true;
}

bool RunMatches(const Signature& sig, const std::string& runArg) {
  // An empty run field is refused by ParseAndVerify, so the signature needs "-" to say that there
  // are no arguments.
  return sig.run == (runArg.empty() ? std::string("-") : runArg);
}

bool HashFile(const std::wstring& path, std::string& sha256, std::uint64_t& size) {
  const int fd = ::open(plat::PathToOs(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
  std::unique_ptr<unsigned char[]> buf(new unsigned char[1 << 20]);
  size = 0;
  // A read of 0 bytes is the end of the file and leaves ok true, so an empty file succeeds with
  // size 0. On a read error size may already have changed, while sha256 is set only on success.
  while (ok) {
    const ssize_t n = ::read(fd, buf.get(), 1 << 20);
    if (n < 0) ok = false;
    if (n <= 0) break;
    size += static_cast<std::uint64_t>(n);
    ok = EVP_DigestUpdate(ctx.get(), buf.get(), static_cast<size_t>(n)) == 1;
  }
  ::close(fd);
  unsigned char digest[32];
  unsigned len = 0;
  if (!ok || EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1 || len != 32) return false;
  sha256 = HexOf(digest, 32);
  return true;
}

}  // namespace options
