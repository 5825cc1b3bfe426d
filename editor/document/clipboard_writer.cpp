// The editor's clipboard copy: the DIB flattened on white at once, the PNG promised and made by
// a detached worker, whichever of the worker's result and a reader's request comes first
// filling the promise.
#include "editor/document/clipboard_writer.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "editor/base/editor_lang.h"
#include "editor/base/editor_log.h"
#include "editor/base/hooks.h"
#include "editor/document/image_writer.h"
#include "platform/win/last_error.h"

namespace ClipboardWriter {
namespace {

// UI-thread state of the open promise.
UINT g_pngFormat = 0;
// The image behind the open PNG promise, shared with the worker; null when no promise is waiting
// to be filled.
std::shared_ptr<SBgraImage> g_held;
// Number of the latest promise. PublishWorkerPng compares it with the one a worker was started
// with, to discard results of earlier copies.
std::uint32_t g_generation = 0;

// Steady clock, so only differences mean anything; they feed the durations in the log.
std::uint64_t NowMs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void FormatFailure(std::wstring* out, const wchar_t* key, std::uint32_t code) {
  if (!out) return;
  *out = std::wstring(editorlang::Lang(key)) + L" (" + editorlang::Lang(L"EditorCommon.ErrorCodeLabel") + L" " +
         std::to_wstring(code) + L")";
}

// Builds a packed DIB, a 40-byte header followed by the rows, in one movable block that the caller
// owns. On null, *error holds a nonzero code even when the system reported none.
HGLOBAL MakeDib(const SBgraImage& image, std::uint32_t* error) {
  const std::uint64_t bytes = 4ull * static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height);
  // With the 40 header bytes the total stays below 0xFFFFFFFF, so the size also fits the header's
  // 32-bit field.
  if (bytes >= 0xFFFFFFD7ull) {
    *error = 534;
    return nullptr;
  }
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 40 + static_cast<std::size_t>(bytes));
  if (!block) {
    *error = GetLastError() ? GetLastError() : 8;
    return nullptr;
  }
  auto* out = static_cast<std::uint8_t*>(GlobalLock(block));
  if (!out) {
    *error = GetLastError() ? GetLastError() : 6;
    GlobalFree(block);
    return nullptr;
  }
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = image.width;
  // A positive height means bottom-up rows, hence the reversed destination below: with height 3,
  // source row 0 lands in row 2.
  h.biHeight = image.height;
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biCompression = BI_RGB;
  h.biSizeImage = static_cast<DWORD>(bytes);
  std::memcpy(out, &h, 40);
  const std::size_t row = 4 * static_cast<std::size_t>(image.width);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* s = image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.stride);
    std::uint8_t* d = out + 40 + row * static_cast<std::size_t>(image.height - 1 - y);
    for (int x = 0; x < image.width; ++x, s += 4, d += 4) {
      if (image.hasAlpha) {
        const int a = s[3];
        // Blends on white with rounding; 65152 is 255 · 255 + 127, which keeps the sum from going
        // negative. Alpha 0 gives 65152 / 255 = 255, white; alpha 255 with colour 100 gives 25627
        // / 255 = 100, unchanged; alpha 128 with colour 0 gives 32512 / 255 = 127.
        for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((a * (s[c] - 255) + 65152) / 255);
      } else {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      }
      d[3] = 255;
    }
  }
  GlobalUnlock(block);
  return block;
}

// Encodes on the calling thread and copies the result into a movable block, the form the clipboard
// takes. The caller owns the block until SetClipboardData accepts it.
HGLOBAL MakePngGlobal(const SBgraImage& image, std::uint32_t* hr) {
  std::vector<std::uint8_t> png;
  *hr = ImageWriter::EncodePngToStream(image, &png);
  if (*hr != 0 || png.empty()) {
    // An empty result counts as a failure even when the encoder reported success.
    if (*hr == 0) *hr = ImageWriter::kEFail;
    return nullptr;
  }
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, png.size());
  void* p = block ? GlobalLock(block) : nullptr;
  if (!p) {
    if (block) GlobalFree(block);
    *hr = 0x8007000Eu;
    return nullptr;
  }
  std::memcpy(p, png.data(), png.size());
  GlobalUnlock(block);
  return block;
}

