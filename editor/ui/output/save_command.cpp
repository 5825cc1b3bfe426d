// The Save command: where the edited image goes (the "-edit" sibling, the window's own copy, the
// forced output path, a new name in the save folder), the one save step every command shares,
// and the report of a failed save.
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "editor/base/editor_lang.h"
#include "editor/base/editor_log.h"
#include "editor/base/editor_path.h"
#include "editor/document/image_writer.h"
#include "editor/ui/editor_window.h"
#include "editor/ui/output/save_job.h"
#include "editor/ui/window_listener.h"
#include "platform/fs/file_api.h"
#include "platform/sys/message_box.h"
#include "platform/text/text.h"

namespace {

// Decides where Save writes and performs the save step itself. Save tries its targets in a fixed
// order, and the chosen flag lets the first that applies win; an "-edit" sibling from EditCopyPath
// is the last resort. SaveTo prepares the image, runs the job and updates the window's record of
// name, copy and title. It leaves the job's error as the writer's last error, which Save reads to
// tell a name collision from other failures. IsDigits is true when nothing follows the start
// position, so a bare "-edit" counts as numbered too.
bool IsDigits(const std::wstring& s, std::size_t from) {
  for (std::size_t i = from; i < s.size(); ++i)
    if (s[i] < L'0' || s[i] > L'9') return false;
  return true;
}

// 92 for a JPEG target, else the settings' quality.
int Q92(const std::wstring& target) { return ImageWriter::FormatFromExtension(target) == ImageWriter::kJpeg ? 92 : -1; }

// Unknown extensions give "png" because SaveTo writes PNG for them.
const wchar_t* ExtensionWord(const std::wstring& path) {
  switch (ImageWriter::FormatFromExtension(path)) {
    case ImageWriter::kJpeg: return L"jpg";
    case ImageWriter::kBmp: return L"bmp";
    case ImageWriter::kWebp: return L"webp";
    default: return L"png";
  }
}

// Rounded up, so 1 byte counts as 1 and 1025 bytes as 2; 0 when the file can't be queried.
std::uint64_t FileKiB(const std::wstring& path) {
  struct stat st {};
  if (stat(plat::PathToOs(path).c_str(), &st) != 0) return 0;
  return (static_cast<std::uint64_t>(st.st_size) + 1023) / 1024;
}

}  // namespace

// Finds a free name beside base. Another program can still take that name before the write, so
// Save passes failIfExists with these paths and asks for another on a collision.
std::wstring CEditorWindow::EditCopyPath(const std::wstring& base) {
  const std::size_t sep = base.find_last_of(L"\\/");
  const std::wstring folder = sep == std::wstring::npos ? std::wstring() : base.substr(0, sep + 1);
  const std::wstring leaf = sep == std::wstring::npos ? base : base.substr(sep + 1);
  const std::size_t dot = leaf.find_last_of(L'.');
  std::wstring stem = (dot == std::wstring::npos || dot == 0) ? leaf : leaf.substr(0, dot);
  if (stem.size() > 4) {
    // An earlier copy's suffix is removed so that suffixes don't pile up: "photo-edit3" becomes
    // "photo", while "photo-edited" stays, as "ed" is no number. A stem that is only "-edit" ends
    // up empty and is replaced below.
    const std::size_t edit = stem.rfind(L"-edit");
    if (edit != std::wstring::npos && IsDigits(stem, edit + 5)) stem.erase(edit);
  }
  if (stem.empty()) stem = L"image";
  const std::wstring ext = editorpath::LowerExtension(base);
  const bool lossy = ext == L"jpg" || ext == L"jpeg" || ext == L"jpe" || ext == L"jfif" || ext == L"heic" || ext == L"heif" ||
                     ext == L"avif" || (ext == L"webp" && editorpath::IsLossyWebp(base));
  // JPEG has no transparency, so an image with alpha goes to PNG even when its source was lossy.
  const std::wstring out = lossy && !document.raster.hasAlpha ? L".jpg" : L".png";
  // The first candidate carries no number: "photo-edit.jpg", then "photo-edit2.jpg" and so on.
  for (int i = 1; i <= 9999; ++i) {
    const std::wstring candidate = folder + stem + L"-edit" + (i > 1 ? std::to_wstring(i) : std::wstring()) + out;
    if (!editorpath::PathExists(candidate)) return candidate;
  }
  // With all the numbers taken, a millisecond clock value makes the name; this one is not looked
  // up on disk.
  return folder + stem + L"-edit-" + std::to_wstring(static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count())) + out;
}

void CEditorWindow::ReportSaveFailure(const std::wstring& path, std::uint32_t error) {
  const std::wstring detail = editorsave::SystemErrorText(error);
  editorlog::Log(L"[Editor] 저장 실패 %s — err=%lu %s", path.c_str(), static_cast<unsigned long>(error), detail.c_str());
  std::wstring text = std::wstring(editorlang::Lang(L"Editor.SaveFailed")) + L"\n" + path;
  if (!detail.empty()) text += L"\n" + detail;
  uikit::MessageBoxCentered(hwnd, text.c_str(), editorlang::Lang(L"Editor.ConfirmCloseTitle"), MB_ICONERROR);
}

