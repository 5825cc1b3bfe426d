// The clipboard commands: copy image (40100), copy file (40183), cut file (40240), paste files
// (40241) and paste image (40158).
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/base/archive_path.h"
#include "core/base/perf_log.h"
#include "platform/clipboard/clipboard.h"
#include "platform/fs/file_api.h"
#include "platform/sys/file_operation.h"
#include "platform/text/text.h"
#include "platform/win/last_error.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/failure_cause.h"
#include "viewer/commands/path_utils.h"
#include "viewer/commands/safe_save.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/user_write_guard.h"
#include "viewer/output/image_convert.h"
#include "viewer/region/region_search.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace commands {

using foundation::Lang;
using output::kOutPng;
using foundation::UserWriteGuard;
using views::WebtoonView;

namespace {

using commands::Toast;

// 2^28 pixels, which at four bytes each is a buffer of 1 GiB. PasteClipboardImage checks a
// clipboard bitmap's size against this before it allocates.
constexpr uint64_t kMaxBitmapPixels = uint64_t{1} << 28;

// True only when a decoded buffer with a positive width and height is held. It says nothing about
// whether that picture belongs to the current entry; CopyImage settles that separately.
bool ShownPictureExists(AppContext& ctx) {
  const vrellcore::ImageData& img = views::host::ShownOf(ctx).shownImage;
  return img.pixels && img.width > 0 && img.height > 0;
}

// Cuts at the last separator of either kind. "/x/a.png" gives "/x", "/a.png" gives "/" so that the
// root is not lost, and a bare "a.png" gives an empty string, which Destination treats as no
// folder.
std::wstring FolderOf(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {};
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Registered on the first call and kept for the life of the process. A failed registration gives
// 0, which PutFileOnClipboard checks before it uses the number.
UINT DropEffectFormat() {
  static const UINT format = RegisterClipboardFormatW(L"Preferred DropEffect");
  return format;
}

UINT PngFormat() {
  static const UINT format = RegisterClipboardFormatW(L"PNG");
  return format;
}

// Copy file and cut file: the file list and its effect, one attempt to open the clipboard.
void PutFileOnClipboard(AppContext& ctx, bool cut) {
  // The target comes from the resolver, so it can be a grid selection and not the picture on
  // screen.
  const CommandTarget target = ResolveCommandTarget(ctx);
  if (target.path.empty()) return;
  // An entry inside an archive has no file of its own to list. A cut says so in a toast, while a
  // copy ends silently; the archive file itself, below, is treated the same way.
  if (archivepath::IsEntryPath(target.path)) {
    if (cut) Toast(ctx, "Explorer.ArchiveEntryReadOnly", 2200);
    return;
  }
  if (IsArchiveFilePath(target.path)) {
    if (cut) RefuseContainerTarget(ctx, cmdid::kExplorerCut, target.path, "cut");
    return;
  }
  const std::u16string name = plat::WideToUtf16(target.path);
  // 20 bytes of header, two per UTF-16 unit, and four for the two closing nulls: a name of 10
  // units takes 44 bytes. GHND zeroes the block, so the name's terminator and the list's
  // terminator are already in place and are never written.
  HGLOBAL list = GlobalAlloc(GHND, 2 * name.size() + 24);
  auto* p = list ? static_cast<std::uint8_t*>(GlobalLock(list)) : nullptr;
  if (!p) {
    if (list) GlobalFree(list);
    return;
  }
  DROPFILES d{};
  // The names begin directly behind the 20-byte header. This offset, the copy to p + 20 and the 24
  // in the allocation must change together.
  d.pFiles = 20;
  d.fWide = TRUE;
  std::memcpy(p, &d, sizeof d);
  std::memcpy(p + 20, name.data(), name.size() * 2);
  GlobalUnlock(list);
  // The effect block is optional. If it cannot be allocated or locked, effect ends up null and the
  // file list is still offered alone, which ReadClipboardFiles takes as a copy.
  HGLOBAL effect = GlobalAlloc(GMEM_MOVEABLE, 4);
  if (auto* e = effect ? static_cast<DWORD*>(GlobalLock(effect)) : nullptr) {
    *e = cut ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    GlobalUnlock(effect);
  } else if (effect) {
    GlobalFree(effect);
    effect = nullptr;
  }
  // Both blocks still belong to this function here, so leaving early has to free them.
  if (!OpenClipboard(views::host::Hwnd(ctx))) {
    GlobalFree(list);
    if (effect) GlobalFree(effect);
    return;
  }
  EmptyClipboard();
  // A successful SetClipboardData hands the block to the system, and it must not be freed
  // afterwards. After a refusal the block is still ours, hence the free that follows, and the same
  // again for the effect.
  const bool listed = SetClipboardData(CF_HDROP, list) != nullptr;
  if (!listed) GlobalFree(list);
  if (effect) {
    const UINT format = DropEffectFormat();
    if (!format || !SetClipboardData(format, effect)) GlobalFree(effect);
  }
  CloseClipboard();
  if (listed) Toast(ctx, cut ? "Explorer.FileCutDone" : "Cmd.FileCopied", 1500);
  perf::Log("shell", cut ? "clipboard-cut ok=%d %ls" : "clipboard-file ok=%d %ls", listed ? 1 : 0, target.path.c_str());
}

// The clipboard's file names in order, and whether its effect is a move. The clipboard is open.
std::vector<std::wstring> ReadClipboardFiles(bool& move) {
  // Copy is the default: a list without a readable effect must never remove its source files.
  move = false;
  HANDLE drop = GetClipboardData(CF_HDROP);
  if (!drop) return {};
  std::vector<std::wstring> files = plat::DropListFiles(drop);
  if (HANDLE effect = GetClipboardData(DropEffectFormat())) {
    if (GlobalSize(effect) >= 4) {
      DWORD value = 0;
      std::memcpy(&value, GlobalLock(effect), 4);
      GlobalUnlock(effect);
      // Only the copy bit (1) and the move bit (2) count. 2 is a move; 5, copy plus link, masks to
      // 1 and is a copy; 3 offers both and is also taken as a copy.
      move = (value & 3) == DROPEFFECT_MOVE;
    }
  }
  return files;
}

}  // namespace

void CopyImage(AppContext& ctx) {
  // Tested before the shown picture, so pixels still held from another entry are not copied while
  // the error page is current.
  if (window::IsErrorPageCurrent(ctx)) {
    Toast(ctx, "Cmd.NoImageToCopy", 1500);
    perf::Log("clip", "copy-image refused (load-error page) msg=Cmd.NoImageToCopy nav=%d %ls",
              views::host::CurrentIndex(ctx), commands::host::ErrorPagePath(ctx).c_str());
    return;
  }
  if (views::host::WebtoonViewOf(ctx).active) {
    std::wstring page;
    int width = 0, height = 0;
    // State 0 means the page and its size were filled in, 1 that it is still loading, and any
    // other value that there is no page to copy.
    const int state = WebtoonView::PageForCopy(ctx, page, width, height);
    if (state != 0) {
      const bool loading = state == 1;
      Toast(ctx, loading ? "Common.Loading" : "Cmd.NoImageToCopy", loading ? 1000 : 1500);
      perf::Log("clip", "copy-image refused (webtoon page not shown) why=%s msg=%s nav=%d",
                loading ? "loading" : "missing", loading ? "Common.Loading" : "Cmd.NoImageToCopy",
                views::host::CurrentIndex(ctx));
      return;
    }
    const std::wstring& shownPath = views::host::ShownPath(ctx);
    // When the page is also the shown picture, control falls through to the ordinary copy below.
    // Otherwise the page is named explicitly with its path and size, because the pixels held
    // belong to another page.
    if (!(ShownPictureExists(ctx) && page == shownPath)) {
      perf::Log("clip", "copy-image from-path why=webtoon cur=%ls shown=%ls", page.c_str(), shownPath.c_str());
      const region::search::ExplicitCropSource source{page, static_cast<std::uint32_t>(width),
                                                      static_cast<std::uint32_t>(height)};
      // The path argument is left empty for an archive entry, since there is no file on disk to
      // offer beside the picture.
      region::search::StartCropAction(ctx, region::search::CropAction::Copy, true,
                                      archivepath::IsEntryPath(page) ? std::wstring() : page, &source);
      return;
    }
  }
  if (!ShownPictureExists(ctx)) {
    Toast(ctx, "Cmd.NoImageToCopy", 1500);
    return;
  }
  const std::wstring cur = CurrentPath(ctx);
  const bool archiveFile = IsArchiveFilePath(cur);
  const char* kind = nullptr;
  std::wstring shown;
  // Pending means the current entry is not yet the picture on screen. In explorer mode the copy is
  // refused, as the user would get a different picture from the one selected; elsewhere the shown
  // picture is copied without a file.
  const bool pending = window::ClassifyCurrentView(ctx, &kind, &shown);
  if (pending && commands::InExplorerUiMode(ctx)) {
    Toast(ctx, "Common.Loading", 1000);
    perf::Log("clip", "copy-image refused (list selection not shown yet) msg=Common.Loading cur=%ls shown=%ls",
              cur.c_str(), views::host::ShownPath(ctx).c_str());
    return;
  }
  const bool entry = archivepath::IsEntryPath(cur);
  std::wstring file;
  // The file goes along only if it is a plain file on disk and is the one shown. If cur is b.png
  // while a.png is still on screen, the pixels are a.png's and offering b.png would pair the wrong
  // file with them.
  if (!cur.empty() && !entry && !archiveFile && !pending) file = cur;
  if (archiveFile) perf::Log("archive", "copy-image hdrop dropped (archive file itself) %ls", cur.c_str());
  else if (pending && !entry)
    perf::Log("clip", "copy-image hdrop dropped (shown differs) cur=%ls shown=%ls", cur.c_str(),
              views::host::ShownPath(ctx).c_str());
  region::search::StartCropAction(ctx, region::search::CropAction::Copy, true, file, nullptr);
}

namespace {

constexpr bool kCut = true, kCopy = false;  // PutFileOnClipboard

// One paste of the clipboard's files into the current list's folder; each step that returns a
// bool says whether the paste goes on.
struct FilePaste {
  AppContext& ctx;
  const std::wstring current;
  CommandTarget start;
  std::uint32_t generation = 0;
  std::wstring dest;
  bool move = false;
  std::vector<std::wstring> files;
  std::wstring movedCurrent;  // where a moved current file lands
  std::wstring keep;          // the file the re-listed folder keeps shown