// Sleeps between tries but not after the last, so a caller still reads the last error of the final
// OpenClipboard. Five tries at 50 ms block the thread for about 200 ms of waiting.
bool OpenWithTries(HWND host, int tries, int waitMs) {
  for (int i = 0; i < tries; ++i) {
    if (OpenClipboard(host)) return true;
    if (i + 1 < tries) Sleep(waitMs);
  }
  return false;
}

// Runs on a detached thread and touches none of the promise state: the generation comes by value,
// and its own shared pointer keeps the pixels alive even if the hold is dropped meanwhile.
void PngWorker(std::shared_ptr<SBgraImage> image, HWND host, std::uint32_t generation) {
  const std::uint64_t start = NowMs();
  std::uint32_t hr = 0;
  HGLOBAL png = MakePngGlobal(*image, &hr);
  // Nothing is posted on failure; the promise stays open and RenderHeldPng encodes when a reader
  // asks.
  if (!png) {
    editorlog::Log(L"ClipboardWriter: PNG 실체화(worker) 인코딩 실패 hr=0x%08X (%dx%d) — 요청 시 렌더로 물러남", hr,
                   image->width, image->height);
    return;
  }
  editorlog::Log(L"ClipboardWriter: PNG 실체화(worker) %dx%d — 인코딩 %llu ms, %zu bytes (세대 %u)", image->width,
                 image->height, static_cast<unsigned long long>(NowMs() - start), GlobalSize(png), generation);
  // A posted message carries ownership of the block to PublishWorkerPng; if posting fails, it is
  // still ours to free.
  if (!PostMessageW(host, kMsgClipboardPng, static_cast<WPARAM>(generation), reinterpret_cast<LPARAM>(png)))
    GlobalFree(png);
}

void StartPngWorker(const std::shared_ptr<SBgraImage>& image, HWND host) {
  if (editorhooks::HookText(editorhooks::Hook::EditorNoPngWorker)) {
    editorlog::Log(L"ClipboardWriter: PELLAVO_EDITOR_NO_PNG_WORKER — 실체화 워커 생략 (검증용)");
    return;
  }
  // std::thread throws when no thread can be started. The copy has already succeeded by then, and
  // the promise can still be filled on demand.
  try {
    std::thread(PngWorker, image, host, g_generation).detach();
  } catch (const std::system_error& e) {
    editorlog::Log(L"ClipboardWriter: 실체화 워커 CreateThread 실패 err=%lu — 요청 시 렌더로 물러남",
                   static_cast<unsigned long>(e.code().value()));
  }
}

}  // namespace

// A failed registration leaves 0 in the cache, so the next call tries again.
UINT PngFormat() {
  if (!g_pngFormat) g_pngFormat = RegisterClipboardFormatW(L"PNG");
  return g_pngFormat;
}

bool HasHeldImage() { return static_cast<bool>(g_held); }

// Releases only this reference. A worker still running finishes with its own, and its result is
// then discarded because nothing is held.
void DropHeldImage() { g_held.reset(); }

