// LEA's CMAC, CCM and GCM: every set and both GHASH forms give the same
// bytes, by forced dispatch, and the modes keep their edge cases and
// argument rules.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "archive/crypto/lea_auth.h"
#include "hex.h"

namespace {

using namespace cipher;
using Bytes = std::vector<uint8_t>;

// Names every set, also those this processor lacks; the loop below skips any that
// LeaUseImplementation refuses.
constexpr LeaImplementationSet kAllSets[] = {LeaImplementationSet::kGeneric, LeaImplementationSet::kSse2,
                                             LeaImplementationSet::kAvx2, LeaImplementationSet::kXop,
                                             LeaImplementationSet::kXopAvx2};

// Runs body for every runnable set with each GHASH form.
template <class F>
void ForEachSetAndForm(F body) {
  // Counts the combinations that really ran, so that a loop which skipped everything can't pass as
  // a success.
  int ran = 0;
  for (auto set : kAllSets) {
    if (!LeaUseImplementation(set)) continue;
    for (bool clmul : {false, true}) {
      if (!GhashUseClmul(clmul)) {
        ADD_FAILURE() << "no carry-less multiplication here";
        continue;
      }
      SCOPED_TRACE(testing::Message() << "set " << static_cast<int>(set) << (clmul ? " ghash:clmul" : " ghash:table"));
      body();
      ++ran;
    }
  }
  // Both selections are shared by the whole process, so the normal ones are put back before the
  // next test.
  LeaSelectImplementation();
  GhashSelect();
  // Two sets with two GHASH forms each is the least that must have run.
  EXPECT_GE(ran, 4);
}

struct GcmResult {
  Bytes ct, tag;
  int rc;
};
// Encrypts one message in calls of at most piece bytes and returns ciphertext, full tag and the
// result of Final. The context is static and reused, so LeaGcmInit must leave nothing of the
// message before.
GcmResult GcmSeal(const Bytes& key, const Bytes& iv, const Bytes& aad, const Bytes& pt, size_t piece) {
  static LeaGcmContext ctx;
  LeaGcmInit(&ctx, key.data(), static_cast<uint32_t>(key.size()));
  LeaGcmSetCounter(&ctx, iv.data(), static_cast<int32_t>(iv.size()));
  LeaGcmSetAad(&ctx, aad.data(), static_cast<int32_t>(aad.size()));
  GcmResult r{Bytes(pt.size()), Bytes(16), 0};
  uint8_t none = 0;
  // For an empty plaintext the loop below makes no call, and this one marks the message as an
  // encryption so that Final writes a tag. For other messages it also shows that an empty call
  // changes nothing.
  LeaGcmEncrypt(&ctx, &none, &none, 0);
  for (size_t at = 0; at < pt.size(); at += piece)
    LeaGcmEncrypt(&ctx, r.ct.data() + at, pt.data() + at, static_cast<int32_t>(std::min(piece, pt.size() - at)));
  r.rc = LeaGcmFinal(&ctx, r.tag.data(), 16);
  return r;
}

// All three modes over one parameter sweep, as one byte string.
Bytes Sweep() {
  // Collects every result into one string, so comparing two sets is a single comparison. Agreement
  // between piece sizes is not checked here, only that each set gives the same bytes for the same
  // piece size.
  Bytes all;
  auto add = [&](const Bytes& b) { all.insert(all.end(), b.begin(), b.end()); };
  for (size_t keyLen : {16, 24, 32}) {
    const Bytes key = Pattern(keyLen, 21);
    LeaKeyContext lk;
    // The key is set inside the sweep, so the key schedule also comes from the set under test.
    LeaSetKey(&lk, key.data(), static_cast<uint32_t>(keyLen));
    for (size_t len : {0, 1, 15, 16, 17, 63, 64, 100, 200}) {
      const Bytes pt = Pattern(len, static_cast<uint32_t>(len + 1));
      for (size_t ivLen : {12, 8, 20})
        for (size_t piece : {1, 15, 16, 17}) {
          // Lengths divisible by three, here 0, 15 and 63, run without additional data and the
          // others with 20 bytes of it.
          const GcmResult r = GcmSeal(key, Pattern(ivLen, 22), Pattern(len % 3 ? 20 : 0, 23), pt, piece);
          EXPECT_EQ(r.rc, 0);
          add(r.ct);
          add(r.tag);
        }
      // One buffer takes the ciphertext and then the 16-byte tag.
      Bytes ccm(len + 16);
      EXPECT_EQ(LeaCcmEncrypt(ccm.data(), ccm.data() + len, pt.data(), static_cast<uint32_t>(len), 16,
                              Pattern(13, 24).data(), 13, Pattern(30, 25).data(), 30, &lk),
                0);
      add(ccm);
      for (size_t piece : {1, 15, 16, 17}) {
        LeaCmacContext cm;
        LeaCmacInit(&cm, key.data(), static_cast<uint32_t>(keyLen));
        for (size_t at = 0; at < len; at += piece)
          LeaCmacUpdate(&cm, pt.data() + at, static_cast<int32_t>(std::min(piece, len - at)));
        Bytes mac(16);
        LeaCmacFinal(&cm, mac.data(), 16);
        add(mac);
      }
    }
  }
  return all;
}

TEST(LeaAuth, EverySetAndGhashFormGivesTheSameBytes) {
  // The portable set with table GHASH supplies the reference. It is forced here because the normal
  // selection may be another one.
  ASSERT_TRUE(LeaUseImplementation(LeaImplementationSet::kGeneric));
  ASSERT_TRUE(GhashUseClmul(false));
  const Bytes reference = Sweep();
  ForEachSetAndForm([&] { EXPECT_EQ(Sweep(), reference); });
}

TEST(LeaAuth, GcmTwelveByteIvStartsAtCounterOneAndEncryptsFromTwo) {
  ForEachSetAndForm([] {
    const Bytes key = Pattern(16, 31), iv = Pattern(12, 32), pt = Pattern(16, 33);
    LeaGcmContext ctx;
    LeaGcmInit(&ctx, key.data(), 16);
    LeaGcmSetCounter(&ctx, iv.data(), 12);
    uint8_t block[16], e[16];
    // For a 12-byte IV the first counter block is the IV followed by a big-endian 1. Its
    // encryption is kept for the tag, so the data begins at counter 2.
    std::memcpy(block, iv.data(), 12);
    std::memcpy(block + 12, "\0\0\0\1", 4);
    LeaEncryptBlock(e, block, &ctx.key);
    // The mask has to be ready as soon as the counter is set, before any data arrives.
    EXPECT_EQ(ToHex(ctx.tagMask, 16), ToHex(e, 16));
    uint8_t ct[16];
    LeaGcmEncrypt(&ctx, ct, pt.data(), 16);
    block[15] = 2;
    LeaEncryptBlock(e, block, &ctx.key);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(ct[i], pt[i] ^ e[i]);
  });
}

TEST(LeaAuth, GcmPiecesDecryptionInPlaceAndFinalRules) {
  ForEachSetAndForm([] {
    const Bytes key = Pattern(32, 41), iv = Pattern(12, 42), aad = Pattern(9, 43), pt = Pattern(35, 44);
    const GcmResult whole = GcmSeal(key, iv, aad, pt, 35);
    LeaGcmContext ctx;
    LeaGcmInit(&ctx, key.data(), 32);
    LeaGcmSetCounter(&ctx, iv.data(), 12);
    LeaGcmSetAad(&ctx, aad.data(), 9);
    Bytes ct(35);
    size_t at = 0;
    // The pieces add up to 35 and end at bytes 1, 16, 32 and 35: one fills a started block, one is
    // a whole block and the last stays partial.
    for (size_t piece : {1, 15, 16, 3}) {
      LeaGcmEncrypt(&ctx, ct.data() + at, pt.data() + at, static_cast<int32_t>(piece));
      at += piece;
    }
    uint8_t tag[16];
    ASSERT_EQ(LeaGcmFinal(&ctx, tag, 16), 0);
    EXPECT_EQ(ct, whole.ct);
    EXPECT_EQ(ToHex(tag, 16), ToHex(whole.tag));
    // In place, other pieces: the plaintext back and the tag matches.
    LeaGcmSetCounter(&ctx, iv.data(), 12);
    LeaGcmSetAad(&ctx, aad.data(), 9);
    Bytes buf = ct;
    // 17 and 18 bytes split the message inside the second block, a cut the encryption above did
    // not use. Setting the counter again was enough to start a new message under the same key.
    LeaGcmDecrypt(&ctx, buf.data(), buf.data(), 17);
    LeaGcmDecrypt(&ctx, buf.data() + 17, buf.data() + 17, 18);
    EXPECT_EQ(buf, pt);
    EXPECT_EQ(LeaGcmFinal(&ctx, tag, 16), 0);
    // A changed tag byte: -1.
    LeaGcmSetCounter(&ctx, iv.data(), 12);
    LeaGcmSetAad(&ctx, aad.data(), 9);
    LeaGcmDecrypt(&ctx, buf.data(), ct.data(), 35);
    // A single flipped bit in the last byte must be noticed, so all 16 bytes take part in the
    // comparison.
    tag[15] ^= 1;
    EXPECT_EQ(LeaGcmFinal(&ctx, tag, 16), -1);
    // After final a message without set-AAD is a message without AAD.
    LeaGcmSetCounter(&ctx, iv.data(), 12);
    LeaGcmEncrypt(&ctx, buf.data(), pt.data(), 35);
    ASSERT_EQ(LeaGcmFinal(&ctx, tag, 16), 0);
    const GcmResult noAad = GcmSeal(key, iv, {}, pt, 35);
    EXPECT_EQ(buf, noAad.ct);
    EXPECT_EQ(ToHex(tag, 16), ToHex(noAad.tag));
    // GMAC: made by an empty encrypt call, verified by final alone.
    LeaGcmSetCounter(&ctx, iv.data(), 12);
    LeaGcmSetAad(&ctx, aad.data(), 9);
    uint8_t none = 0;
    LeaGcmEncrypt(&ctx, &none, &none, 0);
    uint8_t gmac[16];
    ASSERT_EQ(LeaGcmFinal(&ctx, gmac, 16), 0);
    // A fresh context that sees no data call, so Final takes gmac as the tag to check.
    LeaGcmContext check;
    LeaGcmInit(&check, key.data(), 32);
    LeaGcmSetCounter(&check, iv.data(), 12);
    LeaGcmSetAad(&check, aad.data(), 9);
    EXPECT_EQ(LeaGcmFinal(&check, gmac, 16), 0);
    // Tag lengths: 12 writes 12 bytes, 17 writes nothing, 3 wipes.
    uint8_t out[20];
    std::memset(out, 0xAA, sizeof out);
    LeaGcmSetCounter(&ctx, iv.data(), 12);
    LeaGcmEncrypt(&ctx, buf.data(), pt.data(), 35);
    // A tag length above 16 is refused without ending the message: the 12-byte request after it
    // still gives the right tag.
    EXPECT_EQ(LeaGcmFinal(&ctx, out, 17), -1);
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(LeaGcmFinal(&ctx, out, 12), 0);
    // A short tag is the start of the full one, and the byte after it keeps its 0xAA.
    EXPECT_EQ(ToHex(out, 12), ToHex(noAad.tag.data(), 12));
    EXPECT_EQ(out[12], 0xAA);
    // A length below the smallest allowed one is also an error, but it clears the whole context,
    // key included. That is why the comparison with an all-zero context follows.
    EXPECT_EQ(LeaGcmFinal(&ctx, out, 3), -1);
    static const LeaGcmContext zero{};
    EXPECT_EQ(0, std::memcmp(&ctx, &zero, sizeof ctx));
    EXPECT_EQ(LeaGcmFinal(nullptr, out, 16), -1);
    // A bad key length leaves a wiped context.
    LeaGcmInit(&check, key.data(), 20);
    EXPECT_EQ(0, std::memcmp(&check, &zero, sizeof check));
  });
}

TEST(LeaAuth, CmacSubkeysAndMacLengths) {
  ForEachSetAndForm([] {
    const Bytes key = Pattern(16, 51), m = Pattern(16, 52);
    LeaCmacContext ctx;
    LeaCmacInit(&ctx, key.data(), 16);
    uint8_t mac[17], want[16], block[16];
    // Empty: E(K2 ^ 80 00 ... 00).
    std::memcpy(block, ctx.k2, 16);
    block[0] ^= 0x80;
    LeaEncryptBlock(want, block, &ctx.key);
    LeaCmacFinal(&ctx, mac, 16);
    EXPECT_EQ(ToHex(mac, 16), ToHex(want, 16));
    // One whole block: E(M ^ K1).
    for (int i = 0; i < 16; ++i) block[i] = m[i] ^ ctx.k1[i];
    LeaEncryptBlock(want, block, &ctx.key);
    // No new init after the Final above: Final has to leave the context ready for the next message
    // under the same key.
    LeaCmacUpdate(&ctx, m.data(), 16);
    const LeaCmacContext before = ctx;
    std::memset(mac, 0xAA, sizeof mac);
    // A length of 0, a length above 16 and a null output are refused. Neither context nor buffer
    // may change, so the valid call below can still finish the message.
    LeaCmacFinal(&ctx, mac, 0);
    LeaCmacFinal(&ctx, mac, 17);
    LeaCmacFinal(&ctx, nullptr, 16);
    EXPECT_EQ(0, std::memcmp(&before, &ctx, sizeof ctx));
    EXPECT_EQ(mac[0], 0xAA);
    LeaCmacFinal(&ctx, mac, 8);
    // A shortened MAC is the start of the full one, and byte 8 must be left as it was.
    EXPECT_EQ(ToHex(mac, 8), ToHex(want, 8));
    EXPECT_EQ(mac[8], 0xAA);
  });
}

// rc is the expected result: 1 for refused arguments and 0 for success. nullData passes null for
// both the input and the output.
struct CcmCase {
  uint32_t nonceLen, tagLen, len;
  bool nullTag, nullAad, nullData;
  int rc;
};
// Nonces may have 7 to 13 bytes and tags an even length from 4 to 16. The message length must fit
// in 15 minus nonceLen bytes: 13 leaves two bytes, so 65535 passes and 65536 does not, while 12
// leaves three. Null data is accepted only together with length 0.
const CcmCase kCcmCases[] = {
    {6, 16, 16, false, false, false, 1},     {14, 16, 16, false, false, false, 1},
    {13, 2, 16, false, false, false, 1},     {13, 5, 16, false, false, false, 1},
    {13, 18, 16, false, false, false, 1},    {13, 16, 16, true, false, false, 1},
    {13, 16, 16, false, true, false, 1},     {13, 16, 16, false, false, true, 1},
    {13, 16, 65536, false, false, false, 1},  // past the 2-byte length field
    {12, 16, 65536, false, false, false, 0}, {13, 16, 65535, false, false, false, 0},
    {7, 4, 0, false, false, false, 0},       {13, 16, 0, false, false, true, 0},
};

TEST(LeaAuth, CcmArgumentRulesAndFailedTagsLeaveNoPlaintext) {
  ForEachSetAndForm([] {
    LeaKeyContext key;
    LeaSetKey(&key, Pattern(24, 61).data(), 24);
    const Bytes nonce = Pattern(14, 62), aad = Pattern(10, 63);
    for (const auto& c : kCcmCases) {
      SCOPED_TRACE(testing::Message() << c.nonceLen << "/" << c.tagLen << "/" << c.len);
      const Bytes pt = Pattern(c.len, 64);
      // The tag buffer holds 20 bytes, so even the 18-byte case would stay inside it, and the fill
      // shows any byte written.
      Bytes ct(c.len, 0xAA), tag(20, 0xAA);
      const int rc = LeaCcmEncrypt(c.nullData ? nullptr : ct.data(), c.nullTag ? nullptr : tag.data(),
                                   c.nullData ? nullptr : pt.data(), c.len, c.tagLen, nonce.data(), c.nonceLen,
                                   c.nullAad ? nullptr : aad.data(), 10, &key);
      ASSERT_EQ(rc, c.rc);
      // Refused arguments must leave both buffers alone. Nothing was encrypted, so there is
      // nothing to decrypt either.
      if (rc == 1) {
        EXPECT_EQ(ct, Bytes(c.len, 0xAA));
        EXPECT_EQ(tag, Bytes(20, 0xAA));
        continue;
      }
      EXPECT_EQ(tag[c.tagLen], 0xAA);
      Bytes back(c.len);
      EXPECT_EQ(LeaCcmDecrypt(back.data(), ct.data(), c.len, tag.data(), c.tagLen, nonce.data(), c.nonceLen,
                              aad.data(), 10, &key),
                0);
      EXPECT_EQ(back, pt);
    }
    // In place both ways; a changed byte gives -1 and a zeroed buffer.
    const Bytes pt = Pattern(50, 65);
    Bytes buf = pt;
    uint8_t tag[16];
    ASSERT_EQ(LeaCcmEncrypt(buf.data(), tag, buf.data(), 50, 16, nonce.data(), 11, aad.data(), 10, &key), 0);
    Bytes ct = buf;
    ASSERT_EQ(LeaCcmDecrypt(buf.data(), buf.data(), 50, tag, 16, nonce.data(), 11, aad.data(), 10, &key), 0);
    EXPECT_EQ(buf, pt);
    // Changes one ciphertext bit while keeping the tag. The output starts as 0x55, so the zeros
    // expected below must have been written by the failed call.
    ct[7] ^= 4;
    Bytes out(50, 0x55);
    EXPECT_EQ(LeaCcmDecrypt(out.data(), ct.data(), 50, tag, 16, nonce.data(), 11, aad.data(), 10, &key), -1);
    EXPECT_EQ(out, Bytes(50, 0));
  });
}

}  // namespace

