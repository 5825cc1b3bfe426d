// The main window's caption and the mini title of full screen.
#include <cwchar>
#include <cwctype>
#include <string>

#include "core/base/archive_path.h"
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/commands/path_utils.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/renderer.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/notification.h"
#include "viewer/window/app_window.h"
#include "viewer/window/attach_state.h"
#include "viewer/window/mw/mw_caption_format.h"
#include "viewer/window/mw/window_state.h"
#include "viewer/window/opening/opening_state.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using foundation::Lang;
using render::AdjustValues;

namespace window {
namespace {

// Builds the text of the main window's caption and of the mini title from the file list, the shown
// image and the settings. UpdateWindowTitle finds the path, shortens it with TitleDisplayName,
// adds tags, decides whether dimensions may appear and passes the facts to FormatCaption;
// SetCaption then writes the text to the window and its frame. ShowMiniTitle starts from the same
// path lookup but shows a shorter name as a notification. The last caption and the captionDimsHeld
// flag are kept in WindowState between calls, and the mini title's last path is kept through the
// window host.
std::string Utf8(const std::wstring& w) { return plat::WideToUtf8(w); }

// Returns the text after the last dot in upper case, so "a/b.jpg" gives "JPG". A dot before the
// last separator belongs to a folder name, so "a.b/c" gives an empty string, as does a name that
// ends in a dot.
std::wstring UpperExtension(const std::wstring& path) {
  const size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos) return {};
  const size_t sep = path.find_last_of(L"\\/");
  if (sep != std::wstring::npos && sep > dot) return {};
  std::wstring ext = path.substr(dot + 1);
  for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towupper(c));
  return ext;
}

// A negative index, or an entry whose path comes back empty, falls back to the document's path.
// That can be empty too, so UpdateWindowTitle tests the result before using it.
std::wstring PathOrDoc(AppContext& ctx, int index) {
  if (index >= 0) {
    std::wstring p = window::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(index));
    if (!p.empty()) return p;
  }
  return window::host::DocPath(ctx);
}

bool AdjustedFromNeutral(const AdjustValues& a) { return !(a == AdjustValues{}); }

}  // namespace

std::wstring FormatCaption(const CaptionFacts& f) {
  wchar_t buffer[512];
  // Both conditions are needed for the position: a list without a current entry, or an index
  // without a list, gets the form without brackets. The index counts from 0 and is printed from 1,
  // so index 2 of 10 reads [3/10].
  if (f.count > 0 && f.index >= 0) {
    if (f.showDims) {
      std::swprintf(buffer, 512, L"%ls [%d/%zu] (%ux%u) - %ls", f.base.c_str(), f.index + 1, f.count, f.width,
                    f.height, f.suffix.c_str());
    } else {
      std::swprintf(buffer, 512, L"%ls [%d/%zu] - %ls", f.base.c_str(), f.index + 1, f.count, f.suffix.c_str());
    }
  } else if (f.showDims) {
    std::swprintf(buffer, 512, L"%ls (%ux%u) - %ls", f.base.c_str(), f.width, f.height, f.suffix.c_str());
  } else {
    std::swprintf(buffer, 512, L"%ls - %ls", f.base.c_str(), f.suffix.c_str());
  }
  buffer[511] = L'\0';  // a longer caption is cut, as the fixed buffer cuts it
  return buffer;
}

// The mini title's name: the inner part of an archive entry, then the text after its last
// separator.
std::wstring MiniTitleName(const std::wstring& path) {
  std::wstring name = path;
  const size_t sep = path.find(L"::");
  // The "::" must have text on both sides; otherwise the path is treated as an ordinary one.
  // "/p/a.zip::d/x.png" becomes "d/x.png" here and "x.png" after the cut below.
  if (sep != std::wstring::npos && sep > 0 && sep + 2 < path.size()) name = path.substr(sep + 2);
  const size_t slash = name.find_last_of(L"\\/");
  return slash == std::wstring::npos ? name : name.substr(slash + 1);
}