// The DIB, and the PNG when it is not delayed, are made before the clipboard is opened, so that
// other programs are locked out only briefly. Only the DIB decides the result: a missing PNG is
// logged and the copy still succeeds.
bool CopyImage(const std::shared_ptr<SBgraImage>& image, HWND host, std::wstring* errorText) {
  if (errorText) errorText->clear();
  if (!image || !image->Valid()) {
    FormatFailure(errorText, L"EditorCommon.ClipboardEmptyImage", 13);
    if (image)
      editorlog::Log(L"ClipboardWriter: invalid image (%dx%d stride=%d bytes=%zu)", image->width, image->height,
                     image->stride, image->pixels.size());
    else
      editorlog::Log(L"ClipboardWriter: invalid image (null)");
    return false;
  }
  const std::uint64_t start = NowMs();
  std::uint32_t dibError = 0;
  HGLOBAL dib = MakeDib(*image, &dibError);
  if (!dib) {
    FormatFailure(errorText, L"EditorCommon.ClipboardNoMemory", dibError);
    editorlog::Log(L"ClipboardWriter: DIB alloc failed %dx%d err=%lu", image->width, image->height,
                   static_cast<unsigned long>(dibError));
    return false;
  }
  const UINT format = PngFormat();
  if (!format)
    editorlog::Log(L"ClipboardWriter: RegisterClipboardFormat(PNG) failed err=%lu — PNG 생략",
                   static_cast<unsigned long>(GetLastError()));
  // A promise needs an owner window to receive the render request, and its state is unlocked, so
  // that window must belong to this thread. Otherwise the PNG is encoded right here.
  const bool delayed = format && IsWindow(host) && GetWindowThreadProcessId(host, nullptr) == GetCurrentThreadId();
  HGLOBAL png = nullptr;
  if (format && !delayed) {
    std::uint32_t hr = 0;
    png = MakePngGlobal(*image, &hr);
    if (!png) editorlog::Log(L"ClipboardWriter: PNG encode failed hr=0x%08X (DIB only)", hr);
  }
  const std::uint64_t prepared = NowMs();
  if (!OpenWithTries(host, 5, 50)) {
    const DWORD err = GetLastError();
    FormatFailure(errorText, L"EditorCommon.ClipboardBusy", err);
    editorlog::Log(L"ClipboardWriter: OpenClipboard failed after %d tries err=%lu owner=%p", 5,
                   static_cast<unsigned long>(err), static_cast<void*>(GetOpenClipboardWindow()));
    GlobalFree(dib);
    if (png) GlobalFree(png);
    return false;
  }
  // Emptying makes host the clipboard's owner, which a delayed format depends on; it therefore
  // precedes both SetClipboardData calls.
  if (!EmptyClipboard()) {
    // Read before CloseClipboard, which may change the last error.
    const DWORD err = GetLastError();
    CloseClipboard();
    FormatFailure(errorText, L"EditorCommon.ClipboardEmptyFailed", err);
    editorlog::Log(L"ClipboardWriter: EmptyClipboard failed err=%lu", static_cast<unsigned long>(err));
    GlobalFree(dib);
    if (png) GlobalFree(png);
    return false;
  }
  // On success the system owns the block and it must not be freed here; on failure it remains
  // ours.
  bool dibPlaced = SetClipboardData(CF_DIB, dib) != nullptr;
  DWORD dibErr = 0;
  if (!dibPlaced) {
    dibErr = GetLastError();
    GlobalFree(dib);
  }
  const wchar_t* pngMode = L"skipped";
  bool promised = false;
  if (delayed) {
    // A null handle promises the format, and the call returns null even when it works. Only the
    // last error, cleared first, tells success from failure.
    SetLastError(0);
    SetClipboardData(format, nullptr);
    if (GetLastError() == 0) {
      promised = true;
      pngMode = L"delayed";
      // Held without copying the pixels, so a change to the image before the PNG is made would
      // show in it.
      g_held = image;
      // Wraps from 0xFFFFFFFF to 1, so 0 stays the value from before the first promise.
      g_generation = g_generation == 0xFFFFFFFFu ? 1 : g_generation + 1;
    } else {
      editorlog::Log(L"ClipboardWriter: SetClipboardData(PNG, 지연) 실패 err=%lu", static_cast<unsigned long>(GetLastError()));
    }
  } else if (png) {
    if (SetClipboardData(format, png)) {
      pngMode = L"sync";
    } else {
      editorlog::Log(L"ClipboardWriter: SetClipboardData(PNG) failed err=%lu", static_cast<unsigned long>(GetLastError()));
      GlobalFree(png);
    }
  }
  CloseClipboard();
  const std::uint64_t end = NowMs();
  if (dibPlaced) {
    editorlog::Log(L"ClipboardWriter: %dx%d alpha=%d DIB=ok PNG=%s %s=%llums clipboard=%llums white=%d", image->width,
                   image->height, image->hasAlpha ? 1 : 0, pngMode, delayed ? L"dib" : L"dib+png",
                   static_cast<unsigned long long>(prepared - start), static_cast<unsigned long long>(end - prepared),
                   image->hasAlpha ? 1 : 0);
    // Started only after the clipboard is closed and the generation advanced, as the worker takes
    // that number along.
    if (promised) StartPngWorker(image, host);
    return true;
  }
  if (promised) g_held.reset();
  FormatFailure(errorText, L"EditorCommon.ClipboardSetFailed", dibErr);
  editorlog::Log(L"ClipboardWriter: SetClipboardData(CF_DIB) failed err=%lu (png=%d)", static_cast<unsigned long>(dibErr),
                 promised || std::wstring(pngMode) == L"sync" ? 1 : 0);
  return false;
}

