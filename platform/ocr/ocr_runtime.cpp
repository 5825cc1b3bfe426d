// Tesseract (with Leptonica, libarchive and libcurl beneath it), loaded at the first text
// recognition instead of at the start of every program. Without the library no engine is
// made and every call answers as Tesseract does for an engine that cannot work (no engine,
// no iterator, an error status), so the recognition fails cleanly.
#include "platform/sys/lazy_entry.h"

// Last: the header defines BOOL as a macro when nothing has defined it.
#include <tesseract/capi.h>

LAZY_LIBRARY(Tess, "libtesseract.so.5")

extern "C" {

FORWARD_ENTRY(Tess, TessBaseAPI*, TessBaseAPICreate, (), (), nullptr)
FORWARD_VOID_ENTRY(Tess, TessBaseAPIDelete, (TessBaseAPI * api), (api))
FORWARD_ENTRY(Tess, int, TessBaseAPIInit2,
              (TessBaseAPI * api, const char* datapath, const char* language, TessOcrEngineMode oem),
              (api, datapath, language, oem), -1)
FORWARD_ENTRY(Tess, BOOL, TessBaseAPISetVariable, (TessBaseAPI * api, const char* name, const char* value),
              (api, name, value), FALSE)
FORWARD_VOID_ENTRY(Tess, TessBaseAPISetPageSegMode, (TessBaseAPI * api, TessPageSegMode mode), (api, mode))
FORWARD_VOID_ENTRY(Tess, TessBaseAPISetImage,
                   (TessBaseAPI * api, const unsigned char* data, int width, int height, int bytesPerPixel,
                    int bytesPerLine),
                   (api, data, width, height, bytesPerPixel, bytesPerLine))
FORWARD_ENTRY(Tess, int, TessBaseAPIRecognize, (TessBaseAPI * api, ETEXT_DESC* monitor), (api, monitor), -1)
FORWARD_ENTRY(Tess, TessResultIterator*, TessBaseAPIGetIterator, (TessBaseAPI * api), (api), nullptr)
FORWARD_VOID_ENTRY(Tess, TessBaseAPIEnd, (TessBaseAPI * api), (api))

FORWARD_ENTRY(Tess, ETEXT_DESC*, TessMonitorCreate, (), (), nullptr)
FORWARD_VOID_ENTRY(Tess, TessMonitorDelete, (ETEXT_DESC * monitor), (monitor))
FORWARD_VOID_ENTRY(Tess, TessMonitorSetCancelFunc, (ETEXT_DESC * monitor, TessCancelFunc cancel), (monitor, cancel))
FORWARD_VOID_ENTRY(Tess, TessMonitorSetCancelThis, (ETEXT_DESC * monitor, void* cancelThis), (monitor, cancelThis))

FORWARD_ENTRY(Tess, TessPageIterator*, TessResultIteratorGetPageIterator, (TessResultIterator * it), (it), nullptr)
FORWARD_VOID_ENTRY(Tess, TessPageIteratorBegin, (TessPageIterator * it), (it))
FORWARD_ENTRY(Tess, BOOL, TessPageIteratorBoundingBox,
              (const TessPageIterator* it, TessPageIteratorLevel level, int* left, int* top, int* right, int* bottom),
              (it, level, left, top, right, bottom), FALSE)
FORWARD_ENTRY(Tess, BOOL, TessPageIteratorIsAtFinalElement,
              (const TessPageIterator* it, TessPageIteratorLevel level, TessPageIteratorLevel element),
              (it, level, element), TRUE)
FORWARD_ENTRY(Tess, BOOL, TessResultIteratorNext, (TessResultIterator * it, TessPageIteratorLevel level), (it, level),
              FALSE)
FORWARD_ENTRY(Tess, char*, TessResultIteratorGetUTF8Text, (const TessResultIterator* it, TessPageIteratorLevel level),
              (it, level), nullptr)
FORWARD_VOID_ENTRY(Tess, TessResultIteratorDelete, (TessResultIterator * it), (it))
FORWARD_VOID_ENTRY(Tess, TessDeleteText, (const char* text), (text))

}  // extern "C"