// A negative quality means the one in the settings. With failIfExists, a name collision is only
// logged and left to the caller; other job failures are reported here.
bool CEditorWindow::SaveTo(const std::wstring& path, int quality, bool failIfExists) {
  if (!hwnd || !prefs || path.empty()) return false;
  if (saving) {
    editorlog::Log(L"[Editor] 저장 재진입 거부 %s", path.c_str());
    return false;
  }
  const int effective = quality < 0 ? static_cast<int>(prefs->imageQuality) : quality;
  ImageWriter::SetLastError(0);
  saving = true;
  ++editorsave::SavesInProgress();
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  InvalidateRect(hwnd, &statusRect, FALSE);
  // Paints the status bar at once, before the job starts, instead of waiting for the message loop.
  UpdateWindow(hwnd);

  editorsave::SaveJob job;
  // Without annotations the job borrows the document's raster and no copy is made, so the raster
  // must stay unchanged while the job runs. Otherwise the job shares ownership of a composed
  // image.
  if (document.annotations.empty()) {
    job.image = &document.raster;
  } else {
    job.composed = document.ToSharedImage();
  }
  const SBgraImage* image = job.image ? job.image : job.composed.get();
  if (!image || !image->Valid()) {
    job.image = nullptr;
    job.composed.reset();
    job.success = false;
    // An image that could not be composed is treated as lack of memory, and the job does not run.
    job.error = ImageWriter::kErrNotEnoughMemory;
  } else {
    int format = ImageWriter::FormatFromExtension(path);
    if (format == ImageWriter::kUnknown) format = ImageWriter::kPng;
    if (format == ImageWriter::kWebp && (image->width > 16383 || image->height > 16383)) format = ImageWriter::kPng;
    job.format = format;
    job.quality = effective;
    job.path = path;
    job.failIfExists = failIfExists;
    editorsave::RunSaveJob(job);
  }

  // The counter and the flag are released before the outcome is handled, because the message box
  // and the listener below can run code that looks at them.
  --editorsave::SavesInProgress();
  saving = false;
  ImageWriter::SetLastError(job.error);
  if (hwnd) {
    POINT p{};
    GetCursorPos(&p);
    HWND under = WindowFromPoint(p);
    // The wait cursor would stay until the mouse moves, so the window under it is asked to set its
    // cursor as if it had. Windows of other threads are left out, since sending to them would wait
    // for their thread.
    if (under && GetWindowThreadProcessId(under, nullptr) == GetCurrentThreadId()) {
      const LRESULT hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
      SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
    }
    RepaintStatusBar();
  }

  if (job.success) {
    document.name = path;
    document.modified = false;
    editorlog::Log(L"[Editor] 저장 %s (%s, %d KB)", path.c_str(), ExtensionWord(path), static_cast<int>(FileKiB(path)));
    // A save onto a source file is not remembered as the window's own copy. The quality is stored
    // as passed, so a -1 follows later changes of the setting, and the identity lets the next Save
    // notice that another file has taken the copy's place.
    if (!editorpath::SameFile(path, filePath) && !editorpath::SameFile(path, protectedSource)) {
      lastCopyPath = path;
      lastCopyQuality = quality;
      editorpath::GetFileIdentity(path, lastCopyIdentity);
    }
    sessionDisplayName.clear();
    UpdateTitle();
    RepaintStatusBar();
    if (listener) listener->OnSaved(this, path);
    if (sessionEnding && hwnd) CloseForSessionEnd();
    return true;
  }
  const std::uint32_t error = job.error;
  // Both error values count as a collision, but only when the caller asked not to replace a file.
  if (!failIfExists || (error != ImageWriter::kErrAlreadyExists && error != 80)) {
    ReportSaveFailure(path, error);
  } else {
    editorlog::Log(L"[Editor] 새 이름 충돌 — 다음 후보로 %s", path.c_str());
  }
  if (sessionEnding && hwnd) CloseForSessionEnd();
  return false;
}