  // Takes the path, index and open generation before any dialog can run. FileToKeep compares
  // against them after the file operation, so the object must be built before Run. The member
  // current is initialised from the argument, ahead of the constructor's body.
  explicit FilePaste(AppContext& c) : ctx(c), current(CurrentPath(c)) {
    start.path = current;
    start.index = views::host::CurrentIndex(ctx);
    generation = commands::host::OpenGeneration(ctx);
    start.openGeneration = static_cast<int>(generation);
  }

  // An archive or a shell folder's list cannot take files.
  bool ListTakesFiles() {
    bool archive, isExplicit;
    filelist::ExplicitKind kind;
    {
      // The three facts are copied under the list's mutex and the lock is dropped at the end of
      // this block, so the toasts and the log below run without it.
      filelist::FileList& list = views::host::FileListOf(ctx);
      std::lock_guard<std::mutex> lock(list.mutex);
      archive = list.isArchive;
      isExplicit = list.isExplicit;
      kind = list.explicitKind;
    }
    if (archive || archivepath::IsEntryPath(current)) {
      Toast(ctx, "Explorer.ArchiveEntryReadOnly", 2200);
      return false;
    }
    // Only a shell folder's list is refused here. Other explicit lists go on, and Destination
    // finds them a folder.
    if (isExplicit && kind == filelist::ExplicitKind::ShellFolder) {
      Toast(ctx, "Explorer.VirtualFolderDenied", 2200);
      perf::Log("uimode", "paste denied:virtual (shell folder list)");
      return false;
    }
    return true;
  }

