/*
 * Provides message authentication and authenticated encryption as static templates over a block
 * cipher policy. CMAC and GCM stream a message through a context, while CCM takes the whole
 * message in one call because its first MAC block holds the length. A CMAC message runs Init,
 * Update as often as needed, then Final. A GCM message runs Init, SetCounter, SetAad if there is
 * additional data, Crypt in pieces of any size, then Final. Both contexts buffer an unfinished
 * block between calls, with position telling how much of it is in use.
 */
#pragma once
// CMAC (NIST SP 800-38B), CCM (SP 800-38C) and GCM (SP 800-38D) over any
// 128-bit block cipher. A block policy B gives Key, SetKey, Encrypt (one
// block, in place allowed) and Ctr (a 128-bit big-endian counter advanced per
// whole block; a partial last block uses E(counter) without advancing it).
#include <cstdint>
#include <cstring>

#include "archive/crypto/ghash.h"

namespace cipher::auth {

// position counts the bytes held in lastBlock, 0 to 16; 16 means a full block still waiting to be
// processed.
template <class Key>
struct CmacContextOf {
  uint8_t k1[16];
  uint8_t k2[16];
  uint8_t state[16];
  uint8_t lastBlock[16];
  Key key;
  int32_t position;
};

// hashKey and key serve many messages; the other fields belong to one. Between calls, partial
// holds ciphertext in its first position bytes and unused keystream after them. tagMask is the
// encrypted first counter block, XORed into the tag at the end.
template <class Key>
struct GcmContextOf {
  uint8_t hashKey[kGhashKeyBytes];
  uint8_t counter[16];
  uint8_t tagMask[16];
  uint8_t accumulator[16];
  uint8_t partial[16];
  Key key;
  int32_t position;
  int32_t aadLength;
  int32_t textLength;
  int32_t direction;
};

inline void Xor16(uint8_t* out, const uint8_t* a, const uint8_t* b) {
  for (int i = 0; i < 16; ++i) out[i] = a[i] ^ b[i];
}

// Differences in any of the n bytes, without an early exit.
inline bool Differs(const uint8_t* a, const uint8_t* b, uint32_t n) {
  uint8_t d = 0;
  for (uint32_t i = 0; i < n; ++i) d |= a[i] ^ b[i];
  return d != 0;
}

// Writes through a volatile pointer so that the compiler cannot drop the clearing as a dead store.
inline void Wipe(void* p, size_t n) {
  volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
  while (n--) *v++ = 0;
}

inline uint32_t LoadBe32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
inline void StoreBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline void StoreBe64(uint8_t* p, uint64_t v) {
  StoreBe32(p, static_cast<uint32_t>(v >> 32));
  StoreBe32(p + 4, static_cast<uint32_t>(v));
}

// GCM's counter: only the last 32 bits count, modulo 2^32.
inline void Inc32(uint8_t* ctr) { StoreBe32(ctr + 12, LoadBe32(ctr + 12) + 1); }

template <class B>
struct Cmac {
  using Context = CmacContextOf<typename B::Key>;

  // Multiplies by x in GF(2^128), most significant byte first: 80 followed by zeros becomes zeros
  // ending in 87.
  static void Double(uint8_t* out, const uint8_t* in) {
    const bool carry = in[0] & 0x80;
    for (int i = 0; i < 15; ++i) out[i] = static_cast<uint8_t>(in[i] << 1 | in[i + 1] >> 7);
    out[15] = static_cast<uint8_t>(in[15] << 1);
    if (carry) out[15] ^= 0x87;
  }

  static void Init(Context* ctx, const uint8_t* mk, uint32_t mkLen) {
    if (!ctx || !mk) return;
    B::SetKey(&ctx->key, mk, mkLen);
    uint8_t l[16] = {};
    B::Encrypt(l, l, &ctx->key);
    Double(ctx->k1, l);
    Double(ctx->k2, ctx->k1);
    Wipe(l, 16);
    std::memset(ctx->state, 0, 16);
    std::memset(ctx->lastBlock, 0, 16);
    ctx->position = 0;
  }

