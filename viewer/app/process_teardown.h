#pragma once

namespace app {

// The process-wide decoding services wWinMain takes down after RunApp, in their order:
// the shared imaging factory, the colour transforms, the generic decoder's library state.
void TearDownDecodingServices();

}  // namespace app
