#pragma once
// The authenticated modes over LEA: CMAC (NIST SP 800-38B), CCM (SP 800-38C)
// and GCM (SP 800-38D). Each is a slot of the LEA implementation table, built
// per set over that set's kernels; GHASH goes through its own table (table
// form or carry-less form).
#include <cstdint>

#include "archive/crypto/lea.h"

namespace cipher {

// CMAC: init, any number of updates, final; after final the context takes a
// new message under the same key. Invalid calls change nothing; a MAC length
// outside 1..16 writes nothing.
inline void LeaCmacInit(LeaCmacContext* ctx, const uint8_t* mk, uint32_t mkLen) {
  gLeaTable.cmacInit.load(std::memory_order_relaxed)(ctx, mk, mkLen);
}
inline void LeaCmacUpdate(LeaCmacContext* ctx, const uint8_t* data, int32_t len) {
  gLeaTable.cmacUpdate.load(std::memory_order_relaxed)(ctx, data, len);
}
inline void LeaCmacFinal(LeaCmacContext* ctx, uint8_t* mac, int32_t macLen) {
  gLeaTable.cmacFinal.load(std::memory_order_relaxed)(ctx, mac, macLen);
}

// CCM, one call per message. 0 done (or tag matched), 1 invalid arguments
// (nothing written; also a payload too long for the 15 - nonceLen byte
// length field), -1 tag differs (the plaintext buffer is zeroed). Output may
// be the input buffer.
inline int LeaCcmEncrypt(uint8_t* ct, uint8_t* tag, const uint8_t* pt, uint32_t len, uint32_t tagLen,
                         const uint8_t* nonce, uint32_t nonceLen, const uint8_t* aad, uint32_t aadLen,
                         const LeaKeyContext* key) {
  return gLeaTable.ccmEncrypt.load(std::memory_order_relaxed)(ct, tag, pt, len, tagLen, nonce, nonceLen, aad, aadLen,
                                                              key);
}
inline int LeaCcmDecrypt(uint8_t* pt, const uint8_t* ct, uint32_t len, const uint8_t* tag, uint32_t tagLen,
                         const uint8_t* nonce, uint32_t nonceLen, const uint8_t* aad, uint32_t aadLen,
                         const LeaKeyContext* key) {
  return gLeaTable.ccmDecrypt.load(std::memory_order_relaxed)(pt, ct, len, tag, tagLen, nonce, nonceLen, aad, aadLen,
                                                              key);
}

// GCM: init once per key; per message set-counter, set-AAD (optional), any
// number of encrypt or of decrypt calls, final. The counter advances by
// SP 800-38D's 32-bit increment. Output may be the input in both directions.
inline void LeaGcmInit(LeaGcmContext* ctx, const uint8_t* mk, uint32_t mkLen) {
  gLeaTable.gcmInit.load(std::memory_order_relaxed)(ctx, mk, mkLen);
}
inline void LeaGcmSetCounter(LeaGcmContext* ctx, const uint8_t* iv, int32_t ivLen) {
  gLeaTable.gcmSetCounter.load(std::memory_order_relaxed)(ctx, iv, ivLen);
}
inline void LeaGcmSetAad(LeaGcmContext* ctx, const uint8_t* aad, int32_t aadLen) {
  gLeaTable.gcmSetAad.load(std::memory_order_relaxed)(ctx, aad, aadLen);
}
inline void LeaGcmEncrypt(LeaGcmContext* ctx, uint8_t* ct, const uint8_t* pt, int32_t len) {
  gLeaTable.gcmEncrypt.load(std::memory_order_relaxed)(ctx, ct, pt, len);
}
inline void LeaGcmDecrypt(LeaGcmContext* ctx, uint8_t* pt, const uint8_t* ct, int32_t len) {
  gLeaTable.gcmDecrypt.load(std::memory_order_relaxed)(ctx, pt, ct, len);
}
// 0 tag written or matched; -1 tag differs, or invalid arguments: a null tag
// or tagLen below 4 also wipes the context, tagLen above 16 writes nothing.
inline int LeaGcmFinal(LeaGcmContext* ctx, uint8_t* tag, int32_t tagLen) {
  return gLeaTable.gcmFinal.load(std::memory_order_relaxed)(ctx, tag, tagLen);
}
// state := GHASH over data with the context's H, in the form that filled it.
void LeaGhash(uint8_t* state, const uint8_t* data, uint32_t len, const LeaGcmContext* ctx);

}  // namespace cipher