void CEditorWindow::Save() {
  if (!hwnd || !prefs || !document.raster.Valid() || saving) return;
  canvas.CommitTextEdit(true);
  // Sibling names derive from the opened file when there is one, not from the name of the latest
  // save.
  const std::wstring base = filePath.empty() ? document.name : filePath;
  auto sameAsSource = [&](const std::wstring& p) {
    return editorpath::SameFile(p, filePath) || editorpath::SameFile(p, protectedSource);
  };
  std::wstring target;
  int quality = -1;
  bool failIfExists = true;
  bool chosen = false;

  // A rejected forced path is cleared, so later saves don't try it again, and this save goes on to
  // the next choice.
  if (!forcedOutputPath.empty()) {
    if (ImageWriter::FormatFromExtension(forcedOutputPath) == ImageWriter::kUnknown) {
      editorlog::Log(L"[Editor] 강제 출력 경로 무시 — 모르는 확장자 %s", forcedOutputPath.c_str());
      forcedOutputPath.clear();
    } else if (!prefs->overwrite && sameAsSource(forcedOutputPath)) {
      editorlog::Log(L"[Editor] 강제 출력 경로 무시 — 원본과 같은 파일 %s", forcedOutputPath.c_str());
      forcedOutputPath.clear();
    } else {
      target = forcedOutputPath;
      failIfExists = false;
      quality = Q92(target);
      chosen = true;
    }
  }
  if (!chosen && !lastCopyPath.empty() && !sameAsSource(lastCopyPath)) {
    plat::FileIdentity now;
    if (editorpath::GetFileIdentity(lastCopyPath, now) || editorpath::PathExists(lastCopyPath)) {
      // The same identity means the window's own copy is still there and may be replaced. A
      // different one belongs to someone else, so a new sibling is made. A vanished copy is
      // written again under its name, with failIfExists still set in case a file turns up
      // meanwhile.
      if (editorpath::SameIdentity(now, lastCopyIdentity)) {
        target = lastCopyPath;
        failIfExists = false;
        quality = lastCopyQuality;
      } else {
        editorlog::Log(L"[Editor] 사본 교체 감지 — 남의 파일이라 새 사본으로 %s", lastCopyPath.c_str());
        target = EditCopyPath(base);
        quality = Q92(target);
      }
    } else {
      editorlog::Log(L"[Editor] 사본 없음 — 같은 이름으로 다시 만든다 %s", lastCopyPath.c_str());
      target = lastCopyPath;
      quality = lastCopyQuality;
    }
    chosen = true;
  }
  if (!chosen && document.name.empty()) {
    if (prefs->saveFolder.empty()) {
      editorlog::Log(L"[Editor] 저장 실패 (저장 폴더 없음)");
      uikit::MessageBoxCentered(hwnd, editorlang::Lang(L"Editor.SaveFailed"), editorlang::Lang(L"Editor.ConfirmCloseTitle"),
                                MB_ICONERROR);
      return;
    }
    SHCreateDirectoryExW(nullptr, prefs->saveFolder.c_str(), nullptr);
    std::uint32_t format = prefs->imageFormat;
    // The value indexes kExt, where 3 is WebP. An unknown value, or WebP for an image beyond 16383
    // pixels a side, becomes 0, PNG.
    if (format > 3 || (format == 3 && (document.raster.width > 16383 || document.raster.height > 16383))) format = 0;
    static const wchar_t* const kExt[] = {L"png", L"jpg", L"bmp", L"webp"};
    target = editorpath::UniqueSavePath(prefs->saveFolder, prefs->fileNameTemplate, kExt[format]);
    quality = -1;
    chosen = true;
  }
  // The document has a name but no file yet, so it is saved under that name and its folder is
  // created first. A separator at position 0 leaves no folder name to create.
  if (!chosen && !document.openedFromFile && !editorpath::PathExists(document.name)) {
    const std::size_t sep = document.name.find_last_of(L"\\/");
    if (sep != std::wstring::npos && sep != 0) SHCreateDirectoryExW(nullptr, document.name.substr(0, sep).c_str(), nullptr);
    target = document.name;
    quality = Q92(target);
    chosen = true;
  }
  if (!chosen && prefs->overwrite) {
    // SaveTo writes PNG for an unknown extension, so overwriting such a file would put PNG data
    // under its foreign name.
    if (ImageWriter::FormatFromExtension(document.name) != ImageWriter::kUnknown) {
      target = document.name;
      failIfExists = false;
      quality = -1;
      chosen = true;
    } else {
      editorlog::Log(L"[Editor] 덮어쓰기 설정 무시 — 모르는 확장자라 새 사본으로 %s", document.name.c_str());
    }
  }
  if (!chosen) {
    target = EditCopyPath(base);
    quality = Q92(target);
  }

  // When replacing was allowed, SaveTo has already reported the failure and there is nothing to
  // retry.
  if (SaveTo(target, quality, failIfExists) || !failIfExists) return;
  for (int retry = 0;; ++retry) {
    const std::uint32_t error = ImageWriter::LastError();
    // Anything but a collision was reported by SaveTo already, so a message here would be the
    // second one.
    if (error != ImageWriter::kErrAlreadyExists && error != 80) return;
    // Three further names are tried after the first, four attempts in all, before the collision is
    // reported.
    if (retry == 3 || !hwnd) {
      ReportSaveFailure(target, error);
      return;
    }
    // The name is searched afresh, so the file that caused the collision is now seen: after
    // "shot-edit.png" was taken, the next is "shot-edit2.png".
    target = EditCopyPath(!filePath.empty() ? filePath : !document.name.empty() ? document.name : target);
    if (SaveTo(target, Q92(target), true)) return;
  }
}
