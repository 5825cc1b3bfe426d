// cipher_bench [MiB]: encrypts a buffer (64 MiB unless told) in 64 KiB pieces,
// as an archive reader does, with LEA-128/256 CTR on every set this processor
// runs and with AES-128/256 CTR; prints MB/s and each set's factor over the
// generic set. Then LEA-128 GCM, CCM and CMAC on every set, GCM with the
// table and the carry-less GHASH.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/crypto/aes.h"
#include "archive/crypto/ghash.h"
#include "archive/crypto/lea.h"
#include "archive/crypto/lea_auth.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measures cipher throughput by handing MegabytesPerSecond a closure that makes one full pass over
// a shared buffer. Counter or message state restarts inside the closure, so repeated passes do
// equal work. The LEA set and the GHASH variant are chosen by separate calls rather than passed to
// the ciphers, so main makes that choice first, then prepares the key and measures. The CTR loop
// runs per key length, and the authenticated modes follow with a 16-byte key.
template <class F>
double MegabytesPerSecond(size_t bytes, F run) {
  run();  // warm caches and pages
  // Larger than any real pass time, so the first timed pass replaces it. Keeping the shortest of
  // three discards passes slowed by other load.
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  // MB here is 10^6 bytes while the argument counts MiB: 64 MiB is 67.1 MB, so a best pass of 0.05
  // s gives about 1342 MB/s.
  return bytes / 1e6 / best;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace cipher;
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  // A MiB holds exactly 16 pieces, so the loops never meet a partial tail; 64 MiB makes 1024
  // pieces.
  const size_t bytes = mib << 20, piece = 64 << 10;
  std::vector<uint8_t> data(bytes, 0x5A), out(bytes);
  uint8_t key[32];
  // The bytes run 1, 8, 15 up to 218 without wrapping. The 128-bit runs use the first 16, and GCM
  // and CCM also pass the first 12 as their nonce.
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);

  const struct {
    LeaImplementationSet set;
    const char* name;
  } sets[] = {{LeaImplementationSet::kGeneric, "generic"}, {LeaImplementationSet::kSse2, "sse2"},
              {LeaImplementationSet::kAvx2, "avx2"}, {LeaImplementationSet::kXop, "xop"},
              {LeaImplementationSet::kXopAvx2, "xop+avx2"}};
  for (unsigned keyLength : {16u, 32u}) {
    // Divisor for the factor column, set anew for each key length. The generic row must stay first
    // in sets, or earlier rows would divide by zero.
    double generic = 0;
    for (const auto& s : sets) {
      if (!LeaUseImplementation(s.set)) {
        std::printf("lea-%u-ctr %-9s not on this processor\n", keyLength * 8, s.name);
        continue;
      }
      LeaKeyContext k{};
      LeaSetKey(&k, key, keyLength);
      const double mbs = MegabytesPerSecond(bytes, [&] {
        // Declared outside the piece loop, so all pieces of a pass share one counter, yet zeroed
        // again for the next pass.
        uint8_t ctr[16] = {};
        for (size_t at = 0; at < bytes; at += piece) LeaCtrEncrypt(out.data() + at, data.data() + at, piece, ctr, &k);
      });
      if (s.set == LeaImplementationSet::kGeneric) generic = mbs;
      std::printf("lea-%u-ctr %-9s %8.1f MB/s  %.2fx generic\n", keyLength * 8, s.name, mbs, mbs / generic);
    }
    AesCtrContext a{};
    AesSetEncryptKey(key, keyLength, &a.aes);
    const double mbs = MegabytesPerSecond(bytes, [&] {
      // AES works in place on data, unlike the LEA calls that write to out. Restarting the counter
      // repeats the keystream, so the four passes (one warm-up, three timed) cancel in pairs and
      // leave the 0x5A fill for later runs.
      std::memset(a.counter, 0, 16);
      a.position = 16;
      for (size_t at = 0; at < bytes; at += piece) AesCtrCrypt(data.data() + at, piece, &a);
    });
    std::printf("aes-%u-ctr %-9s %8.1f MB/s\n", keyLength * 8, "table", mbs);
  }
  for (const auto& s : sets) {
    // Skipped silently, since the CTR loop already printed which sets are unavailable.
    if (!LeaUseImplementation(s.set)) continue;
    for (bool clmul : {false, true}) {
      if (!GhashUseClmul(clmul)) {
        std::printf("lea-128-gcm %-9s ghash:clmul not on this processor\n", s.name);
        continue;
      }
      static LeaGcmContext g;
      // Runs after both selections and outside the timed closure, so key setup does not count
      // towards the GCM rate.
      LeaGcmInit(&g, key, 16);
      const double mbs = MegabytesPerSecond(bytes, [&] {
        LeaGcmSetCounter(&g, key, 12);
        for (size_t at = 0; at < bytes; at += piece)
          LeaGcmEncrypt(&g, out.data() + at, data.data() + at, static_cast<int32_t>(piece));
        uint8_t tag[16];
        // Finishing the message inside the closure puts the tag's cost into the figure, once per
        // pass.
        LeaGcmFinal(&g, tag, 16);
      });
      std::printf("lea-128-gcm %-9s ghash:%-5s %8.1f MB/s\n", s.name, clmul ? "clmul" : "table", mbs);
    }
    LeaKeyContext k{};
    LeaSetKey(&k, key, 16);
    // CCM is one call per message: 64 KiB messages.
    const double ccm = MegabytesPerSecond(bytes, [&] {
      uint8_t tag[16];
      for (size_t at = 0; at < bytes; at += piece)
        LeaCcmEncrypt(out.data() + at, tag, data.data() + at, piece, 16, key, 12, nullptr, 0, &k);
    });
    std::printf("lea-128-ccm %-9s %8.1f MB/s\n", s.name, ccm);
    const double cmac = MegabytesPerSecond(bytes, [&] {
      // A fresh context for each pass, so unlike the other modes the CMAC time includes one key
      // setup, spread over the whole buffer.
      LeaCmacContext c;
      LeaCmacInit(&c, key, 16);
      for (size_t at = 0; at < bytes; at += piece) LeaCmacUpdate(&c, data.data() + at, static_cast<int32_t>(piece));
      uint8_t mac[16];
      LeaCmacFinal(&c, mac, 16);
    });
    std::printf("lea-128-cmac %-8s %8.1f MB/s\n", s.name, cmac);
  }
  // The loops leave their last forced choice behind; these calls come after the final measurement,
  // so they affect no printed figure.
  GhashSelect();
  LeaSelectImplementation();
  return 0;
}
