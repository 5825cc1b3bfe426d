/*
 * Clears the core's colour transforms when the decoding services are torn down.
 */
#include "viewer/foundation/process_teardown.h"

#include "core/decode/color_target.h"

void TearDownDecodingServices() {
  vrellcore::ClearColorTransforms();
}
