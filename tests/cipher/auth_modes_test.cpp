// CMAC, CCM and GCM checked over AES, where published vectors and OpenSSL
// give an independent answer, and then over LEA in every runnable set and
// both GHASH forms.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cstring>
#include <vector>

#include "archive/crypto/aes.h"
#include "archive/crypto/auth_modes.h"
#include "archive/crypto/ghash.h"
#include "hex.h"

namespace {

using namespace cipher;
using Bytes = std::vector<uint8_t>;

// Adapts AES to the shape the mode templates call for: a Key type, SetKey, a one-block Encrypt and
// a Ctr routine. Cmac, Ccm and Gcm below are the same templates with this cipher plugged in, so
// their results can be held against OpenSSL.
struct AesBlock {
  using Key = AesEncryptContext;
  static void SetKey(Key* key, const uint8_t* mk, uint32_t mkLen) { AesSetEncryptKey(mk, mkLen, key); }
  // The argument order differs from AesEncryptBlock, which takes the input first. The result goes
  // through a local block, so out and in may be the same buffer.
  static void Encrypt(uint8_t* out, const uint8_t* in, const Key* key) {
    uint8_t block[16];
    AesEncryptBlock(in, block, key);
    std::memcpy(out, block, 16);
  }
  // Encrypts the counter for each block and XORs the result over the data, so the same call also
  // decrypts, in place if wanted. The counter moves on only after a whole block: with len 20 it
  // advances once, and the block used for the last 4 bytes stays in ctr for the caller to deal
  // with.
  static void Ctr(uint8_t* out, const uint8_t* in, uint32_t len, uint8_t* ctr, const Key* key) {
    uint8_t stream[16];
    for (uint32_t at = 0; at < len; at += 16) {
      Encrypt(stream, ctr, key);
      const uint32_t take = len - at < 16 ? len - at : 16;
      for (uint32_t i = 0; i < take; ++i) out[at + i] = in[at + i] ^ stream[i];
      // Adds one to the counter as a 16-byte big-endian number. The loop goes on only while a byte
      // wraps to zero, so an ending of 00 ff becomes 01 00 and stops there.
      if (take == 16)
        for (int b = 15; b >= 0 && ++ctr[b] == 0; --b) {
        }
    }
  }
};
using Cmac = auth::Cmac<AesBlock>;
using Ccm = auth::Ccm<AesBlock>;
using Gcm = auth::Gcm<AesBlock>;

// Runs body with each GHASH form this processor has.
template <class F>
void ForEachGhashForm(F body) {
  // A fatal assertion inside body returns from body only, so the other form still runs and the
  // selection is still restored afterwards.
  for (bool clmul : {false, true}) {
    if (!GhashUseClmul(clmul)) {
      // A processor without the instruction makes the test fail visibly, so that half the coverage
      // can't vanish unnoticed.
      ADD_FAILURE_AT(__FILE__, __LINE__) << "no carry-less multiplication here";
      continue;
    }
    SCOPED_TRACE(clmul ? "ghash:clmul" : "ghash:table");
    body();
  }
  // The chosen form is shared by the whole process, so the normal choice is put back for the tests
  // that follow.
  GhashSelect();
}

// The independent GCM answer. The cipher is set first without key or IV, because the IV length has
// to be known before the IV itself is handed over. Returns the ciphertext and puts the full
// 16-byte tag in tag.
Bytes OpensslGcm(const Bytes& key, const Bytes& iv, const Bytes& aad, const Bytes& pt, Bytes* tag) {
  const EVP_CIPHER* c = key.size() == 16 ? EVP_aes_128_gcm() : key.size() == 24 ? EVP_aes_192_gcm() : EVP_aes_256_gcm();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, c, nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr);
  EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), iv.data());
  int n = 0;
  // A null output pointer tells OpenSSL that the bytes are additional data and not plaintext.
  if (!aad.empty()) EVP_EncryptUpdate(ctx, nullptr, &n, aad.data(), static_cast<int>(aad.size()));
  Bytes out(pt.size() + 16);
  int total = 0;
  if (!pt.empty()) EVP_EncryptUpdate(ctx, out.data(), &total, pt.data(), static_cast<int>(pt.size()));
  EVP_EncryptFinal_ex(ctx, out.data() + total, &n);
  out.resize(pt.size());
  tag->resize(16);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag->data());
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

