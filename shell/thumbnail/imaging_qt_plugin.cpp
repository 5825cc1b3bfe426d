// The thumbnail plug-in's Qt-using imaging piece, the cubic scaler, as a module of its own
// that the plug-in loads at its first use (imaging_qt_runtime.cpp). Linked into the plug-in
// itself, it would map Qt and its dependencies at the start of every thumbnail host.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/imaging/cubic_scaler.h"

extern "C" {

[[gnu::visibility("default")]] plat::imaging::BitmapSource* PellavoShellQt_CreateCubicScaler(
    plat::imaging::BitmapSource* source, uint32_t width, uint32_t height) {
  return plat::imaging::CreateCubicScaler(*source, width, height).release();
}

}  // extern "C"
