// File lists as CF_HDROP with "Preferred DropEffect" (the desktop's uri-list and cut markers
// under the clipboard layer), drop records read back, and new folders "name", "name (2)" ...
#include "viewer/commands/file_lists.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "core/base/perf_log.h"
#include "platform/clipboard/clipboard.h"
#include "platform/fs/file_api.h"
#include "platform/text/text.h"
#include "platform/win/last_error.h"
#include "viewer/foundation/lang.h"

namespace commands {

using foundation::Lang;

namespace {

// Finding "::" anywhere in the path counts as an archive path, so a real folder or file with "::"
// in its name is treated as one too.
bool IsArchivePath(const std::wstring& p) { return p.find(L"::") != std::wstring::npos; }

HGLOBAL BuildDropBlock(const std::vector<std::wstring>& paths) {
  std::u16string names;
  for (const auto& p : paths) {
    names += plat::WideToUtf16(p);
    names.push_back(u'\0');
  }
  // One more zero after the last name's own ends the list. For "/a" and "/b" that makes 3 + 3 + 1
  // = 7 units, 14 bytes after the header.
  names.push_back(u'\0');
  const std::size_t bytes = sizeof(DROPFILES) + names.size() * sizeof(char16_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (!block) return nullptr;
  auto* base = static_cast<std::uint8_t*>(GlobalLock(block));
  if (!base) {
    GlobalFree(block);
    return nullptr;
  }
  DROPFILES head{};
  // The names start directly after the header, and fWide marks them as UTF-16, hence the
  // conversion above.
  head.pFiles = sizeof(DROPFILES);
  head.fWide = TRUE;
  std::memcpy(base, &head, sizeof head);
  std::memcpy(base + sizeof head, names.data(), names.size() * sizeof(char16_t));
  GlobalUnlock(block);
  return block;
}

}  // namespace

bool CreateNewFolder(const std::wstring& parent, std::wstring& created) {
  if (parent.empty() || IsArchivePath(parent)) return false;
  std::wstring name = Lang("Explorer.NewFolderName");
  // Leaves room for the number: the longest suffix, " (200)", brings the name to 101 characters.
  if (name.size() > 95) name.resize(95);
  for (int i = 1; i <= 200; ++i) {
    const std::wstring candidate = i == 1 ? name : name + L" (" + std::to_wstring(i) + L")";
    const std::wstring path = parent + (parent.back() == L'/' ? L"" : L"/") + candidate;
    if (CreateDirectoryW(path.c_str(), nullptr)) {
      created = path;
      return true;
    }
    // Creating the folder is itself the test for a free name, so nothing can take the name between
    // a check and the creation. Only a taken name leads to the next number; another error, such as
    // a refused permission, ends the attempts.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool SetClipboardFiles(const std::vector<std::wstring>& paths, bool cut) {
  std::vector<std::wstring> files;
  for (const auto& p : paths)
    if (!p.empty() && !IsArchivePath(p)) files.push_back(p);
  if (files.empty()) return false;
  HGLOBAL drop = BuildDropBlock(files);
  if (!drop) return false;
  HGLOBAL effect = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4);
  if (effect) {
    if (auto* e = static_cast<DWORD*>(GlobalLock(effect))) {
      *e = cut ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
      GlobalUnlock(effect);
    }
  }
  // Another program may hold the clipboard for a moment, so opening it is tried ten times with 20
  // ms between, about 200 ms in all.
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      // A block the clipboard accepts belongs to the system and must not be freed here; only a
      // refused one is still ours.
      if (!SetClipboardData(CF_HDROP, drop)) GlobalFree(drop);
      if (effect && !SetClipboardData(RegisterClipboardFormatW(L"Preferred DropEffect"), effect)) GlobalFree(effect);
      CloseClipboard();
      perf::Log("clip", "clipboard %s %zu files", cut ? "cut" : "copy", files.size());
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  perf::Log("clip", "clipboard %s OpenClipboard FAILED gle=%lu", cut ? "cut" : "copy",
            static_cast<unsigned long>(GetLastError()));
  GlobalFree(drop);
  if (effect) GlobalFree(effect);
  return false;
}

std::vector<std::wstring> PathsFromHDrop(HDROP hdrop) {
  std::vector<std::wstring> out;
  if (!hdrop) return out;
  const UINT count = DragQueryFileW(hdrop, 0xFFFFFFFFu, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // The length excludes the closing zero, so the buffer gets one more character and is cut back
    // after the copy. Items that are empty or come back with a different length are skipped.
    const UINT length = DragQueryFileW(hdrop, i, nullptr, 0);
    if (length == 0) continue;
    std::wstring buffer(length + 1, L'\0');
    if (DragQueryFileW(hdrop, i, buffer.data(), length + 1) != length) continue;
    buffer.resize(length);
    out.push_back(std::move(buffer));
  }
  return out;
}

bool ReadClipboardFiles(std::vector<std::wstring>& paths, unsigned& effect) {
  paths.clear();
  // Copy is the default, so a list without a usable effect block is never taken for a cut.
  effect = DROPEFFECT_COPY;
  if (!OpenClipboard(nullptr)) return false;
  // The clipboard keeps ownership of this handle, so it is read before CloseClipboard and not
  // freed.
  if (HANDLE drop = GetClipboardData(CF_HDROP)) paths = plat::DropListFiles(drop);
  if (HANDLE e = GetClipboardData(RegisterClipboardFormatW(L"Preferred DropEffect"))) {
    // The block may come from another program, so its size is checked before a DWORD is read from
    // it.
    if (GlobalSize(e) >= 4) {
      if (const auto* v = static_cast<const DWORD*>(GlobalLock(e))) {
        effect = *v;
        GlobalUnlock(e);
      }
    }
  }
  CloseClipboard();
  return !paths.empty();
}

}  // namespace commands
