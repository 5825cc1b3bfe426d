#pragma once
// The shell namespace: item ID lists, shell folders and their enumeration, names, icons and
// thumbnails, over the Linux file system. The namespace's root is the desktop (the XDG desktop
// folder); it holds Home (the XDG user folders), Computer ("/" and the mounted volumes) and the
// desktop folder's own entries. Every file call of this layer goes through its stall point
// (shell_files.h), so a test can hold any of them on a chosen path.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/win/types.h"
#include "platform/window/gdi.h"

// The root an absolute list hangs below.
enum class ShellRoot : std::uint8_t { Desktop = 0, Home = 1, Computer = 2 };

// An item ID list is an owned record of ours: the root it hangs below and the path bytes of
// the item (UTF-8 as the file system holds them; empty for the root itself). A child list
// (relative to one folder) names a leaf, an absolute path (the volumes and user folders of the
// virtual roots) or a virtual root.
struct ITEMIDLIST {
  enum class Form : std::uint8_t { Absolute, ChildName, ChildPath, ChildRoot };
  enum class Type : std::uint8_t { Folder, File, Unknown };
  Form form = Form::Absolute;
  ShellRoot root = ShellRoot::Desktop;
  Type type = Type::Unknown;  // a child's kind as its folder's listing saw it
  bool hidden = false;        // a child the listing saw as hidden
  std::string path;
  std::wstring name;          // a child's leaf as wide text, made once by its listing
};
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;
using PITEMID_CHILD = ITEMIDLIST*;
using PCUITEMID_CHILD = const ITEMIDLIST*;
using PCUIDLIST_RELATIVE = const ITEMIDLIST*;

// A copy of the list, or null for null.
ITEMIDLIST* ILClone(const ITEMIDLIST* pidl);
// The absolute list of `child` below the absolute `parent` (one separator between a folder
// and a leaf, also below "/"); null when either is null or the child is not a child list.
PIDLIST_ABSOLUTE ILCombine(PCIDLIST_ABSOLUTE parent, PCUIDLIST_RELATIVE child);
void ILFree(ITEMIDLIST* pidl);
// Exact: same form, root and path bytes.
BOOL ILIsEqual(PCIDLIST_ABSOLUTE a, PCIDLIST_ABSOLUTE b);
// Whether `child` lies below `parent` (immediate: directly in it).
BOOL ILIsParent(PCIDLIST_ABSOLUTE parent, PCIDLIST_ABSOLUTE child, BOOL immediate);

// The parsing names of the virtual roots.
inline constexpr const wchar_t* kHomeParsingName = L"::{F874310E-B6B7-47DC-BC84-B9E6B38F5903}";
inline constexpr const wchar_t* kComputerParsingName = L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}";

// Attributes.
using SFGAOF = ULONG;
constexpr SFGAOF SFGAO_STREAM = 0x00400000;
constexpr SFGAOF SFGAO_FOLDER = 0x20000000;
constexpr SFGAOF SFGAO_FILESYSTEM = 0x40000000;
constexpr SFGAOF SFGAO_HASSUBFOLDER = 0x80000000;
constexpr SFGAOF SFGAO_HIDDEN = 0x00080000;

// Enumeration flags.
using SHCONTF = DWORD;
constexpr SHCONTF SHCONTF_FOLDERS = 0x20;
constexpr SHCONTF SHCONTF_NONFOLDERS = 0x40;
constexpr SHCONTF SHCONTF_INCLUDEHIDDEN = 0x80;
constexpr SHCONTF SHCONTF_NAVIGATION_ENUM = 0x1000;
constexpr SHCONTF SHCONTF_INCLUDESUPERHIDDEN = 0x10000;

// Display name kinds.
using SHGDNF = DWORD;
constexpr SHGDNF SHGDN_NORMAL = 0x0;
constexpr SHGDNF SHGDN_INFOLDER = 0x1;
constexpr SHGDNF SHGDN_FORPARSING = 0x8000;
enum SIGDN : std::uint32_t {
  SIGDN_NORMALDISPLAY = 0,
  SIGDN_DESKTOPABSOLUTEPARSING = 0x80028000u,
  SIGDN_FILESYSPATH = 0x80058000u,
};

