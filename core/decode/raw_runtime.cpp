// LibRaw, loaded at the first camera-RAW picture instead of at the start of the process. The
// decoder uses the library's C++ class: its constructor and the few non-virtual members it
// calls are defined here under the class's own symbol names (the Itanium C++ ABI passes the
// object as the first argument) and forward to the loaded library's; the virtual members and
// the destructor are reached through the table the library's constructor installs. Without
// the library the constructor throws std::bad_alloc, which the decoder treats as an object
// that could not be made, so the route fails cleanly.
#include <libraw/libraw_const.h>
#include <libraw/libraw_types.h>

#include <cstddef>
#include <new>

#include "platform/sys/lazy_entry.h"

LAZY_LIBRARY(Raw, "libraw_r.so.20")

namespace {

template <typename F>
F Member(const char* symbol) {
  return reinterpret_cast<F>(Raw(symbol));
}

}  // namespace

// LibRaw::LibRaw(unsigned int)
void LibRawConstruct(void* self, unsigned flags) __asm__("_ZN6LibRawC1Ej");
void LibRawConstruct(void* self, unsigned flags) {
  static const auto entry = Member<void (*)(void*, unsigned)>("_ZN6LibRawC1Ej");
  if (!entry) throw std::bad_alloc();
  entry(self, flags);
}

// int LibRaw::open_buffer(void*, size_t)
int LibRawOpenBuffer(void* self, void* buffer, size_t size) __asm__("_ZN6LibRaw11open_bufferEPvm");
int LibRawOpenBuffer(void* self, void* buffer, size_t size) {
  static const auto entry = Member<int (*)(void*, void*, size_t)>("_ZN6LibRaw11open_bufferEPvm");
  return entry ? entry(self, buffer, size) : LIBRAW_UNSPECIFIED_ERROR;
}

// int LibRaw::unpack()
int LibRawUnpack(void* self) __asm__("_ZN6LibRaw6unpackEv");
int LibRawUnpack(void* self) {
  static const auto entry = Member<int (*)(void*)>("_ZN6LibRaw6unpackEv");
  return entry ? entry(self) : LIBRAW_UNSPECIFIED_ERROR;
}

// int LibRaw::unpack_thumb()
int LibRawUnpackThumb(void* self) __asm__("_ZN6LibRaw12unpack_thumbEv");
int LibRawUnpackThumb(void* self) {
  static const auto entry = Member<int (*)(void*)>("_ZN6LibRaw12unpack_thumbEv");
  return entry ? entry(self) : LIBRAW_UNSPECIFIED_ERROR;
}

// int LibRaw::dcraw_process()
int LibRawDcrawProcess(void* self) __asm__("_ZN6LibRaw13dcraw_processEv");
int LibRawDcrawProcess(void* self) {
  static const auto entry = Member<int (*)(void*)>("_ZN6LibRaw13dcraw_processEv");
  return entry ? entry(self) : LIBRAW_UNSPECIFIED_ERROR;
}

// int LibRaw::is_jpeg_thumb()
int LibRawIsJpegThumb(void* self) __asm__("_ZN6LibRaw13is_jpeg_thumbEv");
int LibRawIsJpegThumb(void* self) {
  static const auto entry = Member<int (*)(void*)>("_ZN6LibRaw13is_jpeg_thumbEv");
  return entry ? entry(self) : 0;
}

// static void LibRaw::dcraw_clear_mem(libraw_processed_image_t*)
void LibRawClearMem(libraw_processed_image_t* img) __asm__("_ZN6LibRaw15dcraw_clear_memEP24libraw_processed_image_t");
void LibRawClearMem(libraw_processed_image_t* img) {
  static const auto entry =
      Member<void (*)(libraw_processed_image_t*)>("_ZN6LibRaw15dcraw_clear_memEP24libraw_processed_image_t");
  if (entry) entry(img);
}