  bool Destination() {
    // The list's own folder comes first, and the current file's folder stands in when the list has
    // none. A current entry is required as well: a known folder alone is still refused.
    dest = views::host::FileListOf(ctx).SourceFolder();
    if (dest.empty()) dest = FolderOf(current);
    if (!current.empty() && !dest.empty()) return true;
    Toast(ctx, "Explorer.PasteNoFolder", 2200);
    return false;
  }

  bool ClipboardFiles() {
    if (!OpenClipboard(views::host::Hwnd(ctx))) {
      Toast(ctx, "Explorer.PasteNoFiles", 2000);
      return false;
    }
    // The names are copied out and the clipboard closed straight away, so it is not held open
    // during the modal file operation.
    files = ReadClipboardFiles(move);
    CloseClipboard();
    if (!files.empty()) return true;
    Toast(ctx, "Explorer.PasteNoFiles", 2000);
    return false;
  }

  // The files to copy or move, double-null terminated; a move leaves out the files already in
  // the folder. Empty when none is left.
  std::wstring SourceList() {
    std::wstring sources;
    size_t kept = 0;
    for (const std::wstring& f : files) {
      // Needs dest, so Destination must have run. A copy keeps files that already lie in the
      // folder; only a move skips them.
      if (move && FolderOf(f) == dest) continue;
      // Moving the current "/a/x.png" into "/b" records "/b/x.png". This is only a prediction,
      // which FileToKeep checks on disk.
      if (move && f == current) movedCurrent = dest + L"/" + FileNameOf(f);
      sources += f;
      sources.push_back(L'\0');
      ++kept;
    }
    if (kept == 0) return {};
    // Each name already ends in one null, and this second one closes the list: "/a/x.png", null,
    // "/a/y.png", null, null.
    sources.push_back(L'\0');
    return sources;
  }

