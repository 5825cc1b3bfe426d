#include "viewer/app/process_teardown.h"

#include "core/decode/color_target.h"
#include "core/decode/wic_decoder.h"

void TearDownDecodingServices() {
  vrellcore::CloseSharedWicFactory();
  vrellcore::ClearColorTransforms();
  // The generic decoder's library state joins here once that decoder exists.
}
