// FreeImage: the library is loaded at its first use instead of at the start of the process,
// because it brings LibRaw, OpenEXR and its own codecs with it and only the few formats no
// other route reads need it.
// Each entry forwards to the loaded library; without one they answer as FreeImage does for
// data it cannot read (no stream, no bitmap, unknown format), so the route fails cleanly.
#include <FreeImage.h>
#include <dlfcn.h>

#include <mutex>

#include "platform/sys/lazy_entry.h"

namespace {

// Defines the FreeImage C functions under their own names, so the calls in the decoder land here
// and the real shared object is opened when the first of them runs. Table() looks up the entry
// points once per process, and each exported function tests `complete` before it calls through its
// pointer. The table is all or nothing: either every pointer is set or none is.
struct FreeImageTable {
  void (*initialise)(BOOL) = nullptr;
  void (*deinitialise)() = nullptr;
  void (*unload)(FIBITMAP*) = nullptr;
  FIMEMORY* (*openMemory)(BYTE*, DWORD) = nullptr;
  void (*closeMemory)(FIMEMORY*) = nullptr;
  FIBITMAP* (*loadFromMemory)(FREE_IMAGE_FORMAT, FIMEMORY*, int) = nullptr;
  int (*setPluginEnabled)(FREE_IMAGE_FORMAT, BOOL) = nullptr;
  FREE_IMAGE_FORMAT (*fileTypeFromMemory)(FIMEMORY*, int) = nullptr;
  FREE_IMAGE_TYPE (*imageType)(FIBITMAP*) = nullptr;
  BYTE* (*scanLine)(FIBITMAP*, int) = nullptr;
  unsigned (*bpp)(FIBITMAP*) = nullptr;
  unsigned (*width)(FIBITMAP*) = nullptr;
  unsigned (*height)(FIBITMAP*) = nullptr;
  FIICCPROFILE* (*iccProfile)(FIBITMAP*) = nullptr;
  FIBITMAP* (*convertTo32)(FIBITMAP*) = nullptr;
  FIBITMAP* (*convertToStandard)(FIBITMAP*, BOOL) = nullptr;
  // Set last, once every pointer above is bound; while it is false the pointers are null and must
  // not be called.
  bool complete = false;
};

// The symbol is cast to whatever type the slot has, which the compiler cannot check, so a slot's
// signature must match the library's function exactly.
template <typename F>
bool Bind(void* lib, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(lib, name));
  return slot != nullptr;
}

// Concurrent first callers wait in call_once until the lambda ends, and the table never changes
// afterwards, so it is read without a lock. A failed load is final too: an early return still
// counts as the one run, and later calls do not try again.
const FreeImageTable& Table() {
  static FreeImageTable table;
  static std::once_flag once;
  std::call_once(once, [] {
    void* lib = plat::LazyOpen("libfreeimage.so.3");
    if (!lib) return;
    // Bound into a local first, so a lookup that fails halfway leaves the shared table without any
    // pointers.
    FreeImageTable t;
    const bool ok = Bind(lib, "FreeImage_Initialise", t.initialise) &&
                    Bind(lib, "FreeImage_DeInitialise", t.deinitialise) && Bind(lib, "FreeImage_Unload", t.unload) &&
                    Bind(lib, "FreeImage_OpenMemory", t.openMemory) &&
                    Bind(lib, "FreeImage_CloseMemory", t.closeMemory) &&
                    Bind(lib, "FreeImage_LoadFromMemory", t.loadFromMemory) &&
                    Bind(lib, "FreeImage_SetPluginEnabled", t.setPluginEnabled) &&
                    Bind(lib, "FreeImage_GetFileTypeFromMemory", t.fileTypeFromMemory) &&
                    Bind(lib, "FreeImage_GetImageType", t.imageType) &&
                    Bind(lib, "FreeImage_GetScanLine", t.scanLine) && Bind(lib, "FreeImage_GetBPP", t.bpp) &&
                    Bind(lib, "FreeImage_GetWidth", t.width) && Bind(lib, "FreeImage_GetHeight", t.height) &&
                    Bind(lib, "FreeImage_GetICCProfile", t.iccProfile) &&
                    Bind(lib, "FreeImage_ConvertTo32Bits", t.convertTo32) &&
                    Bind(lib, "FreeImage_ConvertToStandardType", t.convertToStandard);
    if (!ok) return;  // a library without every entry is not used (it stays loaded)
    t.complete = true;
    table = t;
  });
  return table;
}

}  // namespace