  // The copy or move itself, with its progress and its undo; a failure is told, an abort is not.
  bool Run(const std::wstring& sources) {
    // The shell reads the destination as a list too, so it gets explicit closing nulls. With a
    // single folder given, every source goes into it.
    std::wstring to = dest;
    to.push_back(L'\0');
    to.push_back(L'\0');
    explorer::CancelTreeLabelEdit(ctx, "fileop");
    SHFILEOPSTRUCTW op{};
    op.hwnd = commands::InExplorerUiMode(ctx) ? views::host::FrameHwnd(ctx) : views::host::Hwnd(ctx);
    op.wFunc = move ? FO_MOVE : FO_COPY;
    op.pFrom = sources.c_str();
    op.pTo = to.c_str();
    op.fFlags = FOF_NOCONFIRMMKDIR | FOF_ALLOWUNDO;
    const int rc = SHFileOperationW(&op);
    perf::Log("shell", "paste-files %s n=%zu rc=%d aborted=%d -> %ls", move ? "move" : "copy", files.size(), rc,
              op.fAnyOperationsAborted ? 1 : 0, dest.c_str());
    if (rc != 0) {
      commands::ToastText(ctx, FailureText("Explorer.PasteFailed", static_cast<DWORD>(rc)), 2200);
      return false;
    }
    // An abort makes PasteFiles stop here as well, so the clipboard is left as it was and no
    // "done" toast appears.
    return !op.fAnyOperationsAborted;
  }

  // Moved files are no longer where the clipboard says.
  void ClearClipboardAfterMove() {
    if (move && OpenClipboard(views::host::Hwnd(ctx))) {
      EmptyClipboard();
      CloseClipboard();
    }
  }

