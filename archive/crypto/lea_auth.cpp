// The authenticated modes instantiated over LEA's implementation table.
#include "archive/crypto/lea_auth.h"

namespace cipher {
namespace {

struct LeaBlock {
  using Key = LeaKeyContext;
  static void SetKey(Key* key, const uint8_t* mk, uint32_t mkLen) { LeaSetKey(key, mk, mkLen); }
  static void Encrypt(uint8_t* out, const uint8_t* in, const Key* key) { LeaEcbEncrypt(out, in, 16, key); }
  static void Ctr(uint8_t* out, const uint8_t* in, uint32_t len, uint8_t* ctr, const Key* key) {
    LeaCtrEncrypt(out, in, len, ctr, key);
  }
};

using Cmac = auth::Cmac<LeaBlock>;
using Ccm = auth::Ccm<LeaBlock>;
using Gcm = auth::Gcm<LeaBlock>;

}  // namespace

void LeaCmacInit(LeaCmacContext* ctx, const uint8_t* mk, uint32_t mkLen) { Cmac::Init(ctx, mk, mkLen); }
void LeaCmacUpdate(LeaCmacContext* ctx, const uint8_t* data, int32_t len) { Cmac::Update(ctx, data, len); }
void LeaCmacFinal(LeaCmacContext* ctx, uint8_t* mac, int32_t macLen) { Cmac::Final(ctx, mac, macLen); }

int LeaCcmEncrypt(uint8_t* ct, uint8_t* tag, const uint8_t* pt, uint32_t len, uint32_t tagLen, const uint8_t* nonce,
                  uint32_t nonceLen, const uint8_t* aad, uint32_t aadLen, const LeaKeyContext* key) {
  return Ccm::Encrypt(ct, tag, pt, len, tagLen, nonce, nonceLen, aad, aadLen, key);
}
int LeaCcmDecrypt(uint8_t* pt, const uint8_t* ct, uint32_t len, const uint8_t* tag, uint32_t tagLen,
                  const uint8_t* nonce, uint32_t nonceLen, const uint8_t* aad, uint32_t aadLen,
                  const LeaKeyContext* key) {
  return Ccm::Decrypt(pt, ct, len, tag, tagLen, nonce, nonceLen, aad, aadLen, key);
}

void LeaGcmInit(LeaGcmContext* ctx, const uint8_t* mk, uint32_t mkLen) { Gcm::Init(ctx, mk, mkLen); }
void LeaGcmSetCounter(LeaGcmContext* ctx, const uint8_t* iv, int32_t ivLen) { Gcm::SetCounter(ctx, iv, ivLen); }
void LeaGcmSetAad(LeaGcmContext* ctx, const uint8_t* aad, int32_t aadLen) { Gcm::SetAad(ctx, aad, aadLen); }
void LeaGcmEncrypt(LeaGcmContext* ctx, uint8_t* ct, const uint8_t* pt, int32_t len) {
  Gcm::Crypt(ctx, ct, pt, len, true);
}
void LeaGcmDecrypt(LeaGcmContext* ctx, uint8_t* pt, const uint8_t* ct, int32_t len) {
  Gcm::Crypt(ctx, pt, ct, len, false);
}
int LeaGcmFinal(LeaGcmContext* ctx, uint8_t* tag, int32_t tagLen) { return Gcm::Final(ctx, tag, tagLen); }

void LeaGhash(uint8_t* state, const uint8_t* data, uint32_t len, const LeaGcmContext* ctx) {
  if (!state || !ctx || (len && !data)) return;
  Ghash(state, data, len, ctx->hashKey);
}

}  // namespace cipher