  // Holds back the last 1 to 16 bytes, as Final must treat the last block differently. 32 bytes in
  // one call process one block and leave 16 waiting; the next call that brings data releases them.
  static void Update(Context* ctx, const uint8_t* data, int32_t len) {
    if (!ctx || !data || len < 0) return;
    uint32_t n = static_cast<uint32_t>(len);
    if (ctx->position > 0) {
      const uint32_t room = 16 - static_cast<uint32_t>(ctx->position);
      const uint32_t take = n < room ? n : room;
      std::memcpy(ctx->lastBlock + ctx->position, data, take);
      ctx->position += static_cast<int32_t>(take);
      data += take;
      n -= take;
      if (n == 0) return;
      Xor16(ctx->state, ctx->state, ctx->lastBlock);
      B::Encrypt(ctx->state, ctx->state, &ctx->key);
      ctx->position = 0;
    }
    // Strictly more than 16: with >= an exact last block would be processed before Final could mix
    // in k1.
    for (; n > 16; n -= 16, data += 16) {
      Xor16(ctx->state, ctx->state, data);
      B::Encrypt(ctx->state, ctx->state, &ctx->key);
    }
    if (n) {
      std::memcpy(ctx->lastBlock, data, n);
      ctx->position = static_cast<int32_t>(n);
    }
  }

  // A full last block takes k1; a shorter one is padded with 80 and zeros and takes k2, an empty
  // message included. Key and subkeys stay, so the next message may start with Update. A rejected
  // macLen leaves the context as it was.
  static void Final(Context* ctx, uint8_t* mac, int32_t macLen) {
    if (!ctx || !mac || macLen <= 0 || macLen > 16) return;
    if (ctx->position == 16) {
      Xor16(ctx->state, ctx->state, ctx->lastBlock);
      Xor16(ctx->state, ctx->state, ctx->k1);
    } else {
      std::memset(ctx->lastBlock + ctx->position, 0, 16 - static_cast<uint32_t>(ctx->position));
      ctx->lastBlock[ctx->position] = 0x80;
      Xor16(ctx->state, ctx->state, ctx->lastBlock);
      Xor16(ctx->state, ctx->state, ctx->k2);
    }
    B::Encrypt(ctx->state, ctx->state, &ctx->key);
    std::memcpy(mac, ctx->state, static_cast<uint32_t>(macLen));
    Wipe(ctx->state, 16);
    Wipe(ctx->lastBlock, 16);
    ctx->position = 0;
  }
};

template <class B>
struct Ccm {
  using Key = typename B::Key;

  static bool Valid(const void* tag, const void* out, const void* in, uint32_t len, uint32_t tagLen,
                    const uint8_t* nonce, uint32_t nonceLen, const uint8_t* aad, uint32_t aadLen, const Key* key) {
    if (!tag || !key) return false;
    if (len > 0 && (!out || !in)) return false;
    if (nonceLen < 7 || nonceLen > 13 || !nonce) return false;
    if (aadLen > 0 && !aad) return false;
    if (tagLen < 4 || tagLen > 16 || tagLen % 2) return false;
    // The length field is q = 15 - nonceLen bytes wide; a longer payload
    // would not fit it and its counter would run into the nonce.
    const uint32_t q = 15 - nonceLen;
    // A 13-byte nonce gives q = 2 and a limit of 65535 bytes. From q = 4 up any 32-bit length
    // fits, and testing that first avoids a shift by 64 when q is 8.
    return q >= 4 || (uint64_t{len} >> (8 * q)) == 0;
  }

  // X = E(X ^ block) over data in 16-byte steps, the last zero-padded.
  static void Absorb(uint8_t* x, const uint8_t* data, uint32_t len, const Key* key) {
    for (; len >= 16; len -= 16, data += 16) {
      Xor16(x, x, data);
      B::Encrypt(x, x, key);
    }
    if (len) {
      for (uint32_t i = 0; i < len; ++i) x[i] ^= data[i];
      B::Encrypt(x, x, key);
    }
  }

