// GHASH over a GCM context's hash key, in the form that filled it.
#include "archive/crypto/lea_auth.h"

namespace cipher {

void LeaGhash(uint8_t* state, const uint8_t* data, uint32_t len, const LeaGcmContext* ctx) {
  if (!state || !ctx || (len && !data)) return;
  Ghash(state, data, len, ctx->hashKey);
}

}  // namespace cipher
