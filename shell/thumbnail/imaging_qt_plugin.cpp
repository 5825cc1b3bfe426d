// The thumbnail plug-in's Qt-using imaging pieces, the ICO and cursor reader and the cubic
// scaler, as a module of their own that the plug-in loads at their first use
// (imaging_qt_runtime.cpp). Linked into the plug-in itself, they would map Qt and its
// dependencies at the start of every thumbnail host, for files that need neither.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/imaging/codecs.h"
#include "platform/imaging/cubic_scaler.h"

extern "C" {

[[gnu::visibility("default")]] plat::imaging::Decoder* PellavoShellQt_OpenIco(
    const uint8_t* data, size_t size, const std::shared_ptr<plat::imaging::DecodeLimits>* limits) {
  return plat::imaging::detail::OpenIco(data, size, *limits).release();
}

[[gnu::visibility("default")]] plat::imaging::BitmapSource* PellavoShellQt_CreateCubicScaler(
    plat::imaging::BitmapSource* source, uint32_t width, uint32_t height) {
  return plat::imaging::CreateCubicScaler(*source, width, height).release();
}

}  // extern "C"
