// The LEA modes over one set of kernels. Included by each set's source
// after its standard headers, inside the region compiled for that set's
// instruction encoding; everything here has internal linkage, so each set
// keeps its own build of every routine.
//
// A kernel set K gives kWidth (1, 4 or 8), Encrypt1 and, by width,
// Encrypt4/Decrypt4 and Encrypt8/Decrypt8 over 4 or 8 consecutive blocks
// (which may be encrypted in place). Single-block decryption is always the
// generic LeaDecryptBlock.
#pragma once
#include <cstdint>
#include <cstring>

#include "archive/crypto/lea.h"

namespace cipher::lea {
namespace {

// out = a ^ b over n bytes (a multiple of 16), eight bytes at a time; out
// may be a (in-place modes).
inline void XorBlocks(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t n) {
  for (uint32_t i = 0; i < n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    x ^= y;
    std::memcpy(out + i, &x, 8);
  }
}
inline void Xor16(uint8_t* out, const uint8_t* a, const uint8_t* b) { XorBlocks(out, a, b, 16); }

// The counter as one 128-bit big-endian number.
inline void IncrementCounter(uint8_t* ctr) {
  for (int b = 15; b >= 0; --b)
    if (++ctr[b] != 0) break;
}

// Writes n successive counter values into group and advances ctr past them. While the
// low byte does not wrap, only that byte differs between them.
inline void FillCounters(uint8_t* group, uint8_t* ctr, int n) {
  if (ctr[15] <= 255 - n) {
    for (int b = 0; b < n; ++b) {
      std::memcpy(group + 16 * b, ctr, 16);
      group[16 * b + 15] = static_cast<uint8_t>(ctr[15] + b);
    }
    ctr[15] = static_cast<uint8_t>(ctr[15] + n);
    return;
  }
  for (int b = 0; b < n; ++b) {
    std::memcpy(group + 16 * b, ctr, 16);
    IncrementCounter(ctr);
  }
}

template <class K>
struct Modes {
  static void EcbEncrypt(uint8_t* ct, const uint8_t* pt, uint32_t len, const LeaKeyContext* key) {
    if (!key || len % 16 || (len && (!ct || !pt))) return;
    uint32_t n = len / 16;
    if constexpr (K::kWidth >= 8)
      for (; n >= 8; n -= 8, ct += 128, pt += 128) K::Encrypt8(ct, pt, key);
    if constexpr (K::kWidth >= 4)
      for (; n >= 4; n -= 4, ct += 64, pt += 64) K::Encrypt4(ct, pt, key);
    for (; n; --n, ct += 16, pt += 16) K::Encrypt1(ct, pt, key);
  }

  static void EcbDecrypt(uint8_t* pt, const uint8_t* ct, uint32_t len, const LeaKeyContext* key) {
    if (!key || len % 16 || (len && (!ct || !pt))) return;
    uint32_t n = len / 16;
    if constexpr (K::kWidth >= 8)
      for (; n >= 8; n -= 8, ct += 128, pt += 128) K::Decrypt8(pt, ct, key);
    if constexpr (K::kWidth >= 4)
      for (; n >= 4; n -= 4, ct += 64, pt += 64) K::Decrypt4(pt, ct, key);
    for (; n; --n, ct += 16, pt += 16) LeaDecryptBlock(pt, ct, key);
  }

  static void CbcEncrypt(uint8_t* ct, const uint8_t* pt, uint32_t len, const uint8_t* iv,
                         const LeaKeyContext* key) {
    if (!ct || !pt || !iv || !key || len == 0 || len % 16) return;
    const uint8_t* prev = iv;
    uint8_t block[16];
    for (uint32_t n = len / 16; n; --n, ct += 16, pt += 16) {
      Xor16(block, pt, prev);
      K::Encrypt1(ct, block, key);
      prev = ct;
    }
  }

  // Back to front, so that in place each C[i-1] is read before it is overwritten.
  static void CbcDecrypt(uint8_t* pt, const uint8_t* ct, uint32_t len, const uint8_t* iv,
                         const LeaKeyContext* key) {
    if (!ct || !pt || !iv || !key || len == 0 || len % 16) return;
    uint32_t i = len / 16;  // blocks [0, i) are still to do
    uint8_t group[128];
    if constexpr (K::kWidth >= 8) {
      for (; i >= 9; i -= 8) {
        K::Decrypt8(group, ct + 16 * (i - 8), key);
        for (uint32_t j = i; j-- > i - 8;) Xor16(pt + 16 * j, group + 16 * (j - (i - 8)), ct + 16 * (j - 1));
      }
    }
    if constexpr (K::kWidth >= 4) {
      for (; i >= 5; i -= 4) {
        K::Decrypt4(group, ct + 16 * (i - 4), key);
        for (uint32_t j = i; j-- > i - 4;) Xor16(pt + 16 * j, group + 16 * (j - (i - 4)), ct + 16 * (j - 1));
      }
    }
    for (; i; --i) {
      const uint32_t j = i - 1;
      LeaDecryptBlock(group, ct + 16 * j, key);
      Xor16(pt + 16 * j, group, j ? ct + 16 * (j - 1) : iv);
    }
  }