  // The CBC-MAC over B0 and the encoded additional data.
  static void Start(uint8_t* x, uint32_t len, uint32_t tagLen, const uint8_t* nonce, uint32_t nonceLen,
                    const uint8_t* aad, uint32_t aadLen, const Key* key) {
    const uint32_t q = 15 - nonceLen;
    uint8_t b0[16] = {};
    // Combines the additional-data flag, the coded tag length and q - 1. With additional data, an
    // 8-byte tag and a 13-byte nonce it is 64 + 24 + 1 = 0x59.
    b0[0] = static_cast<uint8_t>((aadLen > 0 ? 64 : 0) + 8 * ((tagLen - 2) / 2) + (q - 1));
    std::memcpy(b0 + 1, nonce, nonceLen);
    for (uint32_t i = 0; i < q && i < 4; ++i) b0[15 - i] = static_cast<uint8_t>(len >> (8 * i));
    B::Encrypt(x, b0, key);
    if (aadLen == 0) return;
    uint8_t block[16] = {};
    uint32_t fill;
    // The additional data is prefixed with its length, in two bytes or as FF FE and four bytes.
    // For 20 bytes the first block is 00 14 and 14 data bytes, and the other 6 go into a
    // zero-padded second block.
    if (aadLen < 0xFF00) {
      block[0] = static_cast<uint8_t>(aadLen >> 8);
      block[1] = static_cast<uint8_t>(aadLen);
      fill = 2;
    } else {
      block[0] = 0xFF;
      block[1] = 0xFE;
      StoreBe32(block + 2, aadLen);
      fill = 6;
    }
    const uint32_t head = aadLen < 16 - fill ? aadLen : 16 - fill;
    std::memcpy(block + fill, aad, head);
    Absorb(x, block, fill + head, key);
    Absorb(x, aad + head, aadLen - head, key);
  }

  // Counter block 0 masks the tag alone and the payload starts from block 1, so the two never
  // share keystream.
  static void Counters(uint8_t* a1, uint8_t* s0, const uint8_t* nonce, uint32_t nonceLen, const Key* key) {
    uint8_t a0[16] = {};
    a0[0] = static_cast<uint8_t>(15 - nonceLen - 1);
    std::memcpy(a0 + 1, nonce, nonceLen);
    B::Encrypt(s0, a0, key);
    std::memcpy(a1, a0, 16);
    a1[15] = 1;
  }

  static int Encrypt(uint8_t* ct, uint8_t* tag, const uint8_t* pt, uint32_t len, uint32_t tagLen,
                     const uint8_t* nonce, uint32_t nonceLen, const uint8_t* aad, uint32_t aadLen, const Key* key) {
    if (!Valid(tag, ct, pt, len, tagLen, nonce, nonceLen, aad, aadLen, key)) return 1;
    uint8_t x[16], a1[16], s0[16];
    Start(x, len, tagLen, nonce, nonceLen, aad, aadLen, key);
    Absorb(x, pt, len, key);  // before ct is written: ct may be pt
    Counters(a1, s0, nonce, nonceLen, key);
    if (len) B::Ctr(ct, pt, len, a1, key);
    Xor16(x, x, s0);
    std::memcpy(tag, x, tagLen);
    Wipe(x, 16);
    Wipe(s0, 16);
    return 0;
  }

  // Returns 1 for rejected arguments, -1 for a wrong tag, 0 on success. The MAC covers the
  // plaintext, so decryption comes first; ct is not read after that, so pt may be the same buffer.
  static int Decrypt(uint8_t* pt, const uint8_t* ct, uint32_t len, const uint8_t* tag, uint32_t tagLen,
                     const uint8_t* nonce, uint32_t nonceLen, const uint8_t* aad, uint32_t aadLen, const Key* key) {
    if (!Valid(tag, pt, ct, len, tagLen, nonce, nonceLen, aad, aadLen, key)) return 1;
    uint8_t x[16], a1[16], s0[16];
    Counters(a1, s0, nonce, nonceLen, key);
    if (len) B::Ctr(pt, ct, len, a1, key);
    Start(x, len, tagLen, nonce, nonceLen, aad, aadLen, key);
    Absorb(x, pt, len, key);
    Xor16(x, x, s0);
    const bool bad = Differs(x, tag, tagLen);
    Wipe(x, 16);
    Wipe(s0, 16);
    // Unauthenticated plaintext is never left behind.
    if (bad) {
      if (len) Wipe(pt, len);
      return -1;
    }
    return 0;
  }
};

template <class B>
struct Gcm {
  using Context = GcmContextOf<typename B::Key>;

