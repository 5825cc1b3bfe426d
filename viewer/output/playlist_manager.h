#pragma once
// The playlist manager's module state and the operations its window, commands, probe and
// drawing share. UI thread only; the probe thread sees nothing but its ProbeShared.
#include <cstdint>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/common_controls.h"
#include "platform/window/dialog.h"
#include "platform/window/list_view.h"
#include "platform/window/window.h"

namespace app {
struct AppContext;
}  // namespace app

namespace vrellcore {
struct ImageData;
}

namespace output::playlistmgr {

constexpr int kFirstButton = 2001;
constexpr int kButtonCount = 9;
constexpr int kCmdNewList = 2001, kCmdRename = 2002, kCmdDelete = 2003, kCmdPlay = 2004, kCmdAddFiles = 2005,
              kCmdRemove = 2006, kCmdMoveUp = 2007, kCmdMoveDown = 2008, kCmdClean = 2009;
// Control ids of the views and the status label.
constexpr int kListsViewId = 1001, kItemsViewId = 1002, kStatusId = 1003;
constexpr UINT_PTR kStatusTimer = 1;
// Item states.
constexpr std::uint8_t kPresent = 0, kMissing = 1, kUnknown = 2;

// What the window and the probe thread share; every field under `lock`.
struct ProbeShared {
  std::mutex lock;
  std::condition_variable wake;
  bool stop = false;
  bool requestPending = false;
  std::uint32_t requestGeneration = 0;
  std::vector<std::wstring> request;
  std::uint32_t resultGeneration = 0;
  std::vector<std::uint8_t> result;
  HWND notify = nullptr;
};

struct State {
  app::AppContext* ctx = nullptr;
  HWND window = nullptr;
  HWND lists = nullptr;
  HWND items = nullptr;
  HWND buttons[kButtonCount] = {};
  HWND hot = nullptr;
  HWND status = nullptr;
  HFONT font = nullptr;
  UINT dpi = 96;
  int iconSize = 0;
  HBITMAP icons[kButtonCount][2] = {};  // [normal, disabled]
  bool sysImages = false;
  std::map<std::wstring, int> iconIndex;
  std::vector<std::wstring> listNames;
  std::wstring current;
  std::vector<std::wstring> entries;
  std::vector<std::uint8_t> states;
  bool reloading = false;
  bool classRegistered = false;
  std::shared_ptr<ProbeShared> probe;
};

State& S();

// Window and lists (playlist_manager.cpp).
LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void ReloadLists(const std::wstring& selectName, const std::vector<int>& rows);
void LoadItems(const std::vector<int>& rows);
void UpdateButtons();
std::vector<int> SelectedItemRows();
bool FindPlaylist(const std::wstring& name, std::vector<std::wstring>& items);
void OnCommand(int id);
LRESULT OnNotify(NMHDR* hdr);
void Relocalize();
void OnDestroy();
std::wstring ItemFolderText(const std::wstring& path);
// The first column of row i: its name, with the missing mark when its state says so.
std::wstring ItemRowText(size_t i);

// Commands (playlist_commands.cpp).
void NewList();
void RenameList();
void DeleteList();
void Play(int start);
void AddFiles();
void RemoveItems();
void MoveItems(int delta);
void CleanBroken();
// Keeps the image files of the viewer's kinds (not excluded, not archives); the rest removed.
void DropNonImages(std::vector<std::wstring>& paths);
void RefreshBrowser();

// The existence probe (playlist_probe.cpp).
UINT ProbeDoneMessage();
void StartProbe();
void RequestProbe(const std::vector<std::wstring>& paths);
void StopProbe();
void OnProbeDone(std::uint32_t generation);
// The path whose existence stands for an entry's: an archive entry's archive (probe thread:
// it asks the file system).
std::wstring ProbedPath(const std::wstring& entry);

// Appearance (playlist_look.cpp).
constexpr COLORREF kBack = 0x383838, kText = 0xE8E8E8, kDimText = 0x777777, kHotFace = 0x555555,
                   kPressedFace = 0x626262, kOutline = 0x6E6E6E, kHeaderBack = 0x404040, kHeaderLine = 0x232323,
                   kHeaderText = 0xB8B8B8;
int Px(double dip);
void CreateControls();
void UpdateFont();
void LoadIcons();
void FreeIcons();
HBITMAP MakeTintedIcon(const vrellcore::ImageData& image, COLORREF tint);
int SysIconIndexFor(const std::wstring& path);
void Layout();
int LayoutButtonRow(int first, int count, int x0, int width);
bool DrawButton(DRAWITEMSTRUCT& dis);
bool DrawStatus(DRAWITEMSTRUCT& dis);
void ShowStatus(const wchar_t* text);
void HideStatus();
LRESULT ButtonHoverProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);
void ApplyMinTrackSize(MINMAXINFO& info);
// The item custom draw of the items view.
LRESULT ItemCustomDraw(NMLVCUSTOMDRAW& cd);

}  // namespace output::playlistmgr
