#pragma once
// A libspng decoding context that is freed with its scope; the whole-file and the streamed
// PNG decoders both read through one.
#include <spng.h>

namespace vrellcore {

struct SpngCtx {
  spng_ctx* ctx = spng_ctx_new(0);
  SpngCtx() = default;
  SpngCtx(const SpngCtx&) = delete;
  SpngCtx& operator=(const SpngCtx&) = delete;
  ~SpngCtx() {
    if (ctx) spng_ctx_free(ctx);
  }
};

}  // namespace vrellcore
