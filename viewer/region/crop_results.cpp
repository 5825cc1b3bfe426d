// A finished crop on the UI thread: the clipboard offer and its toast for copy and copy-all,
// the toast of a save, the save dialog and the proposal of its name.
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "core/base/perf_log.h"
#include "platform/clipboard/clipboard.h"
#include "platform/sys/file_dialog.h"
#include "platform/text/text.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/crop_pipeline.h"
#include "viewer/region/crop_rules.h"
#include "viewer/region/crop_save_rules.h"
#include "viewer/region/region_state.h"
#include "viewer/views/notification.h"

using app::AppContext;

namespace region {

using foundation::Lang;
using output::OutputFormat;
using views::Notification;

}  // namespace region

namespace region::search {
namespace {

// The Ordinary category keeps these messages out of reach of DropLoadingToast, which clears only
// Transient ones.
void Show(AppContext& ctx, const std::wstring& text, unsigned long ms) {
  Notification::Show(region::host::Window(ctx), text, ms, Notification::Ordinary);
}

std::wstring Text(const char* key) { return Lang(key); }

// A block of the clipboard's memory holding `bytes`; null when it cannot be made.
HGLOBAL BlockOf(std::size_t bytes, std::uint8_t*& at) {
  // SetClipboardData requires movable memory, so the block must be locked to get an address to
  // write to.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes);
  at = h ? static_cast<std::uint8_t*>(GlobalLock(h)) : nullptr;
  if (h && !at) {
    GlobalFree(h);
    return nullptr;
  }
  return h;
}

// Takes over the block in every case: after a successful SetClipboardData the system owns it,
// otherwise it is freed here. The caller must have the clipboard open and must not touch the block
// or its pointer afterwards.
bool Put(UINT format, HGLOBAL block) {
  if (!block) return false;
  GlobalUnlock(block);
  if (SetClipboardData(format, block)) return true;
  GlobalFree(block);
  return false;
}

// CF_DIB of tight BGRA rows: a 40-byte header, 32 bits, rows bottom-up.
bool PutDib(const std::vector<std::uint8_t>& bgra, int width, int height) {
  // Four bytes a pixel keep each row a multiple of four bytes, so the DIB needs no row padding.
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  std::uint8_t* p = nullptr;
  HGLOBAL block = BlockOf(40 + row * static_cast<std::size_t>(height), p);
  if (!block) return false;
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biCompression = BI_RGB;
  std::memcpy(p, &h, 40);
  // A positive biHeight means the bottom row comes first: with a height of 3, block row 0 is
  // filled from source row 2.
  for (int i = 0; i < height; ++i)
    std::memcpy(p + 40 + row * static_cast<std::size_t>(i), bgra.data() + row * static_cast<std::size_t>(height - 1 - i),
                row);
  return Put(CF_DIB, block);
}

// The worker's PNG of the same pixels as the registered "PNG" format: a paste reads bytes.
void PutPng(const std::vector<std::uint8_t>& png) {
  if (png.empty()) return;
  std::uint8_t* p = nullptr;
  HGLOBAL block = BlockOf(png.size(), p);
  if (!block) return;
  std::memcpy(p, png.data(), png.size());
  Put(RegisterClipboardFormatW(L"PNG"), block);
}

// CF_HDROP of one wide name: DROPFILES (offset 20, wide), the name, its NUL and a second NUL.
bool PutFileList(const std::wstring& path) {
  const std::u16string name = plat::WideToUtf16(path);
  // The name `C:\a.jpg` has 8 units, so the block is 20 + (8 + 2) * 2 = 40 bytes; the last 4 hold
  // the two NULs, one ending the name and one ending the list.
  const std::size_t bytes = sizeof(DROPFILES) + (name.size() + 2) * 2;
  std::uint8_t* p = nullptr;
  HGLOBAL block = BlockOf(bytes, p);
  if (!block) return false;
  DROPFILES d{};
  d.pFiles = sizeof(DROPFILES);
  d.fWide = TRUE;
  std::memcpy(p, &d, sizeof d);
  std::memcpy(p + sizeof d, name.data(), name.size() * 2);
  std::memset(p + sizeof d + name.size() * 2, 0, 4);
  return Put(CF_HDROP, block);
}

// One open of the clipboard; up to `attempts` tries, 20 ms apart.
bool OpenWithRetries(HWND owner, int attempts) {
  for (int i = 0; i < attempts; ++i) {
    if (OpenClipboard(owner)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Guards the row copies in PutDib, which read height rows of width * 4 bytes without checks of
// their own. The product is taken in 64 bits after the sign tests; 3x2 needs exactly 24 bytes.
bool SizeFits(const std::vector<std::uint8_t>& bgra, int width, int height) {
  return width > 0 && height > 0 &&
         bgra.size() == static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
}

}  // namespace

bool OfferImage(HWND owner, const std::vector<std::uint8_t>& bgra, int width, int height,
                const std::vector<std::uint8_t>& png) {
  // The size is tested first, so mismatched pixels leave the clipboard's content untouched.
  if (!SizeFits(bgra, width, height) || !OpenClipboard(owner)) return false;
  // Emptying also makes the opening window the clipboard's owner, and it must precede the first
  // SetClipboardData.
  EmptyClipboard();
  const bool ok = PutDib(bgra, width, height);
  if (ok) PutPng(png);
  CloseClipboard();
  return ok;
}

void DeliverRegionCopy(AppContext& ctx, const std::vector<std::uint8_t>& bgra, int width, int height, bool fineAngle,
                       const std::wstring& tail) {
  DeliverRegionCopyPng(ctx, bgra, {}, width, height, fineAngle, tail);
}

void DeliverRegionCopyPng(AppContext& ctx, const std::vector<std::uint8_t>& bgra, const std::vector<std::uint8_t>& png,
                          int width, int height, bool fineAngle, const std::wstring& tail) {
  RegionState& s = Region();
  // The sequence numbers around the offer are kept in the region state, where OnCropResult passes
  // them to ClipboardStillOurs for a later result. They are recorded even when the offer fails.
  s.ownClipBefore = GetClipboardSequenceNumber();
  const bool ok = OfferImage(region::host::Window(ctx), bgra, width, height, png);
  s.ownClipAfter = GetClipboardSequenceNumber();
  // A toast that also names a picture stays a second longer: 3000 ms instead of 2000 for a plain
  // copy.
  const unsigned long base = tail.empty() ? 0 : 1000;
  if (ok) {
    std::wstring text = Text("Region.CopyDone") + tail;
    if (fineAngle) text += L"\n" + Text("Region.FineAngleRounded");
    Show(ctx, text, base + (fineAngle ? 3500 : 2000));
  } else {
    Show(ctx, Text("Region.ErrCopy") + tail, base + 2500);
  }
  perf::Log("region", "copy %dx%d ok=%d", width, height, ok ? 1 : 0);
}

void DeliverImageCopy(AppContext& ctx, const CropResult& result, const std::wstring& tail) {
  RegionState& s = Region();
  HWND owner = region::host::Window(ctx);
  s.ownClipBefore = GetClipboardSequenceNumber();
  // The desktop's clipboard takes an offer whole, so the image, its PNG and the file list go
  // out in one open: a second write would replace the image.
  bool ok = false;
  // Stays null when no file list was wanted or the offer ended before it, and then nothing is
  // logged about it.
  const char* attach = nullptr;
  if (SizeFits(result.pixels, result.width, result.height)) {
    // Only an offer with a file to attach gets the five tries; a plain image tries once.
    if (OpenWithRetries(owner, result.attachPath.empty() ? 1 : 5)) {
      EmptyClipboard();
      ok = PutDib(result.pixels, result.width, result.height);
      if (ok) {
        PutPng(result.png);
        // A failed file list is only logged; `ok` stands for the image alone, so the user still
        // sees the copy as done.
        if (!result.attachPath.empty()) attach = PutFileList(result.attachPath) ? "ok" : "set-fail";
      }
      CloseClipboard();
    } else if (!result.attachPath.empty()) {
      attach = "open-fail";
    }
  }
  if (attach) perf::Log("clip", "hdrop attach %s", attach);
  s.ownClipAfter = GetClipboardSequenceNumber();
  const unsigned long base = tail.empty() ? 0 : 1000;
  if (ok) {
    std::wstring text = Text("Cmd.ImageCopied") + tail;
    if (result.fineAngle) text += L"\n" + Text("Region.FineAngleRounded");
    Show(ctx, text, base + (result.fineAngle ? 3000 : 1500));
  } else {
    Show(ctx, Text("Cmd.ClipboardCopyFailed") + tail, base + 1500);
  }
  perf::Log("clip", "copy-image %dx%d ok=%d", result.width, result.height, ok ? 1 : 0);
}

// Runs the modal save dialog. On false, whether cancelled or failed, outPath and format keep their
// old values.
bool AskSavePath(AppContext& ctx, std::wstring& outPath, OutputFormat& format) {
  // The buffer goes both ways: the proposed name in, the chosen full path out.
  std::vector<wchar_t> file(32768, L'\0');
  const std::wstring shown = ShownPath(ctx);
  const std::wstring name = DefaultCropName(shown);
  // Copies at most size - 1 characters, so the zero fill always leaves a terminating NUL.
  name.copy(file.data(), std::min<std::size_t>(name.size(), file.size() - 1));
  perf::Log("region", "save dialog default=%ls src=%ls", name.c_str(), shown.c_str());
  std::wstring filter = Text("Region.FilterJpeg") + L" (*.jpg)";
  // The filter is a list of label and pattern pairs, each string ended by a NUL and the list by
  // one more. The NULs are pushed singly because appending a literal stops at its first NUL. The
  // order sets the index: 1 is JPEG, 2 is PNG.
  filter.push_back(L'\0');
  filter += L"*.jpg";
  filter.push_back(L'\0');
  filter += Text("Region.FilterPng") + L" (*.png)";
  filter.push_back(L'\0');
  filter += L"*.png";
  filter.push_back(L'\0');
  filter.push_back(L'\0');
  const std::wstring title = Text("Region.SaveTitle");
  // The dialog starts beside the picture the region is cut from (an archive entry: its archive's).
  const std::wstring folder = CropSaveFolder(shown);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = region::host::Window(ctx);
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  ofn.lpstrTitle = title.c_str();
  ofn.Flags = OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
  ofn.lpstrDefExt = L"jpg";
  if (!GetSaveFileNameW(&ofn)) return false;
  outPath = file.data();
  // The dialog has by now overwritten nFilterIndex with the user's choice, so the format follows
  // the path and that choice, not the initial 1.
  format = SaveFormatFor(outPath, ofn.nFilterIndex);
  return true;
}

// Takes ownership of the record, so every return frees it and the sender must not use it again.
// The busy state is settled before anything is decided about the result, so a failed or dropped
// job also lets the next press in.
void OnCropResult(AppContext* ctxPtr, CropResult* record) {
  std::unique_ptr<CropResult> result(record);
  // Job ids are never 0: such a record belongs to no job and only needs freeing.
  if (!ctxPtr || !result || result->id == 0) return;
  AppContext& ctx = *ctxPtr;
  // 1. Busy id, progress owner, watch and the job's progress toast.
  SettleProgressForResult(ctx, *result);
  // Any action other than Save is handled as a copy.
  const bool save = result->action == static_cast<std::uint32_t>(CropAction::Save);
  const char* action = ActionName(save ? CropAction::Save : CropAction::Copy, result->copyAll);
  // 2.
  perf::Log("region",
            "crop source=%s why=%s id=%u action=%s w=%d h=%d src=%ux%u srcExif=%d scale=%.4f orient=%d decode=%.0f "
            "ms=%.0f ok=%d",
            result->sourceTag, result->reason, result->id, action, result->width, result->height,
            result->decodedWidth, result->decodedHeight, static_cast<int>(result->decodedOrientation), result->scale,
            static_cast<int>(result->orientationCode), result->decodeMs, result->totalMs, result->ok ? 1 : 0);
  // 3. The name tail when the screen no longer shows the press's picture.
  const char* why = nullptr;
  // A press still pending counts as a moved screen even if the context matches. With a matching
  // context the grid alone can still ask for the name, as the picture is then not the command's
  // evident target.
  if (CropContextMatches(ctx, result->context) && !result->pendingPress) {
    if (region::host::IsGridCommandTarget(ctx)) why = "grid";
  } else {
    why = "screen";
  }
  // A save is named by the file it wrote to, a copy by the label of the picture it came from.
  const std::wstring name = save ? region::host::EntryLeafName(result->outputPath) : result->ownerLabel;
  const std::wstring tail = why ? NameTail(name) : std::wstring();
  const unsigned long base = tail.empty() ? 0 : 1000;
  // Called just before a message is shown, so a copy dropped for a changed clipboard logs no tail.
  auto noteTail = [&] {
    if (!tail.empty())
      perf::Log("region", "crop result tail id=%u action=%s why=%s name=%ls", result->id, action, why, name.c_str());
  };
  if (save) {
    if (!result->ok) {
      // 4.
      perf::Log("region", "save FAIL why=%s err=%lu detail=%ls", result->reason,
                static_cast<unsigned long>(result->error), result->errorText.c_str());
      // As a std::string the reason is compared by its characters; comparing the raw pointer with
      // a literal would compare addresses.
      const std::string reason = result->reason;
      noteTail();
      if (reason == "alloc" || reason == "orient-alloc") {
        Show(ctx, Text("Region.ErrOutOfMemory") + tail, base + 3000);
      } else {
        // Without a system error text the reason tag itself is shown, so the message never ends in
        // an empty detail.
        const std::wstring detail = result->errorText.empty() ? plat::Utf8ToWide(reason) : result->errorText;
        Show(ctx, Text("Region.ErrSave") + L": " + detail + tail, base + 3500);
      }
      return;
    }
    // 5.
    std::wstring text = Text("Region.SaveDone") + tail;
    if (result->fineAngle) text += L"\n" + Text("Region.FineAngleRounded");
    noteTail();
    Show(ctx, text, base + (result->fineAngle ? 3500 : 2000));
    perf::Log("region", "save %dx%d -> %ls", result->width, result->height, result->outputPath.c_str());
    return;
  }
  if (result->ok) {
    // 6. A newer clipboard content of someone else wins.
    const RegionState& s = Region();
    // Must run before the delivery, which overwrites both own sequence numbers. A dropped result
    // shows no toast, since the clipboard already holds something newer.
    if (!ClipboardStillOurs(result->clipboardSequence, GetClipboardSequenceNumber(), s.ownClipBefore, s.ownClipAfter)) {
      perf::Log("region", "crop drop id=%u action=%s why=clipboard-changed", result->id, action);
      return;
    }
    noteTail();
    if (result->copyAll) DeliverImageCopy(ctx, *result, tail);
    else DeliverRegionCopyPng(ctx, result->pixels, result->png, result->width, result->height, result->fineAngle, tail);
    return;
  }
  // 7.
  noteTail();
  // A failed copy has not touched the clipboard, so no sequence check is needed and the user is
  // told in any case.
  if (result->copyAll) Show(ctx, Text("Cmd.ClipboardCopyFailed") + tail, base + 1500);
  else Show(ctx, Text("Region.ErrCopy") + tail, base + 2500);
}

}  // namespace region::search
