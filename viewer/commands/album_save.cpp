// Album save (40152, 40153) and the per-file copy the browser's selection save shares.
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/base/archive_path.h"
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "core/decode/source.h"
#include "platform/fs/file_api.h"
#include "platform/text/text.h"
#include "platform/win/last_error.h"
#include "viewer/commands/album.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_state.h"
#include "viewer/commands/failure_cause.h"
#include "viewer/commands/safe_save.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/views/views_host.h"

using app::AppContext;

namespace commands {

using foundation::Lang;

namespace {

// Saves the command target into one of two album folders, copied or moved, under a name not yet in
// use. SaveToAlbum resolves the target, makes sure of the folder and calls CopyToAlbum, which
// gives PlaceUnderFreeAlbumName a callback that writes one candidate. The check made here is just
// a quick filter for that search: the create, copy and move calls themselves fail on an existing
// file, and that error sends the search on to the next number. SaveToAlbum takes the source off
// the list only after a successful move.
bool Taken(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsExistsError(DWORD e) { return e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS; }

// The name written: the text after the last separator of the path, of the inner path for an
// archive entry.
std::wstring AlbumName(const std::wstring& source, bool entry) {
  std::wstring inner = source;
  // For an entry in a subfolder of the archive this leaves just the file name. A path that ends in
  // a separator gives an empty name, which CopyToAlbum answers with ok false.
  if (entry) archivepath::SplitEntryPath(source, nullptr, &inner);
  const auto slash = inner.find_last_of(L"\\/");
  return slash == std::wstring::npos ? inner : inner.substr(slash + 1);
}

// An archive entry's bytes into a new file; a failed or short write removes the file again.
DWORD WriteEntry(const std::wstring& source, int index, const std::wstring& target) {
  vrellcore::SharedBytes bytes;
  // Reading comes before creating, so an unreadable or empty entry leaves no file behind.
  if (!vrellcore::ReadSourceBytes(source, index, bytes, nullptr, nullptr, nullptr, nullptr) || !bytes.data ||
      bytes.size == 0)
    return ERROR_READ_FAULT;
  // CREATE_NEW fails when the name was taken after the check, and the search then tries the next
  // one.
  HANDLE f = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return GetLastError();
  if (!WriteAll(f, bytes.data.get(), bytes.size)) {
    // Kept before the cleanup, which may change the last error. A 0 is replaced below, since the
    // caller reads 0 as success.
    const DWORD e = GetLastError();
    DeleteOpenedFile(f, target);
    return e ? e : ERROR_WRITE_FAULT;
  }
  CloseHandle(f);
  return 0;
}

// Whether the path, links followed, is a folder.
bool IsFolderFollowingLinks(const std::wstring& path) {
  // With an error code passed in, a broken link gives false instead of throwing.
  std::error_code ec;
  return std::filesystem::is_directory(std::filesystem::path(plat::WideToUtf8(path)), ec);
}

}  // namespace

std::wstring AlbumFolderText(const std::wstring& setting) {
  std::wstring f = setting;
  while (!f.empty() && (f.back() == L'\\' || f.back() == L'/')) f.pop_back();
  // A text made of separators alone ends up empty, which EnsureAlbumFolder treats as unset.
  return f;
}

std::wstring PlaceUnderFreeAlbumName(const std::wstring& folder, const std::wstring& name,
                                     const std::function<DWORD(const std::wstring&)>& place, bool* tooMany,
                                     DWORD* error) {
  if (tooMany) *tooMany = false;
  if (error) *error = 0;
  const auto dot = name.find_last_of(L'.');
  // The last dot splits the name, so a.tar.gz is numbered a.tar_2.gz. A leading dot does not count
  // as an extension: .cover becomes .cover_2.
  const bool split = dot != std::wstring::npos && dot != 0;
  const std::wstring stem = split ? name.substr(0, dot) : name;
  const std::wstring ext = split ? name.substr(dot) : std::wstring();
  // 1 stands for the plain name; numbered candidates start at 2.
  int counter = 1;
  // One buffer for every numbered candidate: the prefix stays, the number and extension change.
  const std::wstring prefix = folder + L"/" + stem + L"_";
  std::wstring candidate = folder + L"/" + name;
  candidate.reserve(prefix.size() + 8 + ext.size());
  for (;;) {
    if (counter > 1) {
      wchar_t digits[8];
      // Digits come out lowest first and are appended in reverse: 120 is held as 0, 2, 1. Eight
      // places are enough because the counter stops at 9999.
      int n = 0;
      for (int v = counter; v > 0; v /= 10) digits[n++] = static_cast<wchar_t>(L'0' + v % 10);
      candidate.assign(prefix);
      while (n > 0) candidate.push_back(digits[--n]);
      candidate.append(ext);
    }
    if (!Taken(candidate)) {
      const DWORD e = place(candidate);
      if (e == 0) return candidate;
      // A name taken between the check and the placing falls through to the next number. Any other
      // error ends the search, since a full disk, for one, would not be cured by a new name.
      if (!IsExistsError(e)) {
        if (error) *error = e;
        return {};
      }
    }
    if (++counter > 9999) break;
  }
  if (tooMany) *tooMany = true;
  return {};
}

bool EnsureAlbumFolder(AppContext& ctx, int album, std::wstring& folder) {
  const vrellcore::SettingsValues& v = views::host::SettingsOf(ctx).values;
  // Any album value other than 2 means folder 1. The text is handed back even when the result is
  // false.
  folder = AlbumFolderText(album == 2 ? v.AlbumFolder2 : v.AlbumFolder1);
  if (folder.empty()) {
    commands::Toast(ctx, "Cmd.AlbumFolderUnset", 2500);
    return false;
  }
  const DWORD attrs = GetFileAttributesW(folder.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    // This call also creates missing parent folders.
    if (SHCreateDirectoryExW(views::host::Hwnd(ctx), folder.c_str(), nullptr) != static_cast<int>(ERROR_SUCCESS)) {
      commands::Toast(ctx, "Cmd.AlbumFolderCreateFailed", 2500);
      return false;
    }
    return true;
  }
  // A link to a folder counts as the folder.
  const bool isFolder = (attrs & FILE_ATTRIBUTE_REPARSE_POINT) ? IsFolderFollowingLinks(folder)
                                                               : (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!isFolder) {
    commands::Toast(ctx, "Cmd.AlbumPathNotFolder", 2500);
    return false;
  }
  return true;
}

AlbumCopyResult CopyToAlbum(AppContext& ctx, const std::wstring& source, int listIndex, const std::wstring& folder,
                            bool move) {
  AlbumCopyResult r;
  const bool entry = archivepath::IsEntryPath(source);
  const std::wstring name = AlbumName(source, entry);
  if (name.empty()) return r;
  int index = listIndex;
  filelist::FileList& list = views::host::FileListOf(ctx);
  // An entry's bytes are read by list index, so the given index is used only if that row still
  // holds this source; otherwise it is looked up again. Plain files need no index.
  if (entry && (index < 0 || list.PathAt(static_cast<std::uint64_t>(index)) != source)) index = list.IndexOf(source);
  bool moved = false;
  auto place = [&](const std::wstring& candidate) -> DWORD {
    // Entries are handled before move is looked at, so they are written out with the archive
    // untouched and moved stays false.
    if (entry) return WriteEntry(source, index, candidate);
    if (move) {
      // Without a replace flag this fails on an existing name, as CopyFileW does below through its
      // TRUE. MOVEFILE_COPY_ALLOWED lets the move reach another volume by copying and deleting.
      if (!MoveFileExW(source.c_str(), candidate.c_str(), MOVEFILE_COPY_ALLOWED)) return GetLastError();
      moved = true;
      return 0;
    }
    return CopyFileW(source.c_str(), candidate.c_str(), TRUE) ? 0 : GetLastError();
  };
  bool tooMany = false;
  DWORD error = 0;
  const std::wstring placed = PlaceUnderFreeAlbumName(folder, name, place, &tooMany, &error);
  // error is still 0 in this case, so the caller learns of the failure through ok alone.
  if (tooMany) {
    commands::Toast(ctx, "Cmd.AlbumTooManyDuplicates", 2000);
    return r;
  }
  if (placed.empty()) {
    r.error = error;
    return r;
  }
  r.ok = true;
  r.moved = moved;
  // Candidates are joined with /, so this is the name really used, such as photo_2.jpg.
  r.name = placed.substr(placed.find_last_of(L'/') + 1);
  return r;
}

void SaveToAlbum(AppContext& ctx, int album) {
  bool& runningFlag = commands::host::DispatchOf(ctx).running.albumSave;
  // A second save arriving while one is still running is dropped, not queued.
  if (runningFlag) return;
  RunningScope running(runningFlag);
  const int which = album == 2 ? 2 : 1;
  const CommandTarget target = ResolveCommandTarget(ctx);
  if (target.path.empty()) return;
  // An archive file as a whole is refused, while an entry inside one can be saved.
  if (IsArchiveFilePath(target.path)) {
    RefuseContainerTarget(ctx, which == 2 ? cmdid::kAlbumSave2 : cmdid::kAlbumSave1, target.path, "album");
    return;
  }
  std::wstring folder;
  if (!EnsureAlbumFolder(ctx, which, folder)) return;
  const int mode = views::host::SettingsOf(ctx).values.AlbumMode;
  const bool move = mode == 1;
  const AlbumCopyResult r = CopyToAlbum(ctx, target.path, target.index, folder, move);
  if (!r.ok) {
    commands::ToastText(ctx, FailureText("Cmd.AlbumSaveFailed", r.error), 2000);
    return;
  }
  const bool entry = archivepath::IsEntryPath(target.path);
  // With AlbumMode 1 an archive entry is still only copied, so the text says that the archive was
  // kept.
  const char* action = entry && move ? "Cmd.AlbumCopiedKeepArchive" : r.moved ? "Cmd.AlbumMovedTo" : "Cmd.AlbumCopiedTo";
  wchar_t text[1024];
  std::swprintf(text, 1024, L"%ls %d%ls: %ls", Lang("Cmd.AlbumLabel"), which, Lang(action), r.name.c_str());
  perf::Log("album", "which=%d mode=%d moved=%d %ls -> %ls", which, mode, r.moved ? 1 : 0, target.path.c_str(),
            r.name.c_str());
  // The list changes only after a real move. A target from the grid is removed as that target,
  // otherwise the current entry goes.
  if (r.moved) {
    if (target.fromGrid) RemoveTargetFromList(ctx, target);
    else RemoveCurrentEntry(ctx);
  }
  commands::ToastText(ctx, text, 1800);
}

}  // namespace commands