// The independent CCM answer, returned as ciphertext followed by the tag, the layout AesCcm uses
// too. CCM puts the nonce, tag and message lengths into its first block, so all three are given
// before any data is processed.
Bytes OpensslCcm(const Bytes& key, const Bytes& nonce, const Bytes& aad, const Bytes& pt, int tagLen) {
  const EVP_CIPHER* c = key.size() == 16 ? EVP_aes_128_ccm() : key.size() == 24 ? EVP_aes_192_ccm() : EVP_aes_256_ccm();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, c, nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_CCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr);
  // With a null buffer this sets only the tag length. It must come before the key and nonce are
  // set.
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_CCM_SET_TAG, tagLen, nullptr);
  EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), nonce.data());
  int n = 0;
  // Null output and null input together announce the total plaintext length, which CCM needs
  // before the additional data.
  EVP_EncryptUpdate(ctx, nullptr, &n, nullptr, static_cast<int>(pt.size()));
  if (!aad.empty()) EVP_EncryptUpdate(ctx, nullptr, &n, aad.data(), static_cast<int>(aad.size()));
  Bytes out(pt.size() + static_cast<size_t>(tagLen));
  uint8_t dummy[1];
  // Null pointers have meanings of their own in CCM updates, as in the calls above. An empty
  // message therefore passes a dummy byte with length 0, so that the call still counts as the
  // payload.
  EVP_EncryptUpdate(ctx, pt.empty() ? dummy : out.data(), &n, pt.empty() ? dummy : pt.data(), static_cast<int>(pt.size()));
  EVP_EncryptFinal_ex(ctx, dummy, &n);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_CCM_GET_TAG, tagLen, out.data() + pt.size());
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

// The independent CMAC answer. OpenSSL's CMAC is told its block cipher by name, built from the key
// size: 24 bytes gives AES-192-CBC.
Bytes OpensslCmac(const Bytes& key, const Bytes& msg) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  char name[16];
  std::snprintf(name, sizeof name, "AES-%zu-CBC", key.size() * 8);
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, name, 0), OSSL_PARAM_construct_end()};
  EVP_MAC_init(ctx, key.data(), key.size(), params);
  EVP_MAC_update(ctx, msg.data(), msg.size());
  Bytes out(16);
  size_t n = 0;
  EVP_MAC_final(ctx, out.data(), &n, out.size());
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  return out;
}

// Encrypts one message through the code under test, cut into calls of at most piece bytes.
// Ciphertext and tag must not depend on the cut: 33 bytes with piece 16 go in as 16, 16 and 1.
Bytes AesGcmEncrypt(const Bytes& key, const Bytes& iv, const Bytes& aad, const Bytes& pt, size_t piece, Bytes* tag) {
  Gcm::Context ctx;
  Gcm::Init(&ctx, key.data(), static_cast<uint32_t>(key.size()));
  Gcm::SetCounter(&ctx, iv.data(), static_cast<int32_t>(iv.size()));
  if (!aad.empty()) Gcm::SetAad(&ctx, aad.data(), static_cast<int32_t>(aad.size()));
  Bytes out(pt.size());
  uint8_t none = 0;
  // An empty message still needs one encrypting call. Without it Final would take the tag buffer
  // as a tag to check, which is how the decryption of an empty message works in the OpenSSL
  // comparison below.
  if (pt.empty()) Gcm::Crypt(&ctx, &none, &none, 0, true);
  for (size_t at = 0; at < pt.size(); at += piece) {
    const size_t take = std::min(piece, pt.size() - at);
    Gcm::Crypt(&ctx, out.data() + at, pt.data() + at, static_cast<int32_t>(take), true);
  }
  tag->resize(16);
  EXPECT_EQ(Gcm::Final(&ctx, tag->data(), 16), 0);
  return out;
}

// All fields are hex text. The test decodes the inputs and compares its results with cipher and
// tag as text.
struct GcmVector {
  const char *key, *iv, *aad, *plain, *cipher, *tag;
};
// The GCM submission's AES test cases 1 to 5.
constexpr char kP[] =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255";
constexpr char kC[] =
    "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091473f5985";