extern "C" {

void DLL_CALLCONV FreeImage_Initialise(BOOL localOnly) {
  if (Table().complete) Table().initialise(localOnly);
}
// Table() would load the library even for this call; ShutDownFreeImage avoids that by calling it
// only after an initialisation.
void DLL_CALLCONV FreeImage_DeInitialise() {
  if (Table().complete) Table().deinitialise();
}
void DLL_CALLCONV FreeImage_Unload(FIBITMAP* dib) {
  if (Table().complete) Table().unload(dib);
}
// The stream reads from the caller's buffer without copying it, so `data` must outlive the stream.
FIMEMORY* DLL_CALLCONV FreeImage_OpenMemory(BYTE* data, DWORD size) {
  return Table().complete ? Table().openMemory(data, size) : nullptr;
}
void DLL_CALLCONV FreeImage_CloseMemory(FIMEMORY* stream) {
  if (Table().complete) Table().closeMemory(stream);
}
FIBITMAP* DLL_CALLCONV FreeImage_LoadFromMemory(FREE_IMAGE_FORMAT fif, FIMEMORY* stream, int flags) {
  return Table().complete ? Table().loadFromMemory(fif, stream, flags) : nullptr;
}
int DLL_CALLCONV FreeImage_SetPluginEnabled(FREE_IMAGE_FORMAT fif, BOOL enable) {
  return Table().complete ? Table().setPluginEnabled(fif, enable) : -1;
}
FREE_IMAGE_FORMAT DLL_CALLCONV FreeImage_GetFileTypeFromMemory(FIMEMORY* stream, int size) {
  return Table().complete ? Table().fileTypeFromMemory(stream, size) : FIF_UNKNOWN;
}
FREE_IMAGE_TYPE DLL_CALLCONV FreeImage_GetImageType(FIBITMAP* dib) {
  return Table().complete ? Table().imageType(dib) : FIT_UNKNOWN;
}
// Row 0 is the bottom one, hence the h - 1 - i in the callers that fill top-down pictures.
BYTE* DLL_CALLCONV FreeImage_GetScanLine(FIBITMAP* dib, int line) {
  return Table().complete ? Table().scanLine(dib, line) : nullptr;
}
unsigned DLL_CALLCONV FreeImage_GetBPP(FIBITMAP* dib) { return Table().complete ? Table().bpp(dib) : 0; }
unsigned DLL_CALLCONV FreeImage_GetWidth(FIBITMAP* dib) { return Table().complete ? Table().width(dib) : 0; }
unsigned DLL_CALLCONV FreeImage_GetHeight(FIBITMAP* dib) { return Table().complete ? Table().height(dib) : 0; }
// The profile belongs to the bitmap, so the decoder copies its bytes before a conversion replaces
// that bitmap.
FIICCPROFILE* DLL_CALLCONV FreeImage_GetICCProfile(FIBITMAP* dib) {
  return Table().complete ? Table().iccProfile(dib) : nullptr;
}
// Returns a new bitmap and leaves the source to the caller, who frees it through
// BitmapOwner::Reset.
FIBITMAP* DLL_CALLCONV FreeImage_ConvertTo32Bits(FIBITMAP* dib) {
  return Table().complete ? Table().convertTo32(dib) : nullptr;
}
FIBITMAP* DLL_CALLCONV FreeImage_ConvertToStandardType(FIBITMAP* dib, BOOL scaleLinear) {
  return Table().complete ? Table().convertToStandard(dib, scaleLinear) : nullptr;
}

}  // extern "C"