// Tries three forms in order: archive entry, entry below the list's folder, then parent folder and
// file name. The first that fits is returned.
std::wstring TitleDisplayName(AppContext& ctx, const std::wstring& path) {
  // An archive entry: the archive's file name, "::" and the inner path.
  const size_t sep = path.find(L"::");
  if (sep != std::wstring::npos && sep > 0 && sep + 2 < path.size()) {
    const std::wstring archive = path.substr(0, sep);
    const size_t slash = archive.find_last_of(L"\\/");
    // Only the archive's own folder is cut off; the inner path stays whole. "/p/a.zip::d/x.png"
    // gives "a.zip::d/x.png".
    return (slash == std::wstring::npos ? archive : archive.substr(slash + 1)) + L"::" + path.substr(sep + 2);
  }
  // An entry of a folder list: the folder's own name and the rest of the path. The folder is
  // matched exactly: on a case-sensitive file system another spelling is another folder.
  std::wstring folder = window::host::FileListOf(ctx).SourceFolder();
  while (folder.size() > 1 && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
  // The character after the prefix must be a separator, or folder "/a/pics" would also match
  // "/a/pics2/x.png". The size test comes first so that this character exists and has something
  // after it.
  if (!folder.empty() && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
      (path[folder.size()] == L'/' || path[folder.size()] == L'\\')) {
    const size_t slash = folder.find_last_of(L"\\/");
    const std::wstring name = slash == std::wstring::npos ? folder : folder.substr(slash + 1);
    // The rest of the path still begins with its separator, so folder "/a/pics" and path
    // "/a/pics/sub/x.png" give "pics/sub/x.png".
    if (!name.empty()) return name + path.substr(folder.size());
  }
  const size_t last = path.find_last_of(L"\\/");
  if (last == std::wstring::npos) return path;
  const std::wstring file = path.substr(last + 1);
  const std::wstring parent = path.substr(0, last);
  const size_t before = parent.find_last_of(L"\\/");
  // A shell temp path, or a parent without a separator of its own, shows the file name alone:
  // "/x.png" gives "x.png". Otherwise one parent level is kept, so "/a/b/x.png" gives "b/x.png".
  if (commands::IsShellTempPath(path) || before == std::wstring::npos) return file;
  return parent.substr(before + 1) + path.substr(last);
}

// Returns true when the caption was stored and written, false when it already stood. Without a
// window nothing counts as already standing, so the text is stored and true returned even if it is
// the same.
bool SetCaption(AppContext& ctx, const std::wstring& text) {
  window::AttachState& attach = window::host::AttachOf(ctx);
  window::WindowState& window = window::host::WindowOf(ctx);
  // The stored text alone is not enough: the window's own text length is compared too, so a
  // caption replaced by one of another length is written again.
  if (text == window.caption && window::host::Hwnd(ctx) &&
      GetWindowTextLengthW(window::host::Hwnd(ctx)) == static_cast<int>(text.size()))
    return false;
  window.caption = text;
  if (window::host::Hwnd(ctx)) SetWindowTextW(window::host::Hwnd(ctx), text.c_str());
  // A separate frame window gets the same text, provided it still exists. Empty text is never
  // passed on to it.
  if (attach.frameHwnd && attach.frameHwnd != window::host::Hwnd(ctx) && IsWindow(attach.frameHwnd) && !text.empty()) {
    SetWindowTextW(attach.frameHwnd, text.c_str());
    if (attach.framed) explorer::RefreshChrome(ctx);
  }
  return true;
}

bool UpdateWindowTitle(AppContext& ctx, int index) {
  filelist::FileList& fileList = window::host::FileListOf(ctx);
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  const std::wstring cur = PathOrDoc(ctx, index);
  std::wstring base = cur.empty() ? std::wstring() : TitleDisplayName(ctx, cur);
  const size_t count = fileList.Count();
  const vrellcore::ImageData& shown = window::host::ShownOf(ctx).shownImage;
  // Without an entry to name (an empty list, or a location such as Home that lists no file),
  // the caption is the program's name alone, never a suffix after nothing.
  if (base.empty() && (count == 0 || index < 0)) return SetCaption(ctx, Lang(L"App.Title"));

  // The index is cast to unsigned only when it is not negative; a cast of -1 would become a huge
  // position.
  const size_t members = index >= 0 ? fileList.GroupMemberCount(static_cast<std::uint64_t>(index)) : 0;
  if (members > 0) {
    std::wstring list;
    for (const std::wstring& p : fileList.EntryWithGroupMembers(static_cast<std::uint64_t>(index))) {
      const std::wstring ext = UpperExtension(p);
      // A path without an extension is skipped before the "+" is added, so it leaves no stray
      // sign. Paths ending in .jpg and .raw give " [JPG+RAW]".
      if (ext.empty()) continue;
      if (!list.empty()) list += L"+";
      list += ext;
    }
    if (!list.empty()) base += L" [" + list + L"]";
  }
  if (AdjustedFromNeutral(window::host::AdjustValuesOf(ctx)))
    base += std::wstring(L" [") + Lang(L"Adjust.TitleTag") + L"]";
  // The playlist goes in front of the tags already added, so it has to come after them.
  if (window::host::PlaylistActive(ctx) && !window::host::PlaylistName(ctx).empty())
    base = std::wstring(L"[") + Lang(L"Playlist.TreeRoot") + L"] " + window::host::PlaylistName(ctx) + L" :: " + base;

  CaptionFacts facts;
  facts.base = base;
  facts.index = index;
  facts.count = count;
  // The source size wins when it is known; a zero there falls back to the size of the image held.
  facts.width = shown.srcWidth ? shown.srcWidth : shown.width;
  facts.height = shown.srcHeight ? shown.srcHeight : shown.height;
  facts.suffix = Lang(L"App.TitleSuffix");
  const char* heldWhy = nullptr;
  bool show = !IsErrorPageCurrent(ctx) && !window::host::OpenInFlight(ctx) && facts.width && facts.height;
  // The dimensions come from the shown image, which can still be that of another entry. With a
  // list index they are held back until the shown path matches the caption's path; without one
  // there is no entry to compare.
  if (show && index >= 0) {
    // Case-blind on Windows; exact here, where file names differing in case are different files.
    const bool sameFile = !window::host::ShownPath(ctx).empty() && !cur.empty() && window::host::ShownPath(ctx) == cur;
    if (!sameFile) {
      // After a rename the shown path may still be the old one. If the recorded new path is the
      // caption's, the dimensions stay, except for an entry with group members, which holds them
      // as "pair".
      if (!opening.shownPathAfterRename.empty() && opening.shownPathAfterRename == cur) {
        if (members > 0) heldWhy = "pair";
      } else {
        heldWhy = window::host::ShownPath(ctx).empty() || cur.empty() ? "none" : "other";
      }
    }
    if (heldWhy) show = false;
  }
  facts.showDims = show;
  const bool changed = SetCaption(ctx, FormatCaption(facts));
  // The log and the held flag follow captions actually written. An unchanged caption leaves the
  // flag as it was, so "dims shown" is logged only after a written caption that held them.
  if (changed) {
    if (heldWhy) {
      perf::Log("title", "dims held why=%s idx=%d cur=%s shown=%s", heldWhy, index, Utf8(cur).c_str(),
                Utf8(window::host::ShownPath(ctx)).c_str());
    } else if (show && window::host::WindowOf(ctx).captionDimsHeld) {
      perf::Log("title", "dims shown idx=%d %ux%u cur=%s", index, facts.width, facts.height, Utf8(cur).c_str());
    }
    window::host::WindowOf(ctx).captionDimsHeld = heldWhy != nullptr;
  }
  return changed;
}

void ShowMiniTitle(AppContext& ctx, int index, MiniTitleMode mode) {
  if (!window::host::WindowOf(ctx).fullscreen || !window::host::SettingsOf(ctx).values.MiniTitle ||
      window::host::GridViewOf(ctx).active)
    return;
  const std::wstring path = PathOrDoc(ctx, index);
  // This test runs before noteOnly, so a repeated path returns without noting or logging anything.
  if (mode.onlyIfPathChanged && path == window::host::MiniTitlePath(ctx)) return;
  if (mode.noteOnly) {
    // Recording the path without showing it keeps a later onlyIfPathChanged call for the same path
    // silent.
    window::host::MiniTitlePath(ctx) = path;
    perf::Log("notify", "mini-title path noted, not shown (same-place swap)");
    return;
  }
  const std::wstring name = MiniTitleName(path);
  // Returns before the path is recorded, so a path without a name does not replace the last one.
  if (name.empty()) return;
  std::wstring text = name;
  const size_t count = window::host::FileListOf(ctx).Count();
  if (count > 0 && index >= 0) text += L" [" + std::to_wstring(index + 1) + L"/" + std::to_wstring(count) + L"]";
  window::host::MiniTitlePath(ctx) = path;
  if (mode.onlyIfPathChanged) perf::Log("notify", "mini-title shown (path changed, caption same)");
  window::host::NotificationOf(ctx).ShowMiniTitle(window::host::Hwnd(ctx), text);
}

}  // namespace window