  // Whole blocks advance the counter; a partial last block uses E(ctr)
  // without advancing it.
  static void Ctr(uint8_t* out, const uint8_t* in, uint32_t len, uint8_t* ctr, const LeaKeyContext* key) {
    if (!ctr || !key || (len && (!out || !in))) return;
    uint32_t n = len / 16;
    uint8_t group[128];
    if constexpr (K::kWidth >= 8) {
      for (; n >= 8; n -= 8, out += 128, in += 128) {
        FillCounters(group, ctr, 8);
        K::Encrypt8(group, group, key);
        XorBlocks(out, in, group, 128);
      }
    }
    if constexpr (K::kWidth >= 4) {
      for (; n >= 4; n -= 4, out += 64, in += 64) {
        FillCounters(group, ctr, 4);
        K::Encrypt4(group, group, key);
        XorBlocks(out, in, group, 64);
      }
    }
    for (; n; --n, out += 16, in += 16) {
      K::Encrypt1(group, ctr, key);
      IncrementCounter(ctr);
      Xor16(out, in, group);
    }
    const uint32_t rest = len % 16;
    if (rest) {
      K::Encrypt1(group, ctr, key);
      for (uint32_t b = 0; b < rest; ++b) out[b] = in[b] ^ group[b];
    }
  }

  static void Ofb(uint8_t* out, const uint8_t* in, uint32_t len, uint8_t* iv, const LeaKeyContext* key) {
    if (!iv || !key || (len && (!out || !in))) return;
    while (len) {
      K::Encrypt1(iv, iv, key);
      const uint32_t take = len < 16 ? len : 16;
      for (uint32_t b = 0; b < take; ++b) out[b] = in[b] ^ iv[b];
      out += take;
      in += take;
      len -= take;
    }
  }

  static void CfbEncrypt(uint8_t* ct, const uint8_t* pt, uint32_t len, const uint8_t* iv,
                         const LeaKeyContext* key) {
    if (!iv || !key || (len && (!ct || !pt))) return;
    uint8_t stream[16];
    const uint8_t* prev = iv;
    while (len) {
      K::Encrypt1(stream, prev, key);
      const uint32_t take = len < 16 ? len : 16;
      for (uint32_t b = 0; b < take; ++b) ct[b] = pt[b] ^ stream[b];
      prev = ct;
      ct += take;
      pt += take;
      len -= take;
    }
  }

  // From the end: the partial block first, then whole blocks last to first,
  // so that in place every C[i-1] is still ciphertext when it is needed.
  static void CfbDecrypt(uint8_t* pt, const uint8_t* ct, uint32_t len, const uint8_t* iv,
                         const LeaKeyContext* key) {
    if (!iv || !key || (len && (!ct || !pt))) return;
    uint8_t stream[16];
    const uint32_t whole = len / 16, rest = len % 16;
    if (rest) {
      K::Encrypt1(stream, whole ? ct + 16 * (whole - 1) : iv, key);
      for (uint32_t b = 0; b < rest; ++b) pt[16 * whole + b] = ct[16 * whole + b] ^ stream[b];
    }
    for (uint32_t i = whole; i--;) {
      K::Encrypt1(stream, i ? ct + 16 * (i - 1) : iv, key);
      Xor16(pt + 16 * i, ct + 16 * i, stream);
    }
  }
};

// The block cipher the authenticated modes see: the key schedule through the
// table, blocks and counter mode on this set's kernels.
template <class K>
struct SetBlock {
  using Key = LeaKeyContext;
  static void SetKey(Key* key, const uint8_t* mk, uint32_t mkLen) { LeaSetKey(key, mk, mkLen); }
  static void Encrypt(uint8_t* out, const uint8_t* in, const Key* key) { K::Encrypt1(out, in, key); }
  static void Ctr(uint8_t* out, const uint8_t* in, uint32_t len, uint8_t* ctr, const Key* key) {
    Modes<K>::Ctr(out, in, len, ctr, key);
  }
};

template <class K>
constexpr LeaRoutines MakeRoutines(LeaSetKeyFn setKey) {
  using M = Modes<K>;
  using Cmac = auth::Cmac<SetBlock<K>>;
  using Ccm = auth::Ccm<SetBlock<K>>;
  using Gcm = auth::Gcm<SetBlock<K>>;
  return LeaRoutines{setKey,        &M::EcbEncrypt,    &M::EcbDecrypt,  &M::CbcEncrypt,  &M::CbcDecrypt,
                     &M::Ctr,       &M::Ofb,           &M::CfbEncrypt,  &M::CfbDecrypt,  &Cmac::Init,
                     &Cmac::Update, &Cmac::Final,      &Ccm::Encrypt,   &Ccm::Decrypt,   &Gcm::Init,
                     &Gcm::SetCounter, &Gcm::SetAad,   &Gcm::Encrypt,   &Gcm::Decrypt,   &Gcm::Final};
}

}  // namespace
}  // namespace cipher::lea
