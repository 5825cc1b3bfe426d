/*
 * Tears down process-wide decoding state that running decodes could still use, so it must follow
 * their end.
 */
#include "viewer/app/process_teardown.h"

#include "core/decode/color_target.h"
#include "core/decode/freeimage_decoder.h"
#include "core/decode/wic_decoder.h"

namespace app {

void TearDownDecodingServices() {
  vrellcore::CloseSharedWicFactory();
  vrellcore::ClearColorTransforms();
  vrellcore::ShutDownFreeImage();
}

}  // namespace app
