// Save As: the save dialog, which refuses the opened file and the session's source itself, and
// the command that refuses them again, completes the extension and asks its own overwrite
// question when it changed the chosen name.
#include <string>

#include "editor/base/editor_lang.h"
#include "editor/base/editor_log.h"
#include "editor/base/editor_path.h"
#include "editor/document/image_writer.h"
#include "editor/ui/editor_window.h"
#include "editor/ui/output/save_as_events.h"
#include "editor/ui/window_utils.h"
#include "platform/sys/file_dialog.h"
#include "platform/sys/message_box.h"

namespace {

// Asks for a target file and hands the approved path to SaveTo. SaveAs repeats ShowSaveDialog
// until a path passes its checks or the dialog yields none. Each chosen path may first gain an
// extension or move from WebP to PNG, and only the final path is compared with the two protected
// files and, if altered, with what is on disk. A refusal leads back to the dialog, which then
// proposes the name last chosen.
struct SaveType {
  const wchar_t* key;
  const wchar_t* pattern;
  const wchar_t* extension;
};
// The row order is tied to the dialog's type index, which counts from 1: ShowSaveDialog preselects
// with the literals 1 to 4 and reads the answer as row index - 1. A moved or added row needs both
// places changed.
constexpr SaveType kTypes[] = {
    {L"Editor.SaveFilterPng", L"*.png", L"png"},
    {L"Editor.SaveFilterJpg", L"*.jpg;*.jpeg", L"jpg"},
    {L"Editor.SaveFilterWebp", L"*.webp", L"webp"},
    {L"Editor.SaveFilterBmp", L"*.bmp", L"bmp"},
};

std::wstring LeafOf(const std::wstring& path) {
  const std::size_t sep = path.find_last_of(L"\\/");
  return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

void ShowRefusal(HWND owner, const std::wstring& path) {
  const std::wstring text = std::wstring(editorlang::Lang(L"Editor.SaveAsSourceRefused")) + L"\n" + path;
  uikit::MessageBoxCentered(owner, text.c_str(), editorlang::Lang(L"Editor.ConfirmCloseTitle"), MB_ICONWARNING);
}

}  // namespace

// A stored path that is empty takes no part in the comparison. The message is shown here, so the
// dialog's callback only passes the answer on.
bool CEditorSaveAsEvents::IsProtected(HWND dialog, const std::wstring& path) const {
  if (path.empty()) return false;
  const bool refused = (!sourcePath.empty() && editorpath::SameFile(path, sourcePath)) ||
                       (!protectedPath.empty() && editorpath::SameFile(path, protectedPath));
  if (!refused) return false;
  editorlog::Log(L"[Editor] 다른 이름 거부 — 원본 %s", path.c_str());
  ShowRefusal(dialog, path);
  return true;
}

// Returns 1 with name, path and ext filled, 0 when cancelled, and -1 when the dialog accepted but
// gave no path. In the last two cases path and ext are empty and name stays as passed in.
int CEditorWindow::ShowSaveDialog(std::wstring& name, std::wstring& path, std::wstring& ext) {
  path.clear();
  ext.clear();
  plat::CheckedSaveRequest request;
  request.owner = hwnd;
  request.title = editorlang::Lang(L"EditorCommon.SaveAs");
  for (const SaveType& t : kTypes) request.filters.emplace_back(editorlang::Lang(t.key), t.pattern);
  switch (ImageWriter::FormatFromExtension(document.name)) {
    case ImageWriter::kJpeg: request.typeIndex = 2; break;
    case ImageWriter::kWebp: request.typeIndex = 3; break;
    case ImageWriter::kBmp: request.typeIndex = 4; break;
    default: request.typeIndex = 1; break;
  }
  request.initialName = name;
  const std::size_t sep = document.name.find_last_of(L"\\/");
  if ((document.openedFromFile || !lastCopyPath.empty()) && sep != std::wstring::npos) {
    request.initialFolder = document.name.substr(0, sep);
  } else if (prefs) {
    request.initialFolder = prefs->saveFolder;
  }
  const CEditorSaveAsEvents events(filePath, protectedSource);
  // The callback refers to the local events object, so the request must not outlive this call.
  request.refuse = [&events, this](const std::wstring& chosen) { return events.IsProtected(hwnd, chosen); };
  const plat::CheckedSaveAnswer answer = plat::ShowCheckedSaveDialog(request);
  if (!answer.accepted) {
    editorlog::Log(L"[Editor] 다른 이름 취소");
    return 0;
  }
  if (answer.path.empty()) {
    editorlog::Log(L"[Editor] 저장 대화상자 결과 없음");
    return -1;
  }
  path = answer.path;
  std::wstring leaf = LeafOf(path);
  const std::size_t dot = leaf.find_last_of(L'.');
  // Only a known image extension is cut: "shot.png" becomes "shot", while an ending that names no
  // known format stays part of the name. A leading dot does not start an extension.
  if (dot != std::wstring::npos && dot != 0 && ImageWriter::FormatFromExtension(leaf) != ImageWriter::kUnknown) leaf.erase(dot);
  name = leaf;
  const unsigned index = answer.typeIndex >= 1 && answer.typeIndex <= 4 ? answer.typeIndex : 1;
  ext = kTypes[index - 1].extension;
  return 1;
}

void CEditorWindow::SaveAs() {
  if (!hwnd || !document.raster.Valid() || saving) return;
  canvas.CommitTextEdit(true);
  std::wstring name = LeafOf(document.name);
  if (name.empty()) name = editorlang::Lang(L"Editor.Untitled");
  const std::size_t dot = name.find_last_of(L'.');
  // Here whatever follows the last dot is dropped, known format or not: "a.b.png" becomes "a.b".
  if (dot != std::wstring::npos && dot != 0) name.erase(dot);
  std::wstring path, ext;
  while (ShowSaveDialog(name, path, ext) == 1) {
    bool changed = false;
    // The type picked in the dialog supplies the missing extension: "scan" with the JPEG type
    // becomes "scan.jpg".
    if (ImageWriter::FormatFromExtension(path) == ImageWriter::kUnknown) {
      path += L"." + (ext.empty() ? std::wstring(L"png") : ext);
      changed = true;
    }
    // WebP allows at most 16383 pixels a side, so a 20000 × 500 image sent to "wide.webp" goes to
    // "wide.png" instead.
    if (ImageWriter::FormatFromExtension(path) == ImageWriter::kWebp &&
        (document.raster.width > 16383 || document.raster.height > 16383)) {
      path = path.substr(0, editorpath::LastDot(path)) + L".png";
      editorlog::Log(L"[Editor] WEBP 한계 초과 — PNG 로 %s", path.c_str());
      changed = true;
    }
    // The dialog checked the name before it was altered. With "shot.png" as the source, a typed
    // "shot" passes there and becomes the source only once the extension is added.
    if (editorpath::SameFile(path, filePath) || editorpath::SameFile(path, protectedSource)) {
      editorlog::Log(L"[Editor] 다른 이름 거부 — 원본 %s", path.c_str());
      ShowRefusal(hwnd, path);
      continue;
    }
    // The dialog could only ask about the name it saw, so an altered name that exists needs its
    // own question. No is the default button.
    if (changed && editorpath::PathExists(path)) {
      const std::wstring text = std::wstring(editorlang::Lang(L"Editor.OverwriteConfirm")) + L"\n" + path;
      const int answer = uikit::MessageBoxCentered(hwnd, text.c_str(), editorlang::Lang(L"Editor.ConfirmCloseTitle"),
                                                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
      if (answer != IDYES) {
        editorlog::Log(L"[Editor] 덮어쓰기 거절 — 다시 묻는다 %s", path.c_str());
        continue;
      }
    }
    // Replacing is allowed at this point, and -1 takes the quality from the settings.
    SaveTo(path, -1, false);
    return;
  }
}
