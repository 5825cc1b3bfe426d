#pragma once
// The about box (dialog 210): a tab of rolling credits over a starry panel with the system
// lines and three buttons (check for updates, copy the information, open the data folder), a
// tab with the program's licence and a tab with the notices of the linked Debian libraries.
// One about box at a time: its state is process-wide.
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "platform/window/dialog.h"

namespace options {
// The modal about box over `owner`.
void ShowAboutBox(HWND owner);
constexpr int kDialogId = 210;
constexpr int kTabs = 3107, kCredits = 3108, kLicenseEdit = 3109, kNoticesEdit = 3110;
constexpr int kInfoFirst = 3220, kInfoLast = 3223;
constexpr int kCheckButton = 3224, kCopyButton = 3225, kDataButton = 3226;
constexpr int kVersionLine = 3103, kHomeLink = 3105;
constexpr UINT_PTR kRollTimer = 1, kCopiedTimer = 2;
constexpr UINT kRollMs = 30, kCopiedMs = 1500;

enum CreditType { kTitle, kTagline, kHeading, kBody, kSmall, kBlank, kPledge };

struct CreditLine {
  std::wstring text;
  CreditType type = kBlank;
};

struct GpuInfo {
  std::wstring adapter;  // empty: none known
  bool hdr = false;
};

// What the open about box keeps: made at WM_INITDIALOG, held in the dialog's DWLP_USER and
// deleted at WM_DESTROY.
struct AboutState {
  std::vector<CreditLine> credits;
  HFONT fonts[6] = {};  // title, heading, body, small, notices, pledge
  double offset = 0;    // roll offset in pixels
  bool offsetPlaced = false;  // the first paint has placed the roll
  DWORD lastTick = 0;
  bool rolling = false;
  int tab = 0;
  std::wstring copyText;
  UINT dpi = 96;
  int panelHeight = 0;  // of the last paint
};
// The state of the open about box `dialog`; StateOf is null outside its life, State and
// MutableState are only for an open box.
AboutState* StateOf(HWND dialog);
const AboutState& State(HWND dialog);
AboutState& MutableState(HWND dialog);

INT_PTR DlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Registers the template of dialog 210 (once).
void EnsureTemplate();

// The running program is the explorer's ("PellavoExplorer", compared exactly).
bool IsExplorerExecutable();
// The leaf of `programPath` names the explorer's program.
bool IsExplorerProgram(const std::string& programPath);
// PRETTY_NAME of /etc/os-release, then " (", the label, " ", the kernel release and ")";
// "Linux" alone when the system names itself nowhere.
std::wstring OsVersionText(const wchar_t* buildLabel);
std::wstring OsVersionTextFrom(const std::string& osRelease, const std::string& kernelRelease,
                               const wchar_t* buildLabel);
// The drawing goes through the software device: its name, never HDR.
GpuInfo QueryGpuInfo(HWND dialog);
// The file as text: a BOM skipped, UTF-8 read, every bare LF made CR LF; at most 16 MiB of it
// is read. Empty when it cannot be opened or gives no text.
std::wstring ReadUtf8TextFile(const std::wstring& path);
// "<dpi> (<scale>%)".
std::wstring DpiText(UINT dpi);
// The six lines the copy button puts on the clipboard, CR LF between them.
std::wstring CopyInfoText(bool explorer, const GpuInfo& gpu, UINT dpi, size_t formats);

// The credits, from the language's texts.
std::vector<CreditLine> BuildCredits();
// A line's height at `dpi`.
int CreditLineHeight(CreditType type, UINT dpi);
// The sum of the credits' heights and the panel's.
double TotalRollHeight(const AboutState& s, int panelHeight);
// One roll step at `now` (tick count): 26 px a second since the last step.
void ScrollCreditsTick(HWND dialog, DWORD now);
// The wheel on tab 0: 40 px a notch back, wrapped into the roll.
void RollByWheel(HWND dialog, int wheelDelta);
// Paints the credits panel of `width` × `height` pixels into `dc`.
void PaintCredits(AboutState& s, HDC dc, int width, int height);
// Creates and deletes the six fonts of the state at its DPI.
void CreateAboutFonts(AboutState& s);
void DeleteAboutFonts(AboutState& s);

}  // namespace options