  // The file to keep shown: the current one, or the one made current during the modal operation
  // (another open ends the paste here), or where the shown file moved to.
  bool FileToKeep() {
    keep = current;
    if (!IsTargetStillCurrent(ctx, start)) {
      // The generation moves with each open, so a difference means the user has gone elsewhere.
      // The files are pasted and the toast says so, but listing the old folder again would pull
      // the view back.
      if (commands::host::OpenGeneration(ctx) != generation) {
        perf::Log("shell", "paste-files target moved during modal: another open -> reenum skipped");
        Toast(ctx, "Explorer.PasteDone", 1500);
        return false;
      }
      // Same generation but another current entry: the user moved within the list while the dialog
      // was up, so that entry is the one to keep.
      const std::wstring now = CurrentPath(ctx);
      if (!now.empty() && now != keep) {
        keep = now;
        for (const std::wstring& f : files)
          if (move && f == now && FolderOf(f) != dest) movedCurrent = dest + L"/" + FileNameOf(f);
        perf::Log("shell", "paste-files target moved during modal: keep -> %ls", keep.c_str());
      }
    }
    // The new path is taken only if it exists and the old one is gone. If the shell skipped this
    // file, the old path still exists and stays the one to keep.
    if (!movedCurrent.empty() && GetFileAttributesW(movedCurrent.c_str()) != INVALID_FILE_ATTRIBUTES &&
        GetFileAttributesW(keep.c_str()) == INVALID_FILE_ATTRIBUTES) {
      keep = movedCurrent;
      perf::Log("shell", "paste-files displayed file moved -> %ls", keep.c_str());
    }
    return true;
  }
};

}  // namespace

void CopyFileToClipboard(AppContext& ctx) { PutFileOnClipboard(ctx, kCopy); }
void CutFileToClipboard(AppContext& ctx) { PutFileOnClipboard(ctx, kCut); }

void PasteFiles(AppContext& ctx) {
  FilePaste paste(ctx);
  // The order matters: refusals that need no clipboard come first, and SourceList below relies on
  // the dest, files and move that these steps fill in.
  if (!paste.ListTakesFiles() || !paste.Destination() || !paste.ClipboardFiles()) return;
  const std::wstring sources = paste.SourceList();
  // The clipboard did hold files, so an empty result can only be a move whose files all lie in
  // this folder already.
  if (sources.empty()) {
    Toast(ctx, "Explorer.PasteSameFolder", 2000);
    return;
  }
  if (!paste.Run(sources)) return;
  paste.ClearClipboardAfterMove();
  // Must follow Run, since it looks at the disk and at what became current during the operation.
  if (!paste.FileToKeep()) return;
  ReenumerateFolderKeeping(ctx, paste.keep, 2);
  Toast(ctx, "Explorer.PasteDone", 1500);
}

void PasteClipboardImage(AppContext& ctx) {
  if (!OpenClipboard(views::host::Hwnd(ctx))) {
    Toast(ctx, "Cmd.ClipboardEmpty", 2000);
    return;
  }
  // The formats are tried in the order file list, PNG, bitmap. A file on the clipboard is opened
  // itself, without making a temporary copy.
  if (HANDLE drop = GetClipboardData(CF_HDROP)) {
    // The first call asks only for the length, without the null. A name of 10 characters needs a
    // buffer of 11, and the resize then drops the null. If the two calls disagree, the image
    // formats are tried instead.
    const UINT len = plat::DropListFile(drop, 0, nullptr, 0);
    std::wstring first(len + 1, L'\0');
    if (len > 0 && plat::DropListFile(drop, 0, first.data(), len + 1) == len) {
      first.resize(len);
      // Closed before the open, which may take a while or need the clipboard itself.
      CloseClipboard();
      perf::Log("clip", "paste route=hdrop %ls", first.c_str());
      window::OpenFile(ctx, first, window::OpenIntent::User);
      return;
    }
  }
  std::vector<std::uint8_t> png;
  if (HANDLE data = GetClipboardData(PngFormat())) {
    const size_t size = GlobalSize(data);
    // A block this small is ignored, which leaves png empty and lets the bitmap be tried.
    if (size > 8) {
      const auto* p = static_cast<const std::uint8_t*>(GlobalLock(data));
      png.assign(p, p + size);
      GlobalUnlock(data);
    }
  }
  std::vector<std::uint8_t> pixels;
  int width = 0, height = 0;
  // The bitmap is read only when no PNG was taken. The sides are widened to 64 bits before
  // multiplying: 70000 x 70000 is 4.9 billion, too much for an int, and has to be seen as over the
  // limit.
  if (png.empty() && plat::ClipboardBitmapSize(width, height) && width > 0 && height > 0 &&
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxBitmapPixels) {
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // Fewer rows than the height means an incomplete picture, which is dropped and not pasted in
    // part.
    if (plat::ReadClipboardBitmap(width, height, pixels.data()) < height) pixels.clear();
  }
  // Everything needed has been copied by now, so other programs can use the clipboard while the
  // file is written.
  CloseClipboard();
  if (png.empty() && pixels.empty()) {
    perf::Log("clip", "paste route=empty");
    Toast(ctx, "Cmd.ClipboardEmpty", 2000);
    return;
  }
  const std::wstring folder = MakeTempWorkFolder(L"clip");
  if (folder.empty()) {
    Toast(ctx, "Cmd.ClipboardPasteFailed", 2500);
    return;
  }
  const std::wstring file = folder + L"/" + Lang("Cmd.ClipboardImageName") + L".png";
  bool ok = false;
  if (!png.empty()) {
    // CREATE_NEW never overwrites a file, and DELETE access lets an unfinished one be removed
    // through its open handle. The PNG bytes are written as they came, so nothing is lost to a
    // second encoding.
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      ok = WriteAll(h, png.data(), png.size());
      if (ok) CloseHandle(h);
      else DeleteOpenedFile(h, file);
    }
    perf::Log("clip", "paste route=png bytes=%zu ok=%d", png.size(), ok ? 1 : 0);
  } else {
    bool alpha = false;
    // Looks for one non-zero alpha byte. Many programs leave alpha at zero in a 32-bit bitmap;
    // taken literally, the whole picture would be invisible, so in that case it is treated as
    // opaque.
    for (size_t i = 3; i < pixels.size() && !alpha; i += 4) alpha = pixels[i] != 0;
    vrellcore::ImageData image;
    const size_t bytes = pixels.size();
    // The buffer can be as large as the first one, up to 1 GiB. A failed allocation gives null,
    // leaves ok false and ends in the failure toast instead of an exception.
    image.pixels.reset(new (std::nothrow) std::uint8_t[bytes]);
    if (image.pixels) {
      image.width = image.srcWidth = static_cast<uint32_t>(width);
      image.height = image.srcHeight = static_cast<uint32_t>(height);
      image.stride = static_cast<uint32_t>(width) * 4;
      std::uint8_t* out = image.pixels.get();
      for (size_t i = 0; i < bytes; i += 4) {
        const unsigned a = pixels[i + 3];
        // Colour is multiplied by alpha, and the 127 rounds to the nearest value: 201 at alpha 128
        // is 25728 + 127 = 25855, and divided by 255 gives 101, where plain division would give
        // 100. Without any alpha the colour is kept and 255 is stored as alpha.
        for (int c = 0; c < 3; ++c) out[i + c] = alpha ? static_cast<std::uint8_t>((pixels[i + c] * a + 127) / 255) : pixels[i + c];
        out[i + 3] = alpha ? static_cast<std::uint8_t>(a) : 255;
      }
      std::wstring error;
      UserWriteGuard guard;
      ok = output::EncodeWithWic(image, file, kOutPng, 100, alpha, {}, {}, error);
    }
    perf::Log("clip", "paste route=dib %ux%u alpha=%d ok=%d", static_cast<unsigned>(width), static_cast<unsigned>(height),
              alpha ? 1 : 0, ok ? 1 : 0);
  }
  // Only a completely written file is opened. Both image routes end here, so the pasted picture is
  // shown like any other file.
  if (ok)
    window::OpenFile(ctx, file, window::OpenIntent::User);
  else Toast(ctx, "Cmd.ClipboardPasteFailed", 2500);
}

}  // namespace commands
