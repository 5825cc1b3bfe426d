#pragma once
// The Win32-shaped clipboard over QClipboard, and the movable memory blocks its data travel in.
//
// Formats and what they are on the desktop's clipboard:
// - CF_UNICODETEXT: UTF-16 text with its NUL <-> text/plain.
// - CF_DIB (BITMAPINFOHEADER + 32-bit BI_RGB rows, bottom-up or top-down) and CF_BITMAP <-> the
//   clipboard's image (other programs are offered image/png); the fourth byte of a pixel is kept.
//   When "PNG" is set or promised with it, the DIB goes out as image/bmp instead.
// - "PNG" (registered) <-> image/png, the bytes unchanged.
// - CF_HDROP (DROPFILES with wide names) and "Preferred DropEffect" (1 copy, 2 move) <->
//   text/uri-list, x-special/gnome-copied-files ("copy" or "cut" and the URIs) and
//   application/x-kde-cutselection ("1" for a cut). Read back the same way: the names come
//   from text/uri-list, or from x-special/gnome-copied-files when that is the only list; only
//   file: URIs become names, the effect is 2 when either desktop format says cut, else 1.
// Other registered names travel as application/x-qt-windows-mime;value="<name>".
//
// The clipboard is opened by one caller at a time on the UI toolkit's thread (any other thread
// fails). EmptyClipboard starts new contents that CloseClipboard hands to the desktop; data read
// with GetClipboardData stay valid until CloseClipboard.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/handle.h"
#include "platform/win/types.h"
#include "platform/window/gdi.h"  // BITMAPINFOHEADER, BI_RGB

using HGLOBAL = HANDLE;

constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_DIB = 8;
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT CF_HDROP = 15;

constexpr UINT GMEM_MOVEABLE = 0x2;
constexpr UINT GMEM_ZEROINIT = 0x40;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;

static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct DROPFILES {
  DWORD pFiles;  // offset of the name list from the start of the block
  POINT pt;
  BOOL fNC;
  BOOL fWide;
};
static_assert(sizeof(DROPFILES) == 20);

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
std::size_t GlobalSize(HGLOBAL block);
// Null on success, the block itself when it could not be freed.
HGLOBAL GlobalFree(HGLOBAL block);

// Every change of the clipboard's contents posts WM_CLIPBOARDUPDATE to the listening windows.
constexpr UINT WM_CLIPBOARDUPDATE = 0x031D;
BOOL AddClipboardFormatListener(HWND hwnd);
BOOL RemoveClipboardFormatListener(HWND hwnd);

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// The clipboard owns `data` on success (the block is freed); null on failure (the caller keeps it).
// A null `data` for a registered format promises it (delayed rendering): null without an error;
// a reader's ask becomes WM_RENDERFORMAT to the owner, which fills it with SetClipboardData, as
// the owner may later with the clipboard opened (no EmptyClipboard).
HANDLE SetClipboardData(UINT format, HANDLE data);
// The window that made this process's contents on the clipboard while they are there, else
// null. It gets WM_DESTROYCLIPBOARD when they go (EmptyClipboard, another owner).
HWND GetClipboardOwner();
// The window that has the clipboard open in this process, else null.
HWND GetOpenClipboardWindow();
HANDLE GetClipboardData(UINT format);
// Whether the contents offer the format. The answers for the contents of one change are kept
// until the next change, so asking again costs no trip to the display server.
BOOL IsClipboardFormatAvailable(UINT format);
UINT RegisterClipboardFormatW(const wchar_t* name);
// A counter raised on every change of the desktop's clipboard: this program's own writes (at
// once) and other programs' (as the toolkit hears of them). Counting starts at the first call
// or clipboard open on the UI toolkit's thread; other threads read the count.
DWORD GetClipboardSequenceNumber();
namespace plat {

// How often IsClipboardFormatAvailable looked into the contents rather than at its kept answers.
unsigned long ClipboardTargetReads();

// DragQueryFileW over a CF_HDROP block: the number of names (index 0xFFFFFFFF), the length of
// name `index` in characters without its NUL (out null), or the characters copied into out
// (at most size-1, NUL-terminated); 0 for a damaged block or a missing name.
UINT DropListFile(HANDLE drop, UINT index, wchar_t* out, UINT size);
// Every name of a CF_HDROP block, in order; a name DropListFile cannot give whole is left out.
std::vector<std::wstring> DropListFiles(HANDLE drop);

// The size of the clipboard's image (CF_BITMAP) without decoding its pixels; false when none.
// The clipboard must be open.
bool ClipboardBitmapSize(int& width, int& height);
// The clipboard image as 32-bit top-down BGRA rows of width*4 bytes (GetDIBits' answer): the
// number of rows written into `bits`, which holds width*height*4 bytes; 0 when none.
int ReadClipboardBitmap(int width, int height, void* bits);

}  // namespace plat