  // Wipes first, so a rejected key leaves a zeroed context rather than the old key. The hash key
  // comes from the encrypted zero block.
  static void Init(Context* ctx, const uint8_t* mk, uint32_t mkLen) {
    if (!ctx) return;
    Wipe(ctx, sizeof *ctx);
    if (!mk || (mkLen != 16 && mkLen != 24 && mkLen != 32)) return;
    B::SetKey(&ctx->key, mk, mkLen);
    uint8_t h[16] = {};
    B::Encrypt(h, h, &ctx->key);
    GhashSetKey(ctx->hashKey, h);
    Wipe(h, 16);
  }

  // Builds the first counter block: a 12-byte iv is followed by 00 00 00 01; other lengths are
  // hashed with their bit count, 128 for 16 bytes. Its encryption becomes tagMask, and the data
  // starts one counter later. Accumulator and position are not reset here, so call this after Init
  // or a completed Final.
  static void SetCounter(Context* ctx, const uint8_t* iv, int32_t ivLen) {
    if (!ctx || !iv || ivLen < 0) return;
    ctx->textLength = 0;
    std::memset(ctx->counter, 0, 16);
    if (ivLen == 12) {
      std::memcpy(ctx->counter, iv, 12);
      ctx->counter[15] = 1;
    } else {
      Ghash(ctx->counter, iv, static_cast<uint32_t>(ivLen), ctx->hashKey);
      uint8_t lengths[16] = {};
      StoreBe64(lengths + 8, uint64_t{static_cast<uint32_t>(ivLen)} * 8);
      Ghash(ctx->counter, lengths, 16, ctx->hashKey);
    }
    B::Encrypt(ctx->tagMask, ctx->counter, &ctx->key);
    Inc32(ctx->counter);
  }

  // Call at most once per message and before Crypt: aadLength is replaced, not added to, and the
  // hash takes additional data ahead of the ciphertext.
  static void SetAad(Context* ctx, const uint8_t* aad, int32_t aadLen) {
    if (!ctx || !aad || aadLen <= 0) return;
    ctx->aadLength = aadLen;
    Ghash(ctx->accumulator, aad, static_cast<uint32_t>(aadLen), ctx->hashKey);
  }

  // Whole blocks through the set's counter routine, split where the last
  // 32 bits wrap so that the first 96 bits never change.
  static void CtrInc32(uint8_t* out, const uint8_t* in, uint32_t blocks, uint8_t* ctr, const typename B::Key* key) {
    while (blocks) {
      // room is 64 bits wide because a low word of 0 gives 2^32. With FFFFFFFE and 5 blocks, 2 run
      // first; B::Ctr then carries into byte 11, the saved high bytes undo that, and 3 blocks
      // follow from 0.
      const uint64_t room = (uint64_t{1} << 32) - LoadBe32(ctr + 12);
      const uint32_t take = blocks < room ? blocks : static_cast<uint32_t>(room);
      uint8_t high[12];
      std::memcpy(high, ctr, 12);
      B::Ctr(out, in, take * 16, ctr, key);
      std::memcpy(ctr, high, 12);
      out += 16 * take;
      in += 16 * take;
      blocks -= take;
    }
  }

