#pragma once
// Shell change notifications and volume arrival over inotify and mountinfo.
//
// SHChangeNotifyRegister records a window and its message; one watcher thread of the process
// watches the folders a registration asks for with SHChangeNotifyWatchFolder (one folder,
// not its subfolders; local file systems only, at most 1024 watches in the process, more are
// logged and left unwatched) and posts the window its message for every folder made, removed
// or renamed there: wParam a change record, lParam the process id. SHChangeNotification_Lock
// opens the record (the event and its one or two item ID lists), SHChangeNotification_Unlock
// frees it; a record posted to a window that is gone is freed by the layer. A lost burst
// (the kernel's queue overflowed) gives SHCNE_UPDATEDIR for every watched folder. The
// recursive watch of the whole desktop that Windows offers has no form here: a registration's
// entries are kept, never watched by themselves.
//
// The same thread watches /proc/self/mountinfo: a mount point that comes or goes gives every
// registered window WM_DEVICECHANGE with DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE and a
// DEV_BROADCAST_VOLUME (unit mask 0: mounts have no drive letters). The UI thread never waits
// for the watcher: watches are queued to it.
#include "platform/shell/shell.h"

constexpr LONG SHCNE_MKDIR = 0x00000008;
constexpr LONG SHCNE_RMDIR = 0x00000010;
constexpr LONG SHCNE_MEDIAINSERTED = 0x00000020;
constexpr LONG SHCNE_MEDIAREMOVED = 0x00000040;
constexpr LONG SHCNE_DRIVEREMOVED = 0x00000080;
constexpr LONG SHCNE_DRIVEADD = 0x00000100;
constexpr LONG SHCNE_NETSHARE = 0x00000200;
constexpr LONG SHCNE_NETUNSHARE = 0x00000400;
constexpr LONG SHCNE_UPDATEDIR = 0x00001000;
constexpr LONG SHCNE_RENAMEFOLDER = 0x00020000;

constexpr int SHCNRF_InterruptLevel = 0x0001;
constexpr int SHCNRF_ShellLevel = 0x0002;
constexpr int SHCNRF_RecursiveInterrupt = 0x1000;
constexpr int SHCNRF_NewDelivery = 0x8000;

struct SHChangeNotifyEntry {
  PCIDLIST_ABSOLUTE pidl;
  BOOL fRecursive;
};

// The registration's id, 0 when the window is not one.
ULONG SHChangeNotifyRegister(HWND hwnd, int sources, LONG events, UINT msg, int entries, const SHChangeNotifyEntry* items);
BOOL SHChangeNotifyDeregister(ULONG id);
// Watches one folder for the registration; FALSE for an unknown registration, a list without
// a file-system folder, or a folder on a file system that may stall. Asking twice is one watch.
BOOL SHChangeNotifyWatchFolder(ULONG id, PCIDLIST_ABSOLUTE folder);
HANDLE SHChangeNotification_Lock(HANDLE change, DWORD processId, PIDLIST_ABSOLUTE** pidls, LONG* event);
BOOL SHChangeNotification_Unlock(HANDLE lock);
// The list of the folder that holds the item; FALSE (list unchanged) for a root.
BOOL ILRemoveLastID(ITEMIDLIST* pidl);

constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr DWORD DBT_DEVTYP_VOLUME = 0x00000002;

struct DEV_BROADCAST_HDR {
  DWORD dbch_size;
  DWORD dbch_devicetype;
  DWORD dbch_reserved;
};

struct DEV_BROADCAST_VOLUME {
  DWORD dbcv_size;
  DWORD dbcv_devicetype;
  DWORD dbcv_reserved;
  DWORD dbcv_unitmask;
  WORD dbcv_flags;
};
