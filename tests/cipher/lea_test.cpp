/*
 * Checks the LEA cipher and its ECB, CBC, CTR, OFB and CFB modes against known vectors, across the
 * instruction sets, and against the rules for counters, IVs and bad arguments. Tests that compare
 * sets go through ForEachRunnableSet, which switches the shared routine table, runs the body and
 * then restores the normal selection. The others run on whatever set is selected. That table is
 * state for the whole process, so a test that changes it must put it back: the last test expects
 * to find the normal selection in place.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "archive/crypto/lea.h"
#include "hex.h"

namespace {

using namespace cipher;

// The generic set comes first on purpose: the cross-set test takes the first set that runs as the
// reference for the others.
constexpr LeaImplementationSet kAllSets[] = {LeaImplementationSet::kGeneric, LeaImplementationSet::kSse2,
                                             LeaImplementationSet::kAvx2, LeaImplementationSet::kXop,
                                             LeaImplementationSet::kXopAvx2};
// Used only to label failures. With no default case, a compiler can warn when a new set has no
// name yet.
const char* Name(LeaImplementationSet s) {
  switch (s) {
    case LeaImplementationSet::kGeneric: return "generic";
    case LeaImplementationSet::kSse2: return "sse2";
    case LeaImplementationSet::kAvx2: return "avx2";
    case LeaImplementationSet::kXop: return "xop";
    case LeaImplementationSet::kXopAvx2: return "xop+avx2";
  }
  return "?";
}

// Runs body once for every set this processor can run (XOP sets are only
// reached by their selection here, without XOP hardware).
template <class F>
void ForEachRunnableSet(F body) {
  // Counts the sets that really ran, so a loop that skipped them all can't pass.
  int ran = 0;
  for (auto set : kAllSets) {
    // A false result means this processor can't run the set, and the body is not called for it.
    if (!LeaUseImplementation(set)) continue;
    SCOPED_TRACE(Name(set));
    body(set);
    ++ran;
  }
  // Puts back the selection the processor would normally get, since the last set tried may be
  // another one.
  LeaSelectImplementation();
  EXPECT_GE(ran, 2);  // generic and SSE2 on every x86-64 processor
}

// mode picks the branch in the test below; the other fields are hex text. ECB has no use for iv.
struct Vector {
  const char *mode, *key, *iv, *plain, *cipher;
};
// The standard's own vectors (KS X 3246), then the designers' reference
// vectors (lea_vs.c): ECB of one and of ten blocks, CBC and CTR of ten
// blocks, for each key length.
const Vector kVectors[] = {
    {"ECB", "0f1e2d3c4b5a69788796a5b4c3d2e1f0", "", "101112131415161718191a1b1c1d1e1f",
     "9fc84e3528c6c6185532c7a704648bfd"},
    {"ECB", "0f1e2d3c4b5a69788796a5b4c3d2e1f0f0e1d2c3b4a59687", "", "202122232425262728292a2b2c2d2e2f",
     "6fb95e325aad1b878cdcf5357674c6f2"},
    {"ECB", "0f1e2d3c4b5a69788796a5b4c3d2e1f0f0e1d2c3b4a5968778695a4b3c2d1e0f", "",
     "303132333435363738393a3b3c3d3e3f", "d651aff647b189c13a8900ca27f9e197"},
    {"ECB", "07ab6305b025d83f79addaa63ac8ad00", "", "f28ae3256aad23b415e028063b610c60", "64d908fcb7ebfef90fd670106de7c7c5"},
    {"ECB", "9b6f9fba56e96aea538bf8272a9f392d", "", "f6decfabfd89cef493b5c0f73be7ed7110e0d96163ba0dbda6341a63884bdc52620afc1ad2a2b891a5bde7c8fb10373da52fba52d2a6a1feeb4547c3bbbb71e0d367d4c72d6ad7d10f019b313212382724044a76ebd4ad17eb65842f0a18803f119d5f9a5509b21d9828e41a2a147895530692b3f66db96f6e3ddb8fbc8a91d6e455a57c94a6d2db07dbca6b293f7ef0fcde99f23a984d6e3c7553cb1a382d0f", "98d85d7d0d136a80ce74864469d77a03ef56ec9b24a7119de09508a04d6f437e670b54b36e2cbde51cdbd01e2cea53332c2a14879ff77e02000a00f159fb1865e7dbed543357917d783f18b06fd8efa6686d2e362bcede94bb7687ecfd7501b79f912740840683722466440d240ef0355604bfcfbc30f16f03d00543582a52718526079355164e6b8cec36e346b9092d9706c48946c497629c9c9055d9d89777"},
    {"ECB", "1437af533069bd7525c1560c78bad2a1e534671c007ef27c", "", "1cb4f4cb6c4bdb5168ea8409727bfd51", "69725c6df912f8b70eb511e6663c5870"},
    {"ECB", "514b8bf141f560412413ed1e40e34ec23a89e99036a4ac4a", "", "3e259684e86179593365fe5cb389e9d1ee489e1e054ee47c97d3eaf2e22888842b8fc6a86050a2f9fd090e2f2c46394f30510f1f034c03dd3e7c0c303ae8ed5f7523bac13766987575e1c452f553d721b3d9480a8403324df92d5733860d6643e38879b8b3cae233649527ae56d94bb13f864fc8ce9ef9348e8ed4e10ebe78983f670b761da5089d91cd3f2996001e669c002e402943e0fac6468a231924adc6", "6239867f34d57b91729410f93797c69e45526f13405ec222edfae682b6c2d75b332430d30bc2479735eccd3bd985657ec965eb93394bd88cdce7a76be81255ab3418d57082770129c3482a2b1e51f14e2c69a24e6405944487b08554d75a35043d713bad5643f6c4fc1c5cf22b3c72479dd060ab92b4da51b76dca855769143608a92ae8ded684a8a6d093765f4149cf1a3753b849368e99d066d2f711c27f75"},
    {"ECB", "4f6779e2bd1e9319c63015acffefd7a791f0ed59df1b700769fe82e2f0668c35", "", "dc31cae3da5e0a11c966b020d7cffede", "eda2042098f667e857a02db8caa7dff2"},
    {"ECB", "de4923f261ac74cf97e481ce674a0b3c3ea98255b150cbff646641b92a7eface", "", "6d6b4bced1568e3e140e228f399eb44de525bd9909e24cd9c18f06ae7cf06b275eab5b34e25ad85dc4df0db31ef78f07d113e45b26634296b533987c867ad3dc77b05a0bdde1da926e0049245f7d25d3c919fd8351fa339e08fa00099045b8578123503d0a121d46dc18dec84357fd1796e212f8d2cfa959828e453fe279a5ff43ab45b1b11628e2d4d0d58914aea03c00142aa4f10b2b2fea946f04c33d1f3c", "b73a0064a429ebe6a7cf35d7adb94f24a2a0ff7a1d835522453a67eb8fb4fed63da51d9634ff4c70a764df3f6f3763e0d3845630774219a819c26eadfd3b93199935a95bd4a951d4467723e12fba1ca4e8b135fa1fb9ed9faa7fdc79d2857f78ac8d8c39c11d33d0ae58b6e5e0ef78195c0c8214ab7d3a82b91f9a7bbe89d6a0796e9debc69aee8811011b9d48eecd8db7bf71566ea6d8a0858e596432e1803d"},
    {"CTR", "fcec3e949e90f8b593e6973823293665", "c9f8cae3d964f0736548e9df62d9e22c", "077d791776e17ec09e45f6a0601b66c0f0d14e2d7febf3a717546199c6f6b14efe8888613ca7e075e8290b277caef441e977a930377c16b96bb813e7adc8a248aab47159380da73e3838ddb6c109694f7b94e3d6483fe2122a1c07b261763d83d3aa3ee6b1385a82581a743675554d516dcd0506fc5dde1a1c2744e028290a674112f7f2f15381a80e78d88de1b926b188cc15a899fe93390882d25a4b09925d", "f867100f73131594f57f403f5d601a2f79cec08627960dfd830105f81347e99e9de2149075edd0926cc8746e2bbdafb87f60527539cc24a715ec792f675acec4130a3f384ae39914c84e14bed71617c1c9f4a84a19049048816d3c84ce17dd27e51c0ed05195ea6fb5c628180be9e25da835de167a4b26595738c8dea69a0a63cf922f49b368b325a41661afb4fd9eb3f0b67b53d186ca6a1ef5925d220d0f70"},
    {"CTR", "841eca0974eec03ae8bd0f57b816eb4f6979a3ca51f2de60", "fcf02408cf55a1d3ebca26da55557174", "532daead19cd3ef4a447b614e7db2b6625c8ad449e6211c06d65f496b189fc60eb566109a73aac845fd9bfbe9ca416d15ead4c7abeb9e1cdd2973a27d1b1e96577e12f53ab86bf6760d6c5b0b976270970480b9278849961e10a0274fdf6c1eac17521736dd8ff0670e7d1d28578e7762340f17414e8c2e3636353657c800b598fbb3d523559f3c756b4ea0c4ad3dd803e3d0609da0fe3bd214d36e298764f19", "3e23f2149f53e864d34e6abda7adf9a3805f27752eeeccda720741991d37343b00fd350306f3bad8a8c0310c7f961fcf46964e389390d0fcca591fe05dc49b488dd2b42918fdad893acf2fa22959c6c5910cb7e57a1ec7c1078890a1b3a39441567e036d3b900a83ed40b4d78361cdb5f2b783bc1a0a416dabcadbd8ded44a76f73ae235763b6e8cedc237b4329f71624e55dc42aec5b380d80420f28594e6b3"},
    {"CTR", "ebe8ee9666d06db769cda8b98f1eab04e7a6a4a899fb9f05cdbb95cbc81fa526", "58d2a1327303ccb51bb9e20d84665967", "79c0e732fccc44d42d3b319b6dfab9f6c205b7e57d7c98ae1bf862d26a1ff53fed7692c7807799d13fe4974ea55a7feff1293895ce63580a323330ee877008f40972ab4e6f252765cd5bceceb9678079ade72d2cace195302812524b248219ee965c3dae0ffd74f89d4bde01f14843fdbde79d91601ed68ac53cd2cf887db0945bdb4dd1a9280af3795ad0d1942651e1ead090ac3241a37fd15ab764fd885650", "cadd51e5bf4a978f797a1c0a630b2fc467400d7744303c873dbe2b52b1e3137cd36ba5232a5ed332b02f20ad2576ba762ec16618ec4ec81a334b201a0a2441385cb9a9335e914fcd1e000b8c6104077f574c21c06182571d6934a47b93f27a86d20b0b7ba6acbb7b0d5624310a828158c1f336ca04a0fa01a6451f0e876933e54cdc32894ab2d39b232c301638abe0bf50ce33344588d0a731bf31db427fe276"},
    {"CBC", "b21006a24718d6bf8ac5addb90e5f44d", "a5a6f3ceeeaa932d4c596845827bee2d", "9b0613ae8634f6fa04d9ef9ac4f4cfa9cb8469401a9d51318bbae3f8fd5587eeb0b534c0f2083320fcb126ba17e3486a036ff6ac98da6f54aeb3d87f3b2383c9bbc670c0d5b914993bf55a22d2dbe8f8130fa3fab18a75fd7beb4ec2850e682582e0d096757222cd894c93ba3c0335bbc30e7712aad5eb96bc0b4da8223ec069cfac5a2b1b59e325ad5eda6a9f84b91cdd117bdccee25a8637badd1b5cda12ff", "b22529ecc47d73ca8cf205be8e889477d02fb65c9923642f674faf7669826c978fb48ac7dd1bbe013507dfb90f0d6bab598fdd34c693b16613f2b478c01dffc4b70b4485bb93430e40e6bc0ebbf353cee51b92d6b4a010f04b1fbe7c2f4f6f2469a2e44bad7968f7f923b8316c21fdf847e5340e1095209bfaa91ea70a5ac63a3939f992ede24e8dba2124508880898ad320870f747d5ce6c775e5cff7c42dca"},
    {"CBC", "604feb8b4288e6ee6196bab96691ededa48c1d414323415b", "9d533146e88f6921160f0914f96c2189", "ab6a2c982d14dac24e0f13e3ce283862c42facab3d0893df26ffd9c96c5c76156137f1bc628e23c3b7953e25ba4d0e0e3b587e49240c5dfc59c66293e2816efa4ca7120f4c265157a6c7a7ef4dbc4ac6cc77af0ae4c350e0770dad58a50290a0346096783505ebe5e44d552ad19a74f43d3448d5c754f3f3487bc002fb08656fe10a85de635379d73ace50bc8c1214ff57364f9113e7ce9e93b9a5772dbb74d0", "556bdadc7531eee888f6de478fb3740fa2bd1522087674f2c6e164dc6fb6087c416bcc7c25295478259d4ebbecfd42d32b97239e459102680a197982ab3ed6d732d2bc8a2e373558b4c5e1c91230b776cb1f026078bca9104cf219bc96065eef44da86a4a3aa99f2ecb9a609d85c6f4f1907b71d49df552bd14343b2c67975196a25d8a2afdc96d3789eeb383f4d5cce42027adbcdc342a341c01945c0b38995"},
    {"CBC", "267e639d2519088a05bd8af4313c47558806b9cb034240c8981d210b5e62cecf", "f14c684218988238a5dd28219d201f38", "99a36ffe6cff1fe706724053997a2dbffaa3103d499da821d4914afe39b526d1cb1fcc7b37d7ef75682f68bfa7577d19072c6476005103ae5a81fa734c23e386e61fd82aacf136da84fca137d2204944e18e6bd585db1a45fe543f682092dfc0b14e9cf413767f7d227ff4a360fe16a850722d431f64755089b322c5fb29a0e8f5511fbfb38d4fc80c6368eb9a186ead1b80b3a617149d35c445a9722610b064", "b5352d1b321d11007a50aa500b7d7dd43c5989bf12e7209d96e4e304c72a5344e4391ed425892c6ad405da1d0acecc677b8076f3280cb785b118077b78be2decbef677227422c18800ef25af03cd693cc13117ab925cf7c3900bfadff7df0a6e1e823916353ba62b968d9dd3aa56ae7aba4bcb468eaf3704cc062172520e946f9b6c0c1801976d3185b6bdfd504d992b74235780153f69a5f32ccff11ec7e004"},
};

TEST(Lea, ReferenceVectorsInEverySetBothWays) {
  ForEachRunnableSet([](LeaImplementationSet) {
    for (const auto& v : kVectors) {
      const auto key = Hex(v.key), iv = Hex(v.iv), plain = Hex(v.plain), ct = Hex(v.cipher);
      LeaKeyContext k{};
      LeaSetKey(&k, key.data(), key.size());
      // Ties the round count to the key size: 16, 24 and 32 bytes give 24, 28 and 32 rounds.
      ASSERT_EQ(k.rounds, key.size() / 2 + 16);
      std::vector<uint8_t> out(plain.size()), back(plain.size());
      const std::string mode = v.mode;
      if (mode == "ECB") {
        LeaEcbEncrypt(out.data(), plain.data(), plain.size(), &k);
        // Decryption works on the output just produced and not on the published ciphertext. Both
        // comparisons at the end are needed: the first pins the ciphertext, the second the way
        // back.
        LeaEcbDecrypt(back.data(), out.data(), out.size(), &k);
      } else if (mode == "CBC") {
        LeaCbcEncrypt(out.data(), plain.data(), plain.size(), iv.data(), &k);
        LeaCbcDecrypt(back.data(), out.data(), out.size(), iv.data(), &k);
      } else {
        // The CTR call advances the counter buffer, so it works on a copy and the copy is reset
        // before decrypting. The CBC calls above can share iv because they leave it alone.
        std::vector<uint8_t> ctr(iv);
        LeaCtrEncrypt(out.data(), plain.data(), plain.size(), ctr.data(), &k);
        ctr = iv;
        LeaCtrDecrypt(back.data(), out.data(), out.size(), ctr.data(), &k);
      }
      EXPECT_EQ(ToHex(out), ToHex(ct)) << mode << " " << v.key;
      EXPECT_EQ(ToHex(back), ToHex(plain)) << mode << " " << v.key;
      // Single-block vectors also go through the block functions, which are separate entry points
      // from the ECB calls.
      if (plain.size() == 16) {
        uint8_t block[16];
        LeaEncryptBlock(block, plain.data(), &k);
        EXPECT_EQ(ToHex(block, 16), ToHex(ct));
        LeaDecryptBlock(block, block, &k);  // in place
        EXPECT_EQ(ToHex(block, 16), ToHex(plain));
      }
    }
  });
}

TEST(Lea, BadKeyLengthsAndNullPointersLeaveTheContextAsItWas) {
  // 33 bytes, so that the longest bad length below would still read inside the buffer if the check
  // were missing.
  const auto key = Pattern(33, 5);
  LeaKeyContext k{};
  LeaSetKey(&k, key.data(), 16);
  // The context holds a valid schedule first, so a refused call that cleared or partly rewrote it
  // would show up in the comparison.
  const LeaKeyContext before = k;
  for (uint32_t bad : {0u, 8u, 20u, 33u}) LeaSetKey(&k, key.data(), bad);
  LeaSetKey(&k, nullptr, 16);
  // A null context has nothing to compare; the call just has to return.
  LeaSetKey(nullptr, key.data(), 16);
  EXPECT_EQ(std::memcmp(&before, &k, sizeof k), 0);
}

TEST(Lea, EverySetGivesTheSameBytesInEveryModeInPlaceOrNot) {
  // 23 blocks split into two groups of eight, one of four and three single blocks, so grouped and
  // single-block paths meet in one call. The extra 5 bytes give the stream modes a partial block.
  const auto key = Pattern(32, 6), iv = Pattern(16, 7), data = Pattern(16 * 23 + 5, 8);
  // ECB and CBC accept only whole blocks and get this length, while CTR, OFB and CFB get all 373
  // bytes.
  const uint32_t whole = 16 * 23;
  std::vector<std::vector<uint8_t>> reference;
  ForEachRunnableSet([&](LeaImplementationSet) {
    LeaKeyContext k{};
    LeaSetKey(&k, key.data(), key.size());
    std::vector<std::vector<uint8_t>> results;
    // Runs one operation twice, into a separate buffer and over its own input, and expects equal
    // bytes. In place is the harder case for CBC and CFB decryption, where each block still needs
    // the ciphertext before it after that has been overwritten.
    const auto both = [&](auto run) {
      std::vector<uint8_t> out(data.size(), 0), inplace(data);
      // ECB and CBC leave the partial tail alone: keep it equal in both.
      std::copy(data.begin() + whole, data.end(), out.begin() + whole);
      run(out.data(), data.data());
      run(inplace.data(), inplace.data());
      EXPECT_EQ(ToHex(out), ToHex(inplace));
      // The order of the calls below fixes the index of each result: 0 and 1 ECB, 2 and 3 CBC, 4
      // CTR, 5 OFB, 6 and 7 CFB, with encryption first in each pair.
      results.push_back(out);
    };
    both([&](uint8_t* o, const uint8_t* i) { LeaEcbEncrypt(o, i, whole, &k); });
    both([&](uint8_t* o, const uint8_t* i) { LeaEcbDecrypt(o, i, whole, &k); });
    both([&](uint8_t* o, const uint8_t* i) { LeaCbcEncrypt(o, i, whole, iv.data(), &k); });
    both([&](uint8_t* o, const uint8_t* i) { LeaCbcDecrypt(o, i, whole, iv.data(), &k); });
    both([&](uint8_t* o, const uint8_t* i) {
      // The counter is copied inside the lambda because the call changes it. The in-place run
      // would otherwise start where the first run stopped. The OFB run below does the same.
      std::vector<uint8_t> c(iv);
      LeaCtrEncrypt(o, i, data.size(), c.data(), &k);
    });
    both([&](uint8_t* o, const uint8_t* i) {
      std::vector<uint8_t> c(iv);
      LeaOfbEncrypt(o, i, data.size(), c.data(), &k);
    });
    both([&](uint8_t* o, const uint8_t* i) { LeaCfbEncrypt(o, i, data.size(), iv.data(), &k); });
    both([&](uint8_t* o, const uint8_t* i) { LeaCfbDecrypt(o, i, data.size(), iv.data(), &k); });
    // The first set to run stores its results and each later set is compared with them, mode by
    // mode.
    if (reference.empty())
      reference = results;
    else
      for (size_t m = 0; m < results.size(); ++m) EXPECT_EQ(ToHex(results[m]), ToHex(reference[m])) << m;
  });
  // Each mode's inverse undoes it (the generic set's results).
  ASSERT_EQ(reference.size(), 8u);
  LeaKeyContext k{};
  LeaSetKey(&k, key.data(), key.size());
  std::vector<uint8_t> back(data.size());
  // Result 2 is the CBC encryption. Only the whole blocks are compared, because CBC never wrote
  // the 5-byte tail of back.
  LeaCbcDecrypt(back.data(), reference[2].data(), whole, iv.data(), &k);
  EXPECT_EQ(ToHex(back.data(), whole), ToHex(data.data(), whole));
  // Result 6 is the CFB encryption, which covers the partial block too, so the full length is
  // compared.
  LeaCfbDecrypt(back.data(), reference[6].data(), data.size(), iv.data(), &k);
  EXPECT_EQ(ToHex(back), ToHex(data));
}

TEST(Lea, CtrCountsBigEndianAcrossCallsAndGroups) {
  const auto key = Pattern(16, 9);
  ForEachRunnableSet([&](LeaImplementationSet) {
    LeaKeyContext k{};
    LeaSetKey(&k, key.data(), 16);
    // The EGG stream: E(0), E(1), ... with byte 15 counting first.
    uint8_t zero[16] = {}, one[16] = {}, e0[16], e1[16];
    one[15] = 1;
    LeaEncryptBlock(e0, zero, &k);
    LeaEncryptBlock(e1, one, &k);
    uint8_t ctr[16] = {}, stream[32] = {}, nothing[32] = {};
    // Encrypting zeros gives the bare keystream, which can be held directly against the
    // single-block encryptions of 0 and 1.
    LeaCtrEncrypt(stream, nothing, 32, ctr, &k);
    EXPECT_EQ(ToHex(stream, 16), ToHex(e0, 16));
    EXPECT_EQ(ToHex(stream + 16, 16), ToHex(e1, 16));
    // The counter is left at the next unused value: after blocks 0 and 1 it holds 2.
    EXPECT_EQ(ctr[15], 2);

    // Carry from byte 12 into byte 11, alone and inside groups of 4 and 8.
    for (uint32_t blocks : {1u, 4u, 8u, 9u}) {
      uint8_t c[16] = {};
      // The last four bytes start full, so the first step carries into byte 11 and leaves zeros
      // behind. After n blocks byte 15 holds n - 1: with 9 blocks, one group of eight and a single
      // one, that is 8. The carry must not get lost when several counters are prepared at once.
      std::memset(c + 12, 0xFF, 4);
      std::vector<uint8_t> in(16 * blocks), out(16 * blocks);
      LeaCtrEncrypt(out.data(), in.data(), in.size(), c, &k);
      EXPECT_EQ(c[11], 1) << blocks;
      EXPECT_EQ(c[15], blocks - 1) << blocks;
    }
    uint8_t all[16];
    // A counter of all ones wraps to zero over its full 16 bytes. This mode counts in 128 bits,
    // unlike GCM, which keeps the first 12 bytes fixed.
    std::memset(all, 0xFF, 16);
    uint8_t in16[16] = {}, out16[16];
    LeaCtrEncrypt(out16, in16, 16, all, &k);
    for (uint8_t b : all) EXPECT_EQ(b, 0);
  });
}

TEST(Lea, StreamsContinueAcrossCallsAsTheModesSay) {
  const auto key = Pattern(24, 10), iv = Pattern(16, 11), data = Pattern(40, 12);
  LeaKeyContext k{};
  LeaSetKey(&k, key.data(), 24);
  std::vector<uint8_t> one(40), two(40);
  std::vector<uint8_t> c1(iv), c2(iv);
  LeaCtrEncrypt(one.data(), data.data(), 40, c1.data(), &k);
  // The cut at 32 falls on a block boundary, so the second call goes on with the right counter and
  // the joined output equals the single call.
  LeaCtrEncrypt(two.data(), data.data(), 32, c2.data(), &k);
  LeaCtrEncrypt(two.data() + 32, data.data() + 32, 8, c2.data(), &k);
  EXPECT_EQ(ToHex(one), ToHex(two));
  // Both counters moved by two: the last 8 bytes are a partial block, in one call as in two.
  EXPECT_EQ(c1, c2);
  // A partial block does not advance the counter: the next call reuses it.
  std::vector<uint8_t> c3(iv), a(20), b(20), zero(20, 0);
  // 20 bytes use one whole block and 4 bytes of the next, but the counter moves only once. The
  // second call starts with that same block again, so its first 4 bytes repeat the last 4 of the
  // first. A stream may therefore be split only at multiples of 16.
  LeaCtrEncrypt(a.data(), zero.data(), 20, c3.data(), &k);
  LeaCtrEncrypt(b.data(), zero.data(), 20, c3.data(), &k);
  EXPECT_EQ(ToHex(a.data() + 16, 4), ToHex(b.data(), 4));

  // OFB: after 20 bytes the IV holds the second keystream block.
  std::vector<uint8_t> o(iv), k1(16), k2(16), k3(16), zeros(20, 0), out(20);
  // OFB encrypts its own output again and again, so the expected keystream blocks are E(iv),
  // E(E(iv)) and so on.
  LeaEncryptBlock(k1.data(), iv.data(), &k);
  LeaEncryptBlock(k2.data(), k1.data(), &k);
  LeaEncryptBlock(k3.data(), k2.data(), &k);
  // Uses all of k1 and the first 4 bytes of k2. The other 12 bytes of k2 are lost to the next
  // call, which starts at k3. OFB differs here from CTR, which would repeat the partly used block.
  LeaOfbEncrypt(out.data(), zeros.data(), 20, o.data(), &k);
  EXPECT_EQ(o, k2);
  LeaOfbEncrypt(out.data(), zeros.data(), 16, o.data(), &k);
  EXPECT_EQ(ToHex(out.data(), 16), ToHex(k3));

  // CBC and CFB leave the IV alone.
  std::vector<uint8_t> ivCopy(iv), sink(32);
  // A caller that continues a CBC or CFB message has to pass the last ciphertext block as the next
  // IV itself, since these calls do not update it.
  LeaCbcEncrypt(sink.data(), data.data(), 32, ivCopy.data(), &k);
  LeaCfbEncrypt(sink.data(), data.data(), 21, ivCopy.data(), &k);
  EXPECT_EQ(ivCopy, iv);
}

TEST(Lea, InvalidArgumentsWriteNothingAndShortCallsTouchOnlyTheirBytes) {
  const auto key = Pattern(16, 13), iv = Pattern(16, 14);
  LeaKeyContext k{};
  LeaSetKey(&k, key.data(), 16);
  // The fill value marks every byte that no call has written.
  std::vector<uint8_t> in(48, 1), out(48, 0xEE);
  // 24 is not a multiple of 16. ECB and CBC refuse the whole call and do not process the first
  // block.
  LeaEcbEncrypt(out.data(), in.data(), 24, &k);
  LeaCbcEncrypt(out.data(), in.data(), 24, iv.data(), &k);
  LeaCbcEncrypt(out.data(), in.data(), 0, iv.data(), &k);
  LeaEcbEncrypt(out.data(), in.data(), 16, nullptr);
  uint8_t ctr[16] = {};
  // A refused call must not advance the counter either, or the stream would go out of step.
  LeaCtrEncrypt(nullptr, in.data(), 16, ctr, &k);
  // These checks must come before the valid calls below, which do write to out and would hide an
  // earlier stray write.
  for (uint8_t b : out) EXPECT_EQ(b, 0xEE);
  for (uint8_t b : ctr) EXPECT_EQ(b, 0);
  // Two 5-byte calls, at offsets 0 and 16. Bytes 5 and 21 are the first ones past each and must
  // keep the fill, so a routine may not store a whole block for a short tail.
  LeaCtrEncrypt(out.data(), in.data(), 5, ctr, &k);
  LeaCfbEncrypt(out.data() + 16, in.data(), 5, iv.data(), &k);
  EXPECT_EQ(out[5], 0xEE);
  EXPECT_EQ(out[21], 0xEE);
  // Shows that the short call wrote something at all; the checks before it would also pass if it
  // did nothing.
  EXPECT_NE(ToHex(out.data(), 5), "eeeeeeeeee");
}

TEST(Lea, SelectionFollowsTheFeatureTable) {
  // Builds a feature table with only the listed flags set, so the choice is tested for processors
  // other than the one running the test.
  const auto with = [](std::initializer_list<CpuFeature> on) {
    CpuFeatures f{};
    for (auto c : on) f.flag[c] = 1;
    return LeaChooseImplementation(f);
  };
  // The cipher set and the GHASH form are expected separately, since carry-less multiplication
  // depends on a flag of its own. Without SSE2 it is refused as well, even when its flag is set.
  struct Case {
    std::initializer_list<CpuFeature> on;
    LeaImplementationSet set;
    bool clmul;
  } cases[] = {
      {{}, LeaImplementationSet::kGeneric, false},
      {{kCpuAvx2, kCpuXop, kCpuPclmulqdq}, LeaImplementationSet::kGeneric, false},  // no SSE2
      {{kCpuSse2}, LeaImplementationSet::kSse2, false},
      {{kCpuSse2, kCpuPclmulqdq}, LeaImplementationSet::kSse2, true},
      {{kCpuSse2, kCpuAvx2}, LeaImplementationSet::kAvx2, false},
      {{kCpuSse2, kCpuXop}, LeaImplementationSet::kXop, false},
      {{kCpuSse2, kCpuXop, kCpuAvx2, kCpuPclmulqdq}, LeaImplementationSet::kXopAvx2, true},
  };
  for (const auto& c : cases) {
    const auto got = with(c.on);
    EXPECT_EQ(got.set, c.set) << Name(c.set);
    EXPECT_EQ(got.clmulGhash, c.clmul) << Name(c.set);
  }
}

TEST(Lea, TheTableIsSelectedAtLoadAndAStubSelectsOnFirstUse) {
  // Repeats by hand the probe and choice that the library makes, so the expected set follows from
  // the processor at hand.
  CpuFeatures f;
  ProbeCpuFeatures(&f);
  const auto chosen = LeaChooseImplementation(f).set;
  // Nothing has been selected in this test yet. It holds from load time, or because the tests that
  // switched sets restored the normal selection.
  EXPECT_EQ(LeaCurrentImplementation(), chosen);
  EXPECT_NE(gLeaTable.setKey.load(), nullptr);

  const auto key = Pattern(16, 15);
  // Two contexts start zeroed and take the same key, one through the selected routine and one
  // through the stub, so they can be compared byte by byte.
  LeaKeyContext viaTable{}, viaStub{};
  LeaSetKey(&viaTable, key.data(), 16);
  const auto selected = gLeaTable.ctrEncrypt.load();
  LeaResetToEntryStubs();
  // Confirms that the reset really replaced the slot; otherwise the stub path below would not be
  // tested.
  EXPECT_NE(gLeaTable.ctrEncrypt.load(), selected);
  LeaSetKey(&viaStub, key.data(), 16);  // the stub selects, then schedules
  EXPECT_EQ(std::memcmp(&viaTable, &viaStub, sizeof viaStub), 0);
  // The only call made was LeaSetKey, yet the CTR slot is back as well: the first stub reached
  // fills the whole table and not just its own slot.
  EXPECT_EQ(gLeaTable.ctrEncrypt.load(), selected);
  EXPECT_EQ(LeaCurrentImplementation(), chosen);
  // Selecting again when the table is already filled must give the same routines.
  LeaSelectImplementation();
  EXPECT_EQ(gLeaTable.ctrEncrypt.load(), selected);
}

}  // namespace
