// lea-kat --sets: the runnable sets and GHASH forms, one line.
// lea-kat --batch: reads lines
//   MODE key= iv= aad= tag=|taglen= pieces= set= ghash= data= [cipher=lea|aes]
// (values hex, "-" for empty; MODE gcm-enc, gcm-dec, ccm-enc, ccm-dec, cmac)
// and answers each with "out=HEX tag=HEX rc=N" ("-" for empty). pieces is the
// size of each data call of GCM and CMAC (0: one call). A line it cannot read
// gets "error=TEXT".
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive/crypto/aes.h"
#include "archive/crypto/auth_modes.h"
#include "archive/crypto/ghash.h"
#include "archive/crypto/lea_auth.h"
#include "archive/crypto/lea.h"

namespace {

using namespace cipher;
using Bytes = std::vector<uint8_t>;

// The cipher as auth::Cmac, auth::Ccm and auth::Gcm take it: a key type with static functions.
// Run<AesBlock> relies on those templates for its modes.
struct AesBlock {
  using Key = AesEncryptContext;
  static void SetKey(Key* key, const uint8_t* mk, uint32_t mkLen) { AesSetEncryptKey(mk, mkLen, key); }
  static void Encrypt(uint8_t* out, const uint8_t* in, const Key* key) {
    // The result is built in a local block and copied last, so out and in may be the same buffer.
    uint8_t block[16];
    AesEncryptBlock(in, block, key);
    std::memcpy(out, block, 16);
  }
  // Counter mode: each counter block is encrypted and XORed over up to 16 bytes. With len 20 the
  // first round takes 16 bytes and the second 4.
  static void Ctr(uint8_t* out, const uint8_t* in, uint32_t len, uint8_t* ctr, const Key* key) {
    uint8_t stream[16];
    for (uint32_t at = 0; at < len; at += 16) {
      Encrypt(stream, ctr, key);
      const uint32_t take = len - at < 16 ? len - at : 16;
      for (uint32_t i = 0; i < take; ++i) out[at + i] = in[at + i] ^ stream[i];
      // Adds one to the counter as a 16-byte big-endian number: the loop moves left only while a
      // byte wraps to zero, so an ending of 00 ff becomes 01 00. After a short block the counter
      // keeps the value just used.
      if (take == 16)
        for (int b = 15; b >= 0 && ++ctr[b] == 0; --b) {
        }
    }
  }
};

// LEA through its public routines, that is the implementation table.
struct LeaBlock {
  using Key = LeaKeyContext;
  static void SetKey(Key* key, const uint8_t* mk, uint32_t mkLen) { LeaSetKey(key, mk, mkLen); }
};
// This and the two structs after it give LEA's own mode functions the static interface Run
// expects, so one Run body drives both them and the generic templates.
struct LeaCmac {
  using Context = LeaCmacContext;
  static void Init(Context* c, const uint8_t* mk, uint32_t n) { LeaCmacInit(c, mk, n); }
  static void Update(Context* c, const uint8_t* d, int32_t n) { LeaCmacUpdate(c, d, n); }
  static void Final(Context* c, uint8_t* m, int32_t n) { LeaCmacFinal(c, m, n); }
};
struct LeaCcm {
  static constexpr auto Encrypt = &LeaCcmEncrypt;
  static constexpr auto Decrypt = &LeaCcmDecrypt;
};
struct LeaGcm {
  using Context = LeaGcmContext;
  static void Init(Context* c, const uint8_t* mk, uint32_t n) { LeaGcmInit(c, mk, n); }
  static void SetCounter(Context* c, const uint8_t* iv, int32_t n) { LeaGcmSetCounter(c, iv, n); }
  static void SetAad(Context* c, const uint8_t* a, int32_t n) { LeaGcmSetAad(c, a, n); }
  static void Crypt(Context* c, uint8_t* out, const uint8_t* in, int32_t n, bool enc) {
    (enc ? LeaGcmEncrypt : LeaGcmDecrypt)(c, out, in, n);
  }
  static int Final(Context* c, uint8_t* t, int32_t n) { return LeaGcmFinal(c, t, n); }
};

// Both the names accepted in set= and the ones --sets probes, so an entry added here reaches both.
const struct {
  const char* name;
  LeaImplementationSet set;
} kSets[] = {{"generic", LeaImplementationSet::kGeneric}, {"sse2", LeaImplementationSet::kSse2},
             {"avx2", LeaImplementationSet::kAvx2},       {"xop", LeaImplementationSet::kXop},
             {"xop+avx2", LeaImplementationSet::kXopAvx2}};

// Both "-" and an empty string give no bytes. An odd number of digits fails; on a bad digit out
// may already hold the bytes before it.
bool ParseHex(const std::string& s, Bytes* out) {
  out->clear();
  if (s == "-") return true;
  if (s.size() % 2) return false;
  for (size_t i = 0; i < s.size(); i += 2) {
    unsigned v = 0;
    // sscanf alone would accept a blank or a sign, as in "+5", so both characters are also checked
    // to be hex digits.
    if (std::sscanf(s.c_str() + i, "%2x", &v) != 1 || !std::isxdigit(s[i]) || !std::isxdigit(s[i + 1])) return false;
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

std::string Hex(const uint8_t* p, size_t n) {
  if (n == 0) return "-";
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

// Runs one request and formats its answer. The mode types default to the generic templates over B;
// LEA passes its own instead, which is why LeaBlock needs no more than a key type and SetKey.
template <class B, class CmacT = auth::Cmac<B>, class CcmT = auth::Ccm<B>, class GcmT = auth::Gcm<B>>
std::string Run(const std::string& mode, const Bytes& key, const Bytes& iv, const Bytes& aad, const Bytes& tagIn,
                uint32_t tagLen, size_t pieces, const Bytes& data) {
  // Must not be zero, or the loops below would never advance. With 40 bytes of data, pieces=16
  // gives calls of 16, 16 and 8, and pieces=0 a single call of 40.
  const size_t piece = pieces ? pieces : (data.empty() ? 1 : data.size());
  Bytes out(data.size()), tag(tagLen);
  int rc = 0;
  // An empty vector's data() may be null; where a call should get a real address with length 0, it
  // gets this byte's.
  uint8_t none = 0;
  if (mode == "cmac") {
    // Static, so successive requests reuse the same context; Init has to come first each time.
    static typename CmacT::Context ctx;
    CmacT::Init(&ctx, key.data(), static_cast<uint32_t>(key.size()));
    for (size_t at = 0; at < data.size(); at += piece)
      CmacT::Update(&ctx, data.data() + at, static_cast<int32_t>(std::min(piece, data.size() - at)));
    CmacT::Final(&ctx, tag.empty() ? &none : tag.data(), static_cast<int32_t>(tagLen));
    out.clear();
  } else if (mode == "gcm-enc" || mode == "gcm-dec") {
    const bool enc = mode == "gcm-enc";
    static typename GcmT::Context ctx;
    GcmT::Init(&ctx, key.data(), static_cast<uint32_t>(key.size()));
    GcmT::SetCounter(&ctx, iv.empty() ? &none : iv.data(), static_cast<int32_t>(iv.size()));
    if (!aad.empty()) GcmT::SetAad(&ctx, aad.data(), static_cast<int32_t>(aad.size()));
    // The loop makes no call for empty data, so one of zero length is made here.
    if (data.empty()) GcmT::Crypt(&ctx, &none, &none, 0, enc);
    for (size_t at = 0; at < data.size(); at += piece)
      GcmT::Crypt(&ctx, out.data() + at, data.data() + at, static_cast<int32_t>(std::min(piece, data.size() - at)),
                          enc);
    if (enc) {
      tag.resize(tagLen);
      rc = GcmT::Final(&ctx, tag.empty() ? nullptr : tag.data(), static_cast<int32_t>(tagLen));
    } else {
      // For decryption Final receives the expected tag, with its own length rather than tagLen,
      // and rc carries the verdict. The tag is then cleared so the answer shows "-".
      tag = tagIn;
      rc = GcmT::Final(&ctx, tag.empty() ? nullptr : tag.data(), static_cast<int32_t>(tag.size()));
      tag.clear();
    }
    // Only the tag is dropped on failure; the pieces were already written to out, so a reader of
    // the answer has to look at rc.
    if (rc) tag.clear();
  } else if (mode == "ccm-enc" || mode == "ccm-dec") {
    // CCM takes the whole message in one call, so pieces has no effect here. Encryption uses
    // tagLen, decryption the length of the given tag.
    typename B::Key k{};
    B::SetKey(&k, key.data(), static_cast<uint32_t>(key.size()));
    if (mode == "ccm-enc") {
      rc = CcmT::Encrypt(out.data(), tag.data(), data.data(), static_cast<uint32_t>(data.size()), tagLen,
                                 iv.data(), static_cast<uint32_t>(iv.size()), aad.data(),
                                 static_cast<uint32_t>(aad.size()), &k);
    } else {
      rc = CcmT::Decrypt(out.data(), data.data(), static_cast<uint32_t>(data.size()), tagIn.data(),
                                 static_cast<uint32_t>(tagIn.size()), iv.data(), static_cast<uint32_t>(iv.size()),
                                 aad.data(), static_cast<uint32_t>(aad.size()), &k);
      tag.clear();
    }
    // Only code 1 blanks both outputs; after any other code the answer shows out as the call left
    // it.
    if (rc == 1) {
      out.clear();
      tag.clear();
    }
  } else {
    return "error=unknown mode";
  }
  return "out=" + Hex(out.data(), out.size()) + " tag=" + Hex(tag.data(), tag.size()) + " rc=" + std::to_string(rc);
}

// Checks run in a fixed order and the first failure is the answer. The set and GHASH choices are
// global state, so they are made anew for each line, with defaults generic and table; a line never
// inherits the choice of the one before.
std::string Answer(const std::string& line) {
  std::istringstream in(line);
  std::string mode, word;
  in >> mode;
  std::map<std::string, std::string> f;
  while (in >> word) {
    // Splits at the first '='. A repeated field overwrites the earlier value.
    const size_t eq = word.find('=');
    if (eq == std::string::npos) return "error=field without '='";
    f[word.substr(0, eq)] = word.substr(eq + 1);
  }
  Bytes key, iv, aad, tag, data;
  if (!ParseHex(f.count("key") ? f["key"] : "-", &key) || !ParseHex(f.count("iv") ? f["iv"] : "-", &iv) ||
      !ParseHex(f.count("aad") ? f["aad"] : "-", &aad) || !ParseHex(f.count("tag") ? f["tag"] : "-", &tag) ||
      !ParseHex(f.count("data") ? f["data"] : "-", &data))
    return "error=bad hex";
  // strtoul stops at the first character that is not a digit, so "12x" reads as 12 and plain text
  // as 0.
  const uint32_t tagLen = static_cast<uint32_t>(std::strtoul(f.count("taglen") ? f["taglen"].c_str() : "16", nullptr, 10));
  const size_t pieces = std::strtoul(f.count("pieces") ? f["pieces"].c_str() : "0", nullptr, 10);
  if (tagLen > 64) return "error=taglen";
  const std::string set = f.count("set") ? f["set"] : "generic";
  bool known = false;
  for (const auto& s : kSets)
    if (set == s.name) {
      if (!LeaUseImplementation(s.set)) return "error=set not on this processor";
      known = true;
    }
  if (!known) return "error=unknown set";
  const std::string ghash = f.count("ghash") ? f["ghash"] : "table";
  if (ghash != "table" && ghash != "clmul") return "error=unknown ghash";
  // Called for the table form too, since an earlier line may have switched to clmul.
  if (!GhashUseClmul(ghash == "clmul")) return "error=ghash not on this processor";
  if (f.count("cipher") && f["cipher"] == "aes") return Run<AesBlock>(mode, key, iv, aad, tag, tagLen, pieces, data);
  if (f.count("cipher") && f["cipher"] != "lea") return "error=unknown cipher";
  return Run<LeaBlock, LeaCmac, LeaCcm, LeaGcm>(mode, key, iv, aad, tag, tagLen, pieces, data);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string arg = argc > 1 ? argv[1] : "";
  if (arg == "--sets") {
    std::string line;
    // Support is probed by selecting each set in turn, so the last usable one stays active until
    // the selection is made again below.
    for (const auto& s : kSets)
      if (cipher::LeaUseImplementation(s.set)) line += std::string(line.empty() ? "" : " ") + s.name;
    cipher::LeaSelectImplementation();
    line += " ghash:table";
    if (cipher::GhashUseClmul(true)) line += " ghash:clmul";
    cipher::GhashSelect();
    std::printf("%s\n", line.c_str());
    return 0;
  }
  if (arg == "--batch") {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.empty()) continue;
      std::printf("%s\n", Answer(line).c_str());
      // Flushed per answer, so a program driving this through pipes can read each reply before it
      // sends the next line.
      std::fflush(stdout);
    }
    return 0;
  }
  std::fprintf(stderr, "usage: lea-kat --sets | --batch\n");
  return 2;
}
