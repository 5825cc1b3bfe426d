/*
 * Checks AES blocks, the AES counter stream, HMAC-SHA1, PBKDF2 and processor feature detection
 * against published vectors, OpenSSL or a hand-filled CPUID record. The ciphers and the MAC follow
 * one order: a zeroed context, then the key, then data, and for the MAC a closing call that writes
 * the result. Feeding the same input whole and in pieces must give the same bytes, since the
 * contexts carry the state between calls. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>

#include "archive/crypto/aes.h"
#include "archive/crypto/cpu_features.h"
#include "archive/crypto/hmac_sha1.h"
#include "hex.h"

namespace {

using namespace cipher;

TEST(Aes, Fips197VectorsWithTheKeyLengthInBytesOrBits) {
  const std::string expected[3] = {"69c4e0d86a7b0430d8cdb78070b4c55a", "dda97ca4864cdfe06eaf70a0ec0d7191",
                                   "8ea2b7ca516745bfeafc49904b496089"};
  const auto plain = Hex("00112233445566778899aabbccddeeff");
  for (int k = 0; k < 3; ++k) {
    // Gives keys of 16, 24 and 32 bytes, for which 10, 12 and 14 rounds are expected.
    const unsigned bytes = 16 + 8 * k;
    std::vector<uint8_t> key(bytes);
    for (unsigned i = 0; i < bytes; ++i) key[i] = static_cast<uint8_t>(i);
    // The two units cannot be confused: the largest length in bytes is 32 and the smallest in bits
    // is 128.
    for (unsigned length : {bytes, bytes * 8}) {
      AesEncryptContext c{};
      ASSERT_EQ(AesSetEncryptKey(key.data(), length, &c), 1);
      EXPECT_EQ(c.rounds, 10u + 2 * k);
      uint8_t out[16];
      ASSERT_EQ(AesEncryptBlock(plain.data(), out, &c), 1);
      EXPECT_EQ(ToHex(out, 16), expected[k]) << length;
    }
  }
}

TEST(Aes, OtherKeyLengthsLeaveAContextThatRefusesToEncrypt) {
  const auto key = Pattern(32, 1);
  AesEncryptContext c{};
  // A good key first, so that rounds goes from 10 to 0 and a refused key is seen to disable a
  // context that worked before.
  ASSERT_EQ(AesSetEncryptKey(key.data(), 16, &c), 1);
  for (unsigned bad : {0u, 15u, 20u, 64u, 129u}) {
    EXPECT_EQ(AesSetEncryptKey(key.data(), bad, &c), 0) << bad;
    EXPECT_EQ(c.rounds, 0u);
    // The 7 is a marker: a refused call must leave the output untouched.
    uint8_t out[16] = {7};
    EXPECT_EQ(AesEncryptBlock(key.data(), out, &c), 0);
    EXPECT_EQ(out[0], 7);
  }
}

// The WinZip AE stream: little-endian counter from 1 in bytes 0-7, which
// OpenSSL's big-endian CTR cannot express, so the oracle is ECB of the
// counter blocks.
TEST(Aes, CtrMatchesEcbOfLittleEndianCountersInAnyPieces) {
  const auto key = Pattern(32, 2);
  // 100 bytes make six full blocks and a last one of 4, so the stream also ends inside a block.
  const auto data = Pattern(100, 3);
  std::vector<uint8_t> want(data);
  {
    EVP_CIPHER_CTX* e = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(e, EVP_aes_256_ecb(), nullptr, key.data(), nullptr);
    for (size_t b = 0; b * 16 < want.size(); ++b) {
      // The output buffer has one block to spare, as EVP_EncryptUpdate may in general write up to
      // a block more than it is given.
      uint8_t counter[16] = {}, ks[32];
      uint64_t n = b + 1;
      // Copies the number as it lies in memory, low byte first on x86; bytes 8 to 15 stay zero.
      // Block 0 uses counter 1.
      std::memcpy(counter, &n, 8);
      int len = 0;
      EVP_EncryptUpdate(e, ks, &len, counter, 16);
      for (size_t i = b * 16; i < std::min(want.size(), b * 16 + 16); ++i) want[i] ^= ks[i - b * 16];
    }
    EVP_CIPHER_CTX_free(e);
  }
  const auto run = [&](std::vector<unsigned> pieces) {
    AesCtrContext c{};
    // Position 16 says that the current key stream block is used up, so the first byte makes a new
    // one. The counter goes up before it is encrypted, which turns the zeroed counter into 1.
    c.position = 16;
    AesSetEncryptKey(key.data(), 32, &c.aes);
    std::vector<uint8_t> buf(data);
    size_t at = 0;
    for (unsigned p : pieces) {
      AesCtrCrypt(buf.data() + at, p, &c);
      at += p;
    }
    return buf;
  };
  EXPECT_EQ(ToHex(run({100})), ToHex(want));
  // The pieces start a block, finish it exactly, and then run over five full blocks and 4 bytes.
  EXPECT_EQ(ToHex(run({1, 15, 84})), ToHex(want));
  std::vector<unsigned> ones(100, 1);
  EXPECT_EQ(ToHex(run(ones)), ToHex(want));
}

TEST(Aes, CounterOfAllOnesWrapsWithoutTouchingTheUpperHalf) {
  const auto key = Pattern(16, 4);
  AesCtrContext c{};
  c.position = 16;
  // The first byte raises the counter, so eight 0xFF bytes become zero. The carry must stop there
  // and leave the 0xA5 half alone.
  std::memset(c.counter, 0xFF, 8);
  std::memset(c.counter + 8, 0xA5, 8);
  AesSetEncryptKey(key.data(), 16, &c.aes);
  uint8_t byte = 0;
  AesCtrCrypt(&byte, 1, &c);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c.counter[i], 0) << i;
  for (int i = 8; i < 16; ++i) EXPECT_EQ(c.counter[i], 0xA5) << i;
}

// Key parts are passed in turn and act as one long key; the first data call closes the key, so
// every part has to come before it.
std::string Hmac(const std::vector<std::vector<uint8_t>>& keyParts, const std::string& data) {
  HmacSha1Context c{};
  for (const auto& part : keyParts) EXPECT_EQ(HmacSha1Key(part.data(), part.size(), &c), 0);
  HmacSha1Data(reinterpret_cast<const uint8_t*>(data.data()), data.size(), &c);
  uint8_t mac[20];
  HmacSha1End(mac, &c);
  return ToHex(mac, 20);
}

TEST(HmacSha1, Rfc2202CasesIncludingHashedKeysGivenInPieces) {
  const std::vector<uint8_t> aa80(80, 0xAA);
  std::vector<uint8_t> k25;
  for (int i = 1; i <= 25; ++i) k25.push_back(static_cast<uint8_t>(i));
  struct Case {
    std::vector<uint8_t> key;
    std::string data, mac;
  } cases[] = {
      {std::vector<uint8_t>(20, 0x0B), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {{'J', 'e', 'f', 'e'}, "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::vector<uint8_t>(20, 0xAA), std::string(50, '\xDD'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {k25, std::string(50, '\xCD'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {std::vector<uint8_t>(20, 0x0C), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {aa80, "Test Using Larger Than Block-Size Key - Hash Key First", "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {aa80, "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hmac({c.key}, c.data), c.mac) << c.data;
    // The same key in pieces: 30 + the rest, crossing the 64-byte block.
    if (c.key.size() > 30) {
      // 30 + 50 bytes: the second part crosses the block size, past which HMAC uses the hash of
      // the key in place of the key.
      std::vector<uint8_t> a(c.key.begin(), c.key.begin() + 30), b(c.key.begin() + 30, c.key.end());
      EXPECT_EQ(Hmac({a, b}, c.data), c.mac) << c.data;
      // 64 + 16 bytes: the first part fills the block exactly and the next one overflows it. Only
      // the 80-byte keys get here; a key of 31 to 63 bytes would put begin() + 64 out of range.
      std::vector<uint8_t> x(c.key.begin(), c.key.begin() + 64), y(c.key.begin() + 64, c.key.end());
      EXPECT_EQ(Hmac({x, y}, c.data), c.mac) << c.data;
    }
  }
}

TEST(HmacSha1, KeyAfterDataIsRefused) {
  HmacSha1Context c{};
  const uint8_t k[4] = {1, 2, 3, 4};
  ASSERT_EQ(HmacSha1Key(k, 4, &c), 0);
  HmacSha1Data(k, 4, &c);
  // A copy from just before the refused call, to show that the call changes nothing in the
  // context.
  HmacSha1Context before = c;
  EXPECT_EQ(HmacSha1Key(k, 4, &c), -1);
  EXPECT_EQ(std::memcmp(&before, &c, sizeof c), 0);
}

TEST(Pbkdf2HmacSha1, MatchesOpensslAtAThousandIterations) {
  struct Case {
    // The key lengths 34, 66, 41 and 7 end inside a 20-byte SHA-1 output, so the last one is cut.
    // Passwords of 64 and 65 bytes lie on either side of the HMAC block size, and an empty
    // password and an empty salt are covered too.
    size_t password, salt, key;
  } cases[] = {{8, 8, 34}, {16, 16, 66}, {0, 8, 20}, {100, 16, 66}, {64, 1, 41}, {65, 0, 7}};
  for (const auto& c : cases) {
    const auto password = Pattern(c.password, 10 + c.password);
    const auto salt = Pattern(c.salt, 20 + c.salt);
    std::vector<uint8_t> ours(c.key), want(c.key);
    // Takes no iteration count, so OpenSSL is given the matching 1000.
    Pbkdf2HmacSha1(password.data(), password.size(), salt.data(), salt.size(), ours.data(), ours.size());
    ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(password.data()), password.size(), salt.data(),
                                     salt.size(), 1000, want.size(), want.data()),
              1);
    EXPECT_EQ(ToHex(ours), ToHex(want)) << c.password << "/" << c.salt << "/" << c.key;
  }
}

TEST(CpuFeatures, AvxAndAvx512NeedTheOsToSaveTheirRegisters) {
  CpuidRecord r;
  r.maxLeaf = 7;
  r.maxExtLeaf = 0x80000001u;
  r.leaf1Edx = 1u << 26;                           // SSE2
  r.leaf1Ecx = (1u << 27) | (1u << 28) | (1u << 1);  // OSXSAVE, AVX, PCLMULQDQ
  r.leaf7Ebx = (1u << 5) | (1u << 16) | (1u << 30);  // AVX2, AVX-512F, AVX-512BW
  r.ext1Ecx = 1u << 11;                            // XOP
  struct Case {
    uint64_t xcr0;
    // Bits 1 and 2 of XCR0 (0x6) stand for the SSE and AVX registers, bits 5 to 7 (0xE0) for the
    // AVX-512 ones. AVX needs 0x6 and AVX-512 needs 0xE6, so 0xE1 turns both off although all
    // three AVX-512 bits are set.
    bool avx, avx512;
  } cases[] = {{0x0, false, false}, {0x6, true, false}, {0x7, true, false}, {0xE7, true, true}, {0xE1, false, false}};
  for (const auto& c : cases) {
    r.xcr0 = c.xcr0;
    CpuFeatures f;
    FeaturesFromCpuid(r, &f);
    EXPECT_EQ(f.flag[kCpuAvx], c.avx) << c.xcr0;
    EXPECT_EQ(f.flag[kCpuAvx2], c.avx) << c.xcr0;
    EXPECT_EQ(f.flag[kCpuAvx512f], c.avx512) << c.xcr0;
    EXPECT_EQ(f.flag[kCpuAvx512bw], c.avx512) << c.xcr0;
    // SSE2 does not depend on XCR0, so it stays on even in the row with 0x0.
    EXPECT_EQ(f.flag[kCpuSse2], 1);
    EXPECT_EQ(f.flag[kCpuPclmulqdq], 1);
    EXPECT_EQ(f.flag[kCpuXop], 1);
  }
  // Without OSXSAVE the AVX flags are off whatever XCR0 would say.
  r.leaf1Ecx &= ~(1u << 27);
  r.xcr0 = 0xE7;
  CpuFeatures f;
  FeaturesFromCpuid(r, &f);
  EXPECT_EQ(f.flag[kCpuAvx2], 0);
  ProbeCpuFeatures(nullptr);  // no effect, no crash
  // Fills the same structure from the real processor, so the last two checks hold on x86-64 only.
  ProbeCpuFeatures(&f);
  EXPECT_EQ(f.flag[kCpuSse2], 1);  // every x86-64 processor
  EXPECT_EQ(f.flag[kCpuLongMode], 1);
}

}  // namespace
