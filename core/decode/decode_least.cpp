// Off form of the gain-map JPEG writer's test hook: no gain-map encoder, nothing written.
#include "core/decode/pending_decoders.h"

namespace vrellcore {
[[gnu::weak]] bool WriteUltraHdrTestImage(const std::wstring&) { return false; }
}  // namespace vrellcore