// The first 60 bytes of the 64-byte plaintext above. They end 12 bytes into the fourth block,
// which brings in the padding of a partial last block.
constexpr char kP60[] = "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39";
constexpr char kC60[] = "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091";
// The first four entries use 12-byte IVs, which become the counter block directly. The last has 8
// bytes, so its starting counter has to be derived through GHASH.
const GcmVector kGcmVectors[] = {
    {"00000000000000000000000000000000", "000000000000000000000000", "", "", "", "58e2fccefa7e3061367f1d57a4e7455a"},
    {"00000000000000000000000000000000", "000000000000000000000000", "", "00000000000000000000000000000000",
     "0388dace60b6a392f328c2b971b2fe78", "ab6e47d42cec13bdf53a67b21257bddf"},
    {"feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888", "", kP, kC, "4d5c2af327cd64a62cf35abd2ba6fab4"},
    {"feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888", "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     kP60, kC60, "5bc94fbc3221a5db94fae95ae7121a47"},
    {"feffe9928665731c6d6a8f9467308308", "cafebabefacedbad", "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     kP60,
     "61353b4c2806934a777ff51fa22a4755699b2a714fcdc6f83766e5f97b6c742373806900e49f24b22b097544d4896b424989b5e1ebac0f07c23f4598",
     "3612d2e79e3b0785561be14aaca2fccb"},
};

TEST(AuthModes, GcmPublishedVectorsInEveryPieceSizeAndGhashForm) {
  ForEachGhashForm([] {
    for (const auto& v : kGcmVectors) {
      // 15 and 17 drift across block boundaries, 16 stays on them, and 1000 is longer than any of
      // the plaintexts and so gives a single call.
      for (size_t piece : {1, 15, 16, 17, 1000}) {
        Bytes tag;
        const Bytes ct = AesGcmEncrypt(Hex(v.key), Hex(v.iv), Hex(v.aad), Hex(v.plain), piece, &tag);
        EXPECT_EQ(ToHex(ct), v.cipher) << piece;
        EXPECT_EQ(ToHex(tag), v.tag) << piece;
      }
    }
  });
}

TEST(AuthModes, GcmMatchesOpensslForKeyIvAadAndLengthsInPlaceBothWays) {
  ForEachGhashForm([] {
    // Only an IV of 12 bytes is used as it stands; 8, 20 and 1 go through GHASH. The lengths run
    // from 0 to 40 one by one and then 53, 66, 79 and 92.
    for (size_t keyLen : {16, 24, 32})
      for (size_t ivLen : {12, 8, 20, 1})
        for (size_t aadLen : {0, 5, 16, 33})
          for (size_t len = 0; len <= 100; len += (len < 40 ? 1 : 13)) {
            const Bytes key = Pattern(keyLen, 1), iv = Pattern(ivLen, 2), aad = Pattern(aadLen, 3),
                        pt = Pattern(len, static_cast<uint32_t>(len));
            Bytes want;
            const Bytes ct = OpensslGcm(key, iv, aad, pt, &want);
            for (size_t piece : {1, 15, 16, 17}) {
              SCOPED_TRACE(testing::Message() << keyLen << "/" << ivLen << "/" << aadLen << "/" << len << "/" << piece);
              Bytes tag;
              ASSERT_EQ(AesGcmEncrypt(key, iv, aad, pt, piece, &tag), ct);
              ASSERT_EQ(tag, want);
              // Decrypted in place, piece by piece: the tag still matches.
              Gcm::Context ctx;
              Gcm::Init(&ctx, key.data(), static_cast<uint32_t>(keyLen));
              Gcm::SetCounter(&ctx, iv.data(), static_cast<int32_t>(ivLen));
              Gcm::SetAad(&ctx, aad.data(), static_cast<int32_t>(aadLen));
              Bytes buf = ct;
              for (size_t at = 0; at < len; at += piece) {
                const size_t take = std::min(piece, len - at);
                Gcm::Crypt(&ctx, buf.data() + at, buf.data() + at, static_cast<int32_t>(take), false);
              }
              ASSERT_EQ(buf, pt);
              // After decryption Final reads the tag buffer and returns 0 on a match. When len is
              // 0 the loop above makes no call, so this also covers checking a tag with no data
              // call at all.
              ASSERT_EQ(Gcm::Final(&ctx, want.data(), 16), 0);
            }
          }
  });
}

// A counter one step from wrapping its last 32 bits: SP 800-38D's inc32
// keeps the first 96 bits, a 128-bit increment would carry into them.
TEST(AuthModes, GcmCounterWrapsItsLast32BitsOnly) {
  // The five blocks are encrypted in three calls and then recomputed one at a time with plain AES,
  // so the expected keystream does not come from the mode's own counter code.
  const Bytes key = Pattern(16, 9), pt = Pattern(80, 10);
  Gcm::Context ctx;
  Gcm::Init(&ctx, key.data(), 16);
  const Bytes iv = Pattern(8, 11);
  Gcm::SetCounter(&ctx, iv.data(), 8);
  uint8_t start[16];
  // Keeps the first 12 bytes that SetCounter derived and forces the last four to ff ff ff fe, so
  // the wrap comes at the third block.
  std::memcpy(start, ctx.counter, 12);
  std::memcpy(start + 12, "\xff\xff\xff\xfe", 4);
  std::memcpy(ctx.counter, start, 16);
  Bytes ct(80);
  Gcm::Crypt(&ctx, ct.data(), pt.data(), 48, true);      // whole blocks: ...fffe, ...ffff, ...0000
  // These 20 bytes finish block 3 and take 4 bytes of block 4. The next call supplies the other
  // 12, so the rest of that keystream block must be kept between calls.
  Gcm::Crypt(&ctx, ct.data() + 48, pt.data() + 48, 20, true);  // one more whole, a partial
  Gcm::Crypt(&ctx, ct.data() + 68, pt.data() + 68, 12, true);
  AesEncryptContext aes;
  AesSetEncryptKey(key.data(), 16, &aes);
  uint8_t block[16], stream[16];
  std::memcpy(block, start, 16);
  for (int b = 0; b < 5; ++b) {
    AesEncryptBlock(block, stream, &aes);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(ct[16 * b + i], pt[16 * b + i] ^ stream[i]) << b;
    auth::Inc32(block);
    // Holds after each step, including the one where the last four bytes go from ff ff ff ff to
    // zero.
    EXPECT_EQ(0, std::memcmp(block, start, 12));
  }
}

// out is the ciphertext with the tag appended. In the first example 4 plaintext bytes and a 4-byte
// tag give 8 bytes, 7162015b and then 4dac255d.
struct CcmVector {
  const char *key, *nonce, *aad, *plain, *out;
  uint32_t tagLen;
};
// SP 800-38C appendix C, examples 1 to 3.
const CcmVector kCcmVectors[] = {
    {"404142434445464748494a4b4c4d4e4f", "10111213141516", "0001020304050607", "20212223", "7162015b4dac255d", 4},
    {"404142434445464748494a4b4c4d4e4f", "1011121314151617", "000102030405060708090a0b0c0d0e0f",
     "202122232425262728292a2b2c2d2e2f", "d2a1f0e051ea5f62081a7792073d593d1fc64fbfaccd", 6},
    {"404142434445464748494a4b4c4d4e4f", "101112131415161718191a1b", "000102030405060708090a0b0c0d0e0f10111213",
     "202122232425262728292a2b2c2d2e2f3031323334353637",
     "e3b201a9f5b71a7a9b1ceaeccd97e70b6176aad9a4428aa5484392fbc1b09951", 8},
};

// Encrypts, decrypts the result again and expects the plaintext back with a matching tag, so each
// caller tests both directions. Returns ciphertext and tag in one buffer.
Bytes AesCcm(const Bytes& key, const Bytes& nonce, const Bytes& aad, const Bytes& pt, uint32_t tagLen) {
  AesEncryptContext aes;
  AesSetEncryptKey(key.data(), static_cast<unsigned>(key.size()), &aes);
  Bytes out(pt.size() + tagLen);
  EXPECT_EQ(Ccm::Encrypt(out.data(), out.data() + pt.size(), pt.data(), static_cast<uint32_t>(pt.size()), tagLen,
                         nonce.data(), static_cast<uint32_t>(nonce.size()), aad.data(),
                         static_cast<uint32_t>(aad.size()), &aes),
            0);
  Bytes back(pt.size());
  EXPECT_EQ(Ccm::Decrypt(back.data(), out.data(), static_cast<uint32_t>(pt.size()), out.data() + pt.size(), tagLen,
                         nonce.data(), static_cast<uint32_t>(nonce.size()), aad.data(),
                         static_cast<uint32_t>(aad.size()), &aes),
            0);
  EXPECT_EQ(back, pt);
  return out;
}

TEST(AuthModes, CcmPublishedVectorsAndOpensslAcrossNoncesTagsAndAadEncodings) {
  for (const auto& v : kCcmVectors)
    EXPECT_EQ(ToHex(AesCcm(Hex(v.key), Hex(v.nonce), Hex(v.aad), Hex(v.plain), v.tagLen)), v.out);
  // The length field takes 15 minus the nonce length, so nonces of 7 and 13 bytes give its widest
  // and narrowest forms, 8 and 2 bytes. Additional data below 65280 bytes has a 2-byte length
  // prefix and from there on a 6-byte one, hence the pair 65279 and 65280. With 14 bytes, prefix
  // and data fill exactly one block.
  for (size_t keyLen : {16, 24, 32})
    for (size_t nonceLen : {7, 12, 13})
      for (uint32_t tagLen : {4, 10, 16})
        for (size_t aadLen : {0, 1, 14, 65279, 65280})
          for (size_t len : {0, 1, 16, 17, 100}) {
            SCOPED_TRACE(testing::Message() << keyLen << "/" << nonceLen << "/" << tagLen << "/" << aadLen << "/" << len);
            const Bytes key = Pattern(keyLen, 4), nonce = Pattern(nonceLen, 5), aad = Pattern(aadLen, 6),
                        pt = Pattern(len, 7);
            ASSERT_EQ(AesCcm(key, nonce, aad, pt, tagLen), OpensslCcm(key, nonce, aad, pt, static_cast<int>(tagLen)));
          }
}

TEST(AuthModes, CmacRfc4493VectorsAndOpensslInEveryPieceSize) {
  const Bytes key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
  const Bytes msg = Hex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  // Each length is a prefix of msg: nothing, one whole block, two and a half blocks, and four
  // whole blocks. CMAC treats a whole last block and a padded one with different subkeys, so both
  // kinds are needed.
  const struct {
    size_t len;
    const char* mac;
  } kRfc[] = {{0, "bb1d6929e95937287fa37d129b756746"}, {16, "070a16b46b4d4144f79bdd9dd04a287c"},
              {40, "dfa66747de9ae63030ca32611497c827"}, {64, "51f0bebf7e3b9d92fc49741779363cfe"}};
  auto mac = [](const Bytes& k, const uint8_t* m, size_t len, size_t piece) {
    Cmac::Context ctx;
    Cmac::Init(&ctx, k.data(), static_cast<uint32_t>(k.size()));
    // Update can't tell whether a full block is the last one, so it has to hold it back until more
    // data or Final arrives. Pieces of 16 test just that. Length 0 makes no Update call at all.
    for (size_t at = 0; at < len; at += piece)
      Cmac::Update(&ctx, m + at, static_cast<int32_t>(std::min(piece, len - at)));
    Bytes out(16);
    Cmac::Final(&ctx, out.data(), 16);
    return out;
  };
  for (const auto& v : kRfc)
    for (size_t piece : {1, 15, 16, 17, 64}) EXPECT_EQ(ToHex(mac(key, msg.data(), v.len, piece)), v.mac) << v.len;
  for (size_t keyLen : {16, 24, 32})
    for (size_t len = 0; len <= 100; ++len) {
      const Bytes k = Pattern(keyLen, 8), m = Pattern(len, 9);
      for (size_t piece : {1, 15, 16, 17}) ASSERT_EQ(mac(k, m.data(), len, piece), OpensslCmac(k, m)) << keyLen << "/" << len;
    }
}

TEST(AuthModes, GhashFormsAgreeAndTheReductionTableIsLinear) {
  // The entry for a single bit k is 0x01C2 shifted left by k, so entry 128 is 0x01C2 << 7 =
  // 0xE100.
  EXPECT_EQ(kGhashReduction[1], 0x01C2);
  EXPECT_EQ(kGhashReduction[2], 0x0384);
  EXPECT_EQ(kGhashReduction[128], 0xE100);
  // XOR of two indexes must give XOR of their entries, for example entry 3 = 0x01C2 ^ 0x0384 =
  // 0x0246. With the single-bit entries this fixes the whole table, and i equal to j forces entry
  // 0 to be zero.
  for (unsigned i = 0; i < 256; ++i)
    for (unsigned j = 0; j < 256; ++j) ASSERT_EQ(kGhashReduction[i ^ j], kGhashReduction[i] ^ kGhashReduction[j]);
  ASSERT_TRUE(GhashUseClmul(true)) << "no carry-less multiplication here";
  // The line above was only a probe. Both forms are called by name from here on, so the normal
  // selection can go back at once.
  GhashSelect();
  const Bytes h = Pattern(16, 12), data = Pattern(40, 13);
  static uint8_t tableKey[kGhashKeyBytes], clmulKey[kGhashKeyBytes];
  GhashTableKey(tableKey, h.data());
  GhashClmulKey(clmulKey, h.data());
  // Entries are 16 bytes each, and GCM counts the top bit of a byte as the lowest power. Index 128
  // therefore stands for one, and its multiple of H is H itself.
  EXPECT_EQ(0, std::memcmp(tableKey + 128 * 16, h.data(), 16));
  // 1, 17 and 40 leave a partial last block, which both forms must pad alike. Both start from the
  // same state, so its mixing in is compared too.
  for (uint32_t len : {0u, 1u, 16u, 17u, 40u}) {
    uint8_t a[16], b[16];
    std::memcpy(a, Pattern(16, 14).data(), 16);
    std::memcpy(b, a, 16);
    GhashByTable(a, data.data(), len, tableKey);
    GhashByClmul(b, data.data(), len, clmulKey);
    EXPECT_EQ(ToHex(a, 16), ToHex(b, 16)) << len;
  }
}

}  // namespace