namespace {

// Every mode slot holds a stub after a reset; the first call through any of
// them selects the set again and gives the bytes of the selected routine.
TEST(LeaAuth, TheModeSlotsStartAtStubsThatSelectOnFirstUse) {
  const Bytes key = Pattern(16, 71), iv = Pattern(12, 72), pt = Pattern(20, 73);
  cipher::LeaSelectImplementation();
  // Taken with the normally selected routines, as the reference for the call through the stubs.
  const GcmResult selected = GcmSeal(key, iv, {}, pt, 20);
  // One slot from each mode is remembered, to be compared after the reset and again after the
  // first call.
  const auto chosenGcm = cipher::gLeaTable.gcmFinal.load();
  const auto chosenCmac = cipher::gLeaTable.cmacFinal.load();
  const auto chosenCcm = cipher::gLeaTable.ccmDecrypt.load();
  cipher::LeaResetToEntryStubs();
  EXPECT_NE(cipher::gLeaTable.gcmFinal.load(), chosenGcm);
  EXPECT_NE(cipher::gLeaTable.cmacFinal.load(), chosenCmac);
  EXPECT_NE(cipher::gLeaTable.ccmDecrypt.load(), chosenCcm);
  const GcmResult viaStub = GcmSeal(key, iv, {}, pt, 20);
  EXPECT_EQ(viaStub.ct, selected.ct);
  EXPECT_EQ(viaStub.tag, selected.tag);
  EXPECT_EQ(cipher::gLeaTable.gcmFinal.load(), chosenGcm);
  // GcmSeal calls only GCM routines, so finding the CMAC and CCM slots restored shows that one
  // stub fills in the whole table.
  EXPECT_EQ(cipher::gLeaTable.cmacFinal.load(), chosenCmac);
  EXPECT_EQ(cipher::gLeaTable.ccmDecrypt.load(), chosenCcm);
}

}  // namespace