// A display name handed out by GetDisplayNameOf; StrRetToBufW copies and frees it.
constexpr UINT STRRET_WSTR = 0;
struct STRRET {
  UINT uType = STRRET_WSTR;
  wchar_t* pOleStr = nullptr;
};
HRESULT StrRetToBufW(STRRET* strret, PCUITEMID_CHILD child, wchar_t* buffer, UINT chars);
// Frees the names SHGetNameFromIDList hands out.
void CoTaskMemFree(void* p);

// The shell's logical name order: digit runs by value (before other characters), other
// characters without regard to case (towlower); below 0 means a before b.
int StrCmpLogicalW(const wchar_t* a, const wchar_t* b);
namespace plat {
// The same order over views (no terminator needed).
int LogicalCompare(std::wstring_view a, std::wstring_view b);
// Byte keys of that order, made once a name so a sort compares bytes instead of characters
// without case. Two keys compare as unsigned bytes (a key that is the start of another first)
// as LogicalCompare compares their names, and are equal for names it finds equal. A key ends in
// a 0 byte, so bytes appended after it decide only between names of equal order. Characters
// are lowered as towlower answers for the locale when the maker was made; one maker serves one
// sort.
class LogicalKeyMaker {
 public:
  LogicalKeyMaker();
  void Append(std::wstring_view name, std::string* key) const;
  // The same for a name in UTF-8, read as Utf8ToWide reads it.
  void AppendUtf8(std::string_view name, std::string* key) const;

 private:
  template <class Text>
  void AppendKey(const Text& name, std::size_t length, std::string* key) const;
  wchar_t ascii_[128];
};
}  // namespace plat

class IEnumIDList {
 public:
  virtual ~IEnumIDList() = default;
  // One child at a time: S_OK with *fetched 1, S_FALSE at the end (or when the folder went).
  virtual HRESULT Next(ULONG count, PITEMID_CHILD* out, ULONG* fetched) = 0;
  ULONG Release();
};

class IShellFolder {
 public:
  virtual ~IShellFolder() = default;
  // S_OK with an enumerator, or a failure (a folder that cannot be opened).
  virtual HRESULT EnumObjects(HWND owner, SHCONTF flags, IEnumIDList** out) = 0;
  // In: the attributes asked; out: those the child has.
  virtual HRESULT GetAttributesOf(UINT count, PCUITEMID_CHILD* children, SFGAOF* inOut) = 0;
  virtual HRESULT GetDisplayNameOf(PCUITEMID_CHILD child, SHGDNF flags, STRRET* name) = 0;
  // Low 16 bits: the signed order (virtual roots first, then the logical name order).
  virtual HRESULT CompareIDs(LPARAM column, PCUIDLIST_RELATIVE a, PCUIDLIST_RELATIVE b) = 0;
  ULONG Release();
};

namespace plat {
// A child of a file-system folder as EnumObjects lists it: its leaf as the file system holds it
// (valid during the call), whether it is a folder (else a regular file) and whether it is hidden.
struct ShellFolderEntry {
  const char* name;
  bool folder;
  bool hidden;
};
// The children EnumObjects gives the folder of an absolute list with these flags, in the same
// order, without making an item ID list for each: `visit` sees each until it returns false.
// S_FALSE, with no call, for a folder whose listing holds virtual items (the desktop, Home,
// Computer): only EnumObjects lists those. Otherwise S_OK, or the failure SHBindToObject or
// EnumObjects gives the folder.
HRESULT EnumFileSystemChildren(PCIDLIST_ABSOLUTE folder, SHCONTF flags,
                               const std::function<bool(const ShellFolderEntry&)>& visit);
}  // namespace plat

