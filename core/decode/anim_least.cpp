// The format routes of the animation entry in their off form: each reads nothing and
// fails, so the entry reports the container as not decodable.
#include "core/decode/anim_decode.h"

namespace vrellcore {

[[gnu::weak]] bool LoadUgoiraAnimation(const AnimBytes&, uint64_t, uint64_t, AnimSet&, const CancelToken*,
                                       const char**) {
  return false;
}

}  // namespace vrellcore