// Encodes on the calling thread, so the reader waits for it. The clipboard is neither opened nor
// closed here.
void RenderHeldPng() {
  if (!g_held || !g_held->Valid()) return;
  const std::shared_ptr<SBgraImage> image = g_held;
  const std::uint64_t start = NowMs();
  std::uint32_t hr = 0;
  HGLOBAL png = MakePngGlobal(*image, &hr);
  if (!png) {
    editorlog::Log(L"ClipboardWriter: PNG 렌더링 인코딩 실패 hr=0x%08X (%dx%d) — DIB 만 남는다", hr, image->width,
                   image->height);
  } else {
    const std::size_t bytes = GlobalSize(png);
    if (SetClipboardData(PngFormat(), png)) {
      editorlog::Log(L"ClipboardWriter: PNG 렌더링(on demand) %dx%d alpha=%d — 인코딩 %llu ms, %zu bytes", image->width,
                     image->height, image->hasAlpha ? 1 : 0, static_cast<unsigned long long>(NowMs() - start), bytes);
    } else {
      editorlog::Log(L"ClipboardWriter: PNG 렌더링 SetClipboardData 실패 err=%lu", static_cast<unsigned long>(GetLastError()));
      GlobalFree(png);
    }
  }
  // Dropped after a failure too, so the encode is not repeated; a worker result arriving later
  // finds no hold and is freed.
  g_held.reset();
}

// Takes over the block on every path: it ends up either with the clipboard or freed.
void PublishWorkerPng(HWND host, std::uint32_t generation, HGLOBAL png) {
  if (!png) return;
  // The result is stale if a newer copy was made, the promise was already filled or dropped, or
  // another window now owns the clipboard.
  if (generation != g_generation || !g_held || GetClipboardOwner() != host) {
    editorlog::Log(L"ClipboardWriter: PNG 실체화 건너뜀(이미 렌더/소유권 없음) — 세대 %u/%u 보관본=%d 소유자=%p", generation,
                   g_generation, g_held ? 1 : 0, static_cast<void*>(GetClipboardOwner()));
    GlobalFree(png);
    return;
  }
  // The hold survives this failure, so a later request can still be rendered.
  if (!OpenWithTries(host, 5, 10)) {
    editorlog::Log(L"ClipboardWriter: PNG 실체화 게시 — OpenClipboard 실패 err=%lu (열어 둔 창 %p), 보관본 유지",
                   static_cast<unsigned long>(GetLastError()), static_cast<void*>(GetOpenClipboardWindow()));
    GlobalFree(png);
    return;
  }
  // Checked again because the owner can change until the clipboard is open. It is not emptied
  // here, so the DIB placed by CopyImage stays beside the PNG.
  if (GetClipboardOwner() == host) {
    // Measured while the block is still ours; after SetClipboardData it belongs to the system.
    const std::size_t bytes = GlobalSize(png);
    if (SetClipboardData(PngFormat(), png)) {
      editorlog::Log(L"ClipboardWriter: PNG 실체화(worker) 게시 %dx%d, %zu bytes — 보관본 해제 (세대 %u)", g_held->width,
                     g_held->height, bytes, generation);
      CloseClipboard();
      g_held.reset();
    } else {
      editorlog::Log(L"ClipboardWriter: PNG 실체화 게시 SetClipboardData 실패 err=%lu — 보관본 유지",
                     static_cast<unsigned long>(GetLastError()));
      CloseClipboard();
      GlobalFree(png);
    }
    return;
  }
  editorlog::Log(L"ClipboardWriter: PNG 실체화 건너뜀(이미 렌더/소유권 없음) — 여는 사이 소유자 바뀜 %p",
                 static_cast<void*>(GetClipboardOwner()));
  CloseClipboard();
  GlobalFree(png);
}

}  // namespace ClipboardWriter
