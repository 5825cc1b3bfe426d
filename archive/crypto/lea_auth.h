#pragma once
// The authenticated modes over LEA: CMAC (NIST SP 800-38B), CCM (SP 800-38C)
// and GCM (SP 800-38D). Every block goes through the LEA implementation
// table, so the modes run on whichever set it points at; GHASH goes through
// its own table (table form or carry-less form).
#include <cstdint>

#include "archive/crypto/auth_modes.h"
#include "archive/crypto/lea.h"

namespace cipher {

using LeaCmacContext = auth::CmacContextOf<LeaKeyContext>;
using LeaGcmContext = auth::GcmContextOf<LeaKeyContext>;

// CMAC: init, any number of updates, final; after final the context takes a
// new message under the same key. Invalid calls change nothing; a MAC length
// outside 1..16 writes nothing.
void LeaCmacInit(LeaCmacContext* ctx, const uint8_t* mk, uint32_t mkLen);
void LeaCmacUpdate(LeaCmacContext* ctx, const uint8_t* data, int32_t len);
void LeaCmacFinal(LeaCmacContext* ctx, uint8_t* mac, int32_t macLen);

// CCM, one call per message. 0 done (or tag matched), 1 invalid arguments
// (nothing written; also a payload too long for the 15 - nonceLen byte
// length field), -1 tag differs (the plaintext buffer is zeroed). Output may
// be the input buffer.
int LeaCcmEncrypt(uint8_t* ct, uint8_t* tag, const uint8_t* pt, uint32_t len, uint32_t tagLen, const uint8_t* nonce,
                  uint32_t nonceLen, const uint8_t* aad, uint32_t aadLen, const LeaKeyContext* key);
int LeaCcmDecrypt(uint8_t* pt, const uint8_t* ct, uint32_t len, const uint8_t* tag, uint32_t tagLen,
                  const uint8_t* nonce, uint32_t nonceLen, const uint8_t* aad, uint32_t aadLen,
                  const LeaKeyContext* key);

// GCM: init once per key; per message set-counter, set-AAD (optional), any
// number of encrypt or of decrypt calls, final. The counter advances by
// SP 800-38D's 32-bit increment. Output may be the input in both directions.
void LeaGcmInit(LeaGcmContext* ctx, const uint8_t* mk, uint32_t mkLen);
void LeaGcmSetCounter(LeaGcmContext* ctx, const uint8_t* iv, int32_t ivLen);
void LeaGcmSetAad(LeaGcmContext* ctx, const uint8_t* aad, int32_t aadLen);
void LeaGcmEncrypt(LeaGcmContext* ctx, uint8_t* ct, const uint8_t* pt, int32_t len);
void LeaGcmDecrypt(LeaGcmContext* ctx, uint8_t* pt, const uint8_t* ct, int32_t len);
// 0 tag written or matched; -1 tag differs, or invalid arguments: a null tag
// or tagLen below 4 also wipes the context, tagLen above 16 writes nothing.
int LeaGcmFinal(LeaGcmContext* ctx, uint8_t* tag, int32_t tagLen);
// state := GHASH over data with the context's H, in the form that filled it.
void LeaGhash(uint8_t* state, const uint8_t* data, uint32_t len, const LeaGcmContext* ctx);

}  // namespace cipher