// Binds an absolute list (relative to the desktop when `parent` is null) to its folder.
HRESULT SHBindToObject(IShellFolder* parent, PCUIDLIST_RELATIVE pidl, void* bindContext, IShellFolder** out);
// Absolute paths (they must exist), "::{GUID}" of a virtual root (optionally "\" and a path
// below it), and "shell:" followed by what ShellPathFromParsingName makes. Other virtual
// folders do not exist here.
HRESULT SHParseDisplayName(const wchar_t* name, void* bindContext, PIDLIST_ABSOLUTE* out, SFGAOF ask, SFGAOF* attributes);
// The name in the kind asked, in a buffer freed with CoTaskMemFree.
HRESULT SHGetNameFromIDList(PCIDLIST_ABSOLUTE pidl, SIGDN kind, wchar_t** out);
// The file-system path; FALSE for a virtual root or a path longer than the buffer.
BOOL SHGetPathFromIDListEx(PCIDLIST_ABSOLUTE pidl, wchar_t* buffer, DWORD chars, DWORD flags);
constexpr int CSIDL_DESKTOP = 0;
HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, PIDLIST_ABSOLUTE* out);

// The find data of a file (its size from statx without a sync, its attributes).
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;  // the reparse tag of a reparse point
  DWORD dwReserved1;
  wchar_t cFileName[260];
  wchar_t cAlternateFileName[14];
};
constexpr int SHGDFIL_FINDDATA = 1;
HRESULT SHGetDataFromIDListW(IShellFolder* folder, PCUITEMID_CHILD child, int format, void* out, int size);

// The user's view settings (registry value ShellShowHidden, default 0); protected system
// files do not exist on Linux.
struct SHELLSTATEW {
  BOOL fShowAllObjects = FALSE;
  BOOL fShowSuperHidden = FALSE;
};
constexpr DWORD SSF_SHOWALLOBJECTS = 0x1;
constexpr DWORD SSF_SHOWSUPERHIDDEN = 0x40000;
void SHGetSetSettings(SHELLSTATEW* state, DWORD mask, BOOL set);

// Icons: indexes into the process's table of icon names (folder, "computer", the MIME icons
// of shared-mime-info), thread-safe.
struct SHFILEINFOW {
  void* hIcon = nullptr;
  int iIcon = -1;
  DWORD dwAttributes = 0;
  wchar_t szDisplayName[260];  // written only with SHGFI_DISPLAYNAME
  wchar_t szTypeName[80];
};
constexpr UINT SHGFI_SMALLICON = 0x1;
constexpr UINT SHGFI_PIDL = 0x8;
constexpr UINT SHGFI_USEFILEATTRIBUTES = 0x10;
constexpr UINT SHGFI_DISPLAYNAME = 0x200;
constexpr UINT SHGFI_SYSICONINDEX = 0x4000;
// With SHGFI_PIDL, `path` is the absolute list. Nonzero on success.
DWORD_PTR SHGetFileInfoW(const wchar_t* path, DWORD fileAttributes, SHFILEINFOW* info, UINT infoSize, UINT flags);
namespace plat {
// The icon name behind an index, empty for an index the table does not hold.
std::string ShellIconName(int index);
// The file of an icon name in the icon themes (Adwaita, then hicolor) for a pixel size: the
// PNG of that size, else the scalable SVG, else the nearest larger PNG, else the largest;
// empty when no theme has the name.
std::string ShellIconFile(const std::string& iconName, int size);
}  // namespace plat

// Thumbnails of a file: the freedesktop thumbnail cache (read only, when its URI and mtime
// match), else the file decoded by the imaging component and fitted into the size asked.
class IShellItemImageFactory {
 public:
  virtual ~IShellItemImageFactory() = default;
  // A 32-bit top-down DIB section the caller deletes.
  virtual HRESULT GetImage(SIZE size, int flags, HBITMAP* out) = 0;
  ULONG Release();
};
HRESULT SHCreateItemFromParsingName(const wchar_t* path, void* bindContext, IShellItemImageFactory** out);

// The thread error mode (no boxes exist on Linux; the mode is kept for the callers' restores).
constexpr UINT SEM_FAILCRITICALERRORS = 0x1;
constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;
BOOL SetThreadErrorMode(UINT mode, UINT* previous);