  static void Crypt(Context* ctx, uint8_t* out, const uint8_t* in, int32_t len, bool encrypt) {
    if (!ctx || !out || !in || len < 0) return;
    ctx->textLength = static_cast<int32_t>(static_cast<uint32_t>(ctx->textLength) + static_cast<uint32_t>(len));
    ctx->direction = encrypt ? 1 : 0;
    uint32_t n = static_cast<uint32_t>(len);
    // Replaces the keystream byte with the ciphertext byte, so that a filled partial can be hashed
    // as it is. c is read before the output is written, which allows in-place use.
    auto byte = [&](uint32_t at) {
      const uint8_t c = *in++;
      if (encrypt) {
        ctx->partial[at] ^= c;
        *out++ = ctx->partial[at];
      } else {
        *out++ = ctx->partial[at] ^ c;
        ctx->partial[at] = c;
      }
    };
    // Finishes a block begun by an earlier call: after 20 bytes, 4 sit in partial, and the next 12
    // complete it and let it be hashed.
    if (ctx->position > 0) {
      while (n && ctx->position < 16) {
        byte(static_cast<uint32_t>(ctx->position++));
        --n;
      }
      if (ctx->position == 16) {
        Ghash(ctx->accumulator, ctx->partial, 16, ctx->hashKey);
        ctx->position = 0;
      }
      if (n == 0) return;
    }
    const uint32_t whole = n & ~15u;
    if (whole) {
      // The ciphertext is hashed before anything is written: in place,
      // decryption's output overwrites it.
      if (!encrypt) Ghash(ctx->accumulator, in, whole, ctx->hashKey);
      CtrInc32(out, in, whole / 16, ctx->counter, &ctx->key);
      if (encrypt) Ghash(ctx->accumulator, out, whole, ctx->hashKey);
      in += whole;
      out += whole;
      n -= whole;
    }
    if (n) {
      B::Encrypt(ctx->partial, ctx->counter, &ctx->key);
      Inc32(ctx->counter);
      for (uint32_t i = 0; i < n; ++i) byte(i);
      ctx->position = static_cast<int32_t>(n);
    }
  }

  static void Encrypt(Context* ctx, uint8_t* ct, const uint8_t* pt, int32_t len) { Crypt(ctx, ct, pt, len, true); }
  static void Decrypt(Context* ctx, uint8_t* pt, const uint8_t* ct, int32_t len) { Crypt(ctx, pt, ct, len, false); }

  // The direction of the last Crypt, even one with len 0, decides whether tag is written or
  // checked. A mismatch returns -1, and the caller must then discard the plaintext Crypt already
  // gave out. A null tag or tagLen below 4 wipes the whole context, key included; one above 16
  // leaves it untouched. Otherwise key and hashKey survive, and SetCounter starts the next
  // message.
  static int Final(Context* ctx, uint8_t* tag, int32_t tagLen) {
    if (!ctx) return -1;
    if (!tag || tagLen < 4) {
      Wipe(ctx, sizeof *ctx);
      return -1;
    }
    if (tagLen > 16) return -1;
    if (ctx->position > 0) Ghash(ctx->accumulator, ctx->partial, static_cast<uint32_t>(ctx->position), ctx->hashKey);
    uint8_t lengths[16];
    StoreBe64(lengths, uint64_t{static_cast<uint32_t>(ctx->aadLength)} * 8);
    StoreBe64(lengths + 8, uint64_t{static_cast<uint32_t>(ctx->textLength)} * 8);
    Ghash(ctx->accumulator, lengths, 16, ctx->hashKey);
    uint8_t full[16];
    Xor16(full, ctx->accumulator, ctx->tagMask);
    int rc = 0;
    if (ctx->direction == 1)
      std::memcpy(tag, full, static_cast<uint32_t>(tagLen));
    else
      rc = Differs(full, tag, static_cast<uint32_t>(tagLen)) ? -1 : 0;
    Wipe(full, 16);
    Wipe(ctx->counter, 16);
    Wipe(ctx->tagMask, 16);
    Wipe(ctx->accumulator, 16);
    Wipe(ctx->partial, 16);
    ctx->position = 0;
    ctx->textLength = 0;
    ctx->aadLength = 0;
    return rc;
  }
};

}  // namespace cipher::auth
