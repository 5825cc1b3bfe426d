// The shell namespace over the file system: item ID lists, the desktop and its two virtual
// roots, shell folders and their enumeration, parsing and names.
#include <algorithm>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/folders/folders.h"
#include "platform/fs/mount_info.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell.h"
#include "platform/shell/shell_files.h"
#include "platform/text/text.h"

namespace {

using Form = ITEMIDLIST::Form;
using Type = ITEMIDLIST::Type;
using plat::shellfs::FolderReader;

std::string DesktopFolder() { return plat::WideToUtf8(plat::XdgUserDir("XDG_DESKTOP_DIR", "Desktop")); }

// Adds a separator only when the folder does not already end in one: "/" and "etc" give "/etc",
// while "/home/u" and "a" give "/home/u/a".
std::string JoinOs(const std::string& folder, const std::string& leaf) {
  if (folder.empty()) return leaf;
  return folder.back() == '/' ? folder + leaf : folder + "/" + leaf;
}

// "/" is its own leaf, since cutting after its last slash would leave an empty name. "/mnt/usb"
// gives "usb".
std::string LeafOf(const std::string& path) {
  if (path == "/") return path;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder path an absolute list stands for; empty for the virtual roots.
std::string FolderPathOf(const ITEMIDLIST& pidl) {
  if (!pidl.path.empty()) return pidl.path;
  return pidl.root == ShellRoot::Desktop ? DesktopFolder() : std::string();
}

// Any root but Home gets Computer's name, so a caller that may hold the desktop must deal with it
// first, as SHGetNameFromIDList does.
const wchar_t* RootParsingName(ShellRoot root) {
  return root == ShellRoot::Home ? kHomeParsingName : kComputerParsingName;
}

const char* RootDisplayName(ShellRoot root) {
  switch (root) {
    case ShellRoot::Home: return "Home";
    case ShellRoot::Computer: return "Computer";
    default: return "Desktop";
  }
}

// Also makes absolute lists, despite its name. The caller owns the result and frees it with
// ILFree. The wide name stays empty; EnumList::Next fills it in for the children it reads from a
// folder.
ITEMIDLIST* NewChild(Form form, ShellRoot root, Type type, std::string path, bool hidden = false) {
  auto* p = new ITEMIDLIST;
  p->form = form;
  p->root = root;
  p->type = type;
  p->hidden = hidden;
  p->path = std::move(path);
  return p;
}

// The XDG user folders that exist and are not HOME itself.
std::vector<std::string> UserFolders() {
  static const char* const kKeys[][2] = {
      {"XDG_DESKTOP_DIR", "Desktop"}, {"XDG_DOCUMENTS_DIR", "Documents"}, {"XDG_DOWNLOAD_DIR", "Downloads"},
      {"XDG_MUSIC_DIR", "Music"},     {"XDG_PICTURES_DIR", "Pictures"},   {"XDG_VIDEOS_DIR", "Videos"},
  };
  const char* home = std::getenv("HOME");
  std::vector<std::string> out;
  for (const auto& k : kKeys) {
    std::string dir = plat::WideToUtf8(plat::XdgUserDir(k[0], k[1]));
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // By the XDG convention a user folder set to HOME itself is switched off, so it is not shown.
    if (dir.empty() || (home && dir == home)) continue;
    struct stat st;
    if (!plat::shellfs::Stat(dir, &st) || !S_ISDIR(st.st_mode)) continue;
    // Two keys may name the same folder; it is listed once, at the place of the first.
    if (std::find(out.begin(), out.end(), dir) == out.end()) out.push_back(dir);
  }
  return out;
}

// "/" and the mounted volumes: block devices and remote or FUSE file systems showing their
// file system's root, outside the kernel's own folders. Never stat'ed: a dead server does
// not hold the listing. The mount table is the kept snapshot, read again only after the
// kernel reports a change, since a walk up a deep path asks for it at every level.
std::vector<std::string> Volumes() {
  std::vector<std::string> out{"/"};
  // Holding the shared pointer keeps this snapshot alive for the whole loop, even if a newer one
  // takes its place meanwhile.
  const std::shared_ptr<const plat::MountSnapshot> snapshot = plat::CurrentMounts();
  for (const plat::MountEntry& m : snapshot->mounts) {
    const std::string& p = m.mountPoint;
    // "/" is already in the list. A mount whose root is not "/" shows only a part of its file
    // system, as a bind mount of a subfolder does.
    if (p == "/" || m.root != "/") continue;
    bool system = false;
    // A prefix counts only up to the end of a path component: "/dev" covers "/dev/shm" but not
    // "/development".
    for (const char* f : {"/proc", "/sys", "/dev", "/run", "/boot", "/snap", "/var/lib"})
      if (p.compare(0, std::strlen(f), f) == 0 && (p.size() == std::strlen(f) || p[std::strlen(f)] == '/')) system = true;
    // Removable media are mounted below /run, so this exception has to come after the loop that
    // marks /run as system.
    if (p.rfind("/run/media/", 0) == 0) system = false;
    const bool device = m.source.rfind("/dev/", 0) == 0 && m.source.rfind("/dev/loop", 0) != 0;
    const bool remote = m.fsType.rfind("fuse", 0) == 0 || m.fsType == "nfs" || m.fsType == "nfs4" ||
                        m.fsType == "cifs" || m.fsType == "smb3" || m.fsType == "sshfs";
    if (system || !(device || remote)) continue;
    // A mount point can appear more than once in the table when one file system is mounted over
    // another.
    if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  }
  return out;
}

// Something must stand before the extension: "a.zip" has 5 characters and passes, ".zip" has 4 and
// does not. The casts keep bytes above 127 from reaching tolower as negative values.
bool IsZipName(const char* name) {
  const size_t n = std::strlen(name);
  return n > 4 && name[n - 4] == '.' && std::tolower(static_cast<unsigned char>(name[n - 3])) == 'z' &&
         std::tolower(static_cast<unsigned char>(name[n - 2])) == 'i' &&
         std::tolower(static_cast<unsigned char>(name[n - 1])) == 'p';
}

// Whether a folder's listing holds the entry with these flags (only folders and regular files;
// files only with SHCONTF_NONFOLDERS, or ZIPs with the folders; hidden ones only with
// SHCONTF_INCLUDEHIDDEN), and in *hidden whether it is hidden (a leading '.', or named by the
// folder's ".hidden").
bool Listed(const FolderReader::Entry& e, SHCONTF flags, const std::vector<std::string>& hiddenNames, bool* hidden) {
  const bool folder = e.kind == FolderReader::Kind::Folder;
  const bool file = e.kind == FolderReader::Kind::File;
  if (!folder && !file) return false;  // devices, pipes, sockets, dangling links
  // With SHCONTF_FOLDERS alone, "a.zip" goes through and "a.txt" does not. An entry turned away up
  // to here leaves *hidden as it was. The binary search that follows needs hiddenNames in sorted
  // order.
  if (folder ? !(flags & SHCONTF_FOLDERS)
             : !((flags & SHCONTF_NONFOLDERS) || ((flags & SHCONTF_FOLDERS) && IsZipName(e.name))))
    return false;
  *hidden = e.name[0] == '.' || std::binary_search(hiddenNames.begin(), hiddenNames.end(), e.name);
  return !*hidden || (flags & SHCONTF_INCLUDEHIDDEN);
}

// A folder's listing reads its entries in batches of this size.
constexpr std::size_t kListingBatchBytes = 64 * 1024;

// Hands out children in two phases: first the ready-made items in `fixed`, then, when listFolder
// is set, the entries read from the open folder one by one. EnumObjects fills the fields before it
// gives the object away. Each item returned belongs to the caller.
class EnumList : public IEnumIDList {
 public:
  std::vector<ITEMIDLIST*> fixed;  // virtual roots and volumes, handed out first
  size_t next = 0;
  bool listFolder = false;
  FolderReader reader;
  std::vector<std::string> hiddenNames;
  SHCONTF flags = 0;
  ~EnumList() override {
    // Items before `next` already belong to the caller; only those not yet handed out are deleted
    // here.
    for (size_t i = next; i < fixed.size(); ++i) delete fixed[i];
  }
  HRESULT Next(ULONG count, PITEMID_CHILD* out, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    // Whatever larger count is asked, a call gives at most one item, so only out[0] is ever
    // written.
    if (count < 1 || !out) return E_INVALIDARG;
    if (next < fixed.size()) {
      out[0] = fixed[next++];
      if (fetched) *fetched = 1;
      return S_OK;
    }
    FolderReader::Entry e;
    bool hidden = false;
    // The flag is tested first, because for Home, Computer or a missing desktop folder the reader
    // was never opened.
    while (listFolder && reader.Next(&e)) {
      if (!Listed(e, flags, hiddenNames, &hidden)) continue;
      const bool folder = e.kind == FolderReader::Kind::Folder;
      // The root given here is only a filler: ILCombine takes the parent's root for a ChildName
      // item. The type and hidden flag are kept so that later calls need not stat the file again.
      out[0] = NewChild(Form::ChildName, ShellRoot::Desktop, folder ? Type::Folder : Type::File, e.name, hidden);
      // Converted once here, so that CompareIDs does not convert the name again at every step of a
      // sort.
      out[0]->name = plat::Utf8ToWide(e.name);
      if (fetched) *fetched = 1;
      return S_OK;
    }
    return S_FALSE;
  }
};

// `self` is the folder's own copy of its absolute list, and each answer about paths is worked out
// from it. An empty path means one of the three roots. SHBindToObject and SHGetDataFromIDListW
// cast any IShellFolder to this class without a check, so it has to stay the only implementation
// passed to them.
class Folder : public IShellFolder {
 public:
  ITEMIDLIST self;

  HRESULT EnumObjects(HWND, SHCONTF flags, IEnumIDList** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The unique_ptr frees the enumerator and its items on the error return; release() passes it
    // to the caller on success.
    auto e = std::make_unique<EnumList>();
    e->flags = flags;
    if (self.path.empty() && self.root == ShellRoot::Desktop && (flags & SHCONTF_FOLDERS)) {
      e->fixed.push_back(NewChild(Form::ChildRoot, ShellRoot::Home, Type::Folder, {}));
      e->fixed.push_back(NewChild(Form::ChildRoot, ShellRoot::Computer, Type::Folder, {}));
    }
    // Home and Computer have no folder of their own on disk, so they return before anything is
    // opened. Asked without SHCONTF_FOLDERS, they give an empty enumeration, not an error.
    if (self.path.empty() && self.root != ShellRoot::Desktop) {
      if (flags & SHCONTF_FOLDERS) {
        // These items carry whole paths (ChildPath), since a volume or user folder can lie
        // anywhere and has no common parent to join a leaf to.
        for (std::string& p : self.root == ShellRoot::Home ? UserFolders() : Volumes())
          e->fixed.push_back(NewChild(Form::ChildPath, self.root, Type::Folder, std::move(p)));
      }
      *out = e.release();
      return S_OK;
    }
    const std::string folder = FolderPathOf(self);
    if (!e->reader.Open(folder, kListingBatchBytes)) {
      // The desktop itself still holds its virtual roots when its folder is missing.
      if (self.path.empty() && !e->fixed.empty()) {
        *out = e.release();
        return S_OK;
      }
      // Reads errno as Open left it; do not put a call that may change it between the two.
      return HRESULT_FROM_WIN32(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
    }
    e->listFolder = true;
    e->hiddenNames = plat::shellfs::HiddenNames(folder);
    *out = e.release();
    return S_OK;
  }

  // Finds the attributes all the children share. A folder (0xE0000000) together with a file
  // (0x40400000) leaves 0x40000000, SFGAO_FILESYSTEM. The result is then cut down to the bits
  // asked for; on an error return *inOut keeps its old value.
  HRESULT GetAttributesOf(UINT count, PCUITEMID_CHILD* children, SFGAOF* inOut) override {
    if (!children || !inOut || count < 1) return E_INVALIDARG;
    SFGAOF have = ~0u;
    for (UINT i = 0; i < count; ++i) {
      const ITEMIDLIST* c = children[i];
      if (!c) return E_INVALIDARG;
      SFGAOF a = 0;
      // A virtual root is a folder but not a file-system item, so it lacks SFGAO_FILESYSTEM.
      if (c->form == Form::ChildRoot) {
        a = SFGAO_FOLDER | SFGAO_HASSUBFOLDER;
      } else {
        Type t = c->type;
        // Only an item of unknown type costs a stat; children from a listing bring their type
        // along.
        if (t == Type::Unknown) {
          struct stat st;
          if (!plat::shellfs::Stat(ChildPath(*c), &st)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
          t = S_ISDIR(st.st_mode) ? Type::Folder : Type::File;
        }
        // A folder's subfolders are not looked for (that would read every folder listed):
        // SFGAO_HASSUBFOLDER says it may have some, and a caller that must know probes it.
        a = SFGAO_FILESYSTEM | (t == Type::Folder ? SFGAO_FOLDER | SFGAO_HASSUBFOLDER : SFGAO_STREAM);
        if (c->hidden) a |= SFGAO_HIDDEN;
      }
      have &= a;
    }
    *inOut &= have;
    return S_OK;
  }

  // SHGDN_FORPARSING alone gives a full path or a root's "::{...}" name. Together with
  // SHGDN_INFOLDER (0x8001) it gives just the leaf, except for a virtual root, which keeps its
  // parsing name.
  HRESULT GetDisplayNameOf(PCUITEMID_CHILD child, SHGDNF flags, STRRET* name) override {
    if (!child || !name) return E_INVALIDARG;
    std::wstring text;
    if (child->form == Form::ChildRoot) {
      text = (flags & SHGDN_FORPARSING) ? std::wstring(RootParsingName(child->root))
                                        : plat::Utf8ToWide(RootDisplayName(child->root));
    } else if (child->form == Form::ChildPath) {
      text = plat::Utf8ToWide((flags & SHGDN_FORPARSING) && !(flags & SHGDN_INFOLDER) ? child->path : LeafOf(child->path));
    } else if ((flags & SHGDN_FORPARSING) && !(flags & SHGDN_INFOLDER)) {
      text = plat::Utf8ToWide(ChildPath(*child));
    } else {
      // An item not made by a listing may have no wide name, so its path bytes, which hold the
      // leaf, are converted instead.
      text = child->name.empty() ? plat::Utf8ToWide(child->path) : child->name;
    }
    name->uType = STRRET_WSTR;
    // One extra character for the terminator, which the copy takes along. StrRetToBufW frees this
    // with delete[], so it must come from new[].
    name->pOleStr = new wchar_t[text.size() + 1];
    std::wmemcpy(name->pOleStr, text.c_str(), text.size() + 1);
    return S_OK;
  }

  HRESULT CompareIDs(LPARAM, PCUIDLIST_RELATIVE a, PCUIDLIST_RELATIVE b) override {
    if (!a || !b) return E_INVALIDARG;
    // Short cut for the common case of sorting a listing: both names are already wide, and both
    // items would have the same rank below.
    if (a->form == Form::ChildName && b->form == Form::ChildName && !a->name.empty() && !b->name.empty()) {
      int r = plat::LogicalCompare(a->name, b->name);
      // Names differing only in case compare as equal, yet are separate files on Linux. Comparing
      // the bytes gives them a fixed order: "A" comes before "a".
      if (r == 0) r = a->path.compare(b->path);
      // Going through uint16_t keeps the sign out of the upper half: -1 becomes 0x0000FFFF, still
      // a success code, and the caller gets -1 back by reading the low 16 bits as a short.
      return static_cast<HRESULT>(static_cast<std::uint16_t>(static_cast<short>(r < 0 ? -1 : r > 0 ? 1 : 0)));
    }
    // Home is 1 and Computer 2 from the enum, the volume "/" is 3, and everything else shares 4
    // and is ordered by name.
    auto rank = [](const ITEMIDLIST* p) {
      if (p->form == Form::ChildRoot) return static_cast<int>(p->root);
      return p->form == Form::ChildPath && p->path == "/" ? 3 : 4;
    };
    int r = rank(a) - rank(b);
    // Equal ranks mean that both are virtual roots or neither is, so checking `a` is enough; two
    // equal roots stay at 0.
    if (r == 0 && a->form != Form::ChildRoot) {
      // These strings live outside the lambda because it returns a reference, which may point into
      // them while the names are compared.
      std::wstring ta, tb;  // names a listing did not make
      auto nameOf = [](const ITEMIDLIST* p, std::wstring& made) -> const std::wstring& {
        if (!p->name.empty()) return p->name;
        made = plat::Utf8ToWide(p->form == Form::ChildPath ? LeafOf(p->path) : p->path);
        return made;
      };
      r = plat::LogicalCompare(nameOf(a, ta), nameOf(b, tb));
      if (r == 0) r = a->path < b->path ? -1 : a->path > b->path ? 1 : 0;
    }
    const short order = static_cast<short>(r < 0 ? -1 : r > 0 ? 1 : 0);
    return static_cast<HRESULT>(static_cast<std::uint16_t>(order));
  }

  // A ChildPath item is already absolute. Any other form is joined to this folder, which for the
  // desktop root is the XDG desktop folder.
  std::string ChildPath(const ITEMIDLIST& c) const {
    return c.form == Form::ChildPath ? c.path : JoinOs(FolderPathOf(self), c.path);
  }
};

HRESULT MakeFolder(const ITEMIDLIST& pidl, IShellFolder** out) {
  // The roots have an empty path and need no check on disk. A path must exist and be a folder, and
  // the two failures give different codes.
  if (!pidl.path.empty()) {
    struct stat st;
    if (!plat::shellfs::Stat(pidl.path, &st)) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    if (!S_ISDIR(st.st_mode)) return E_INVALIDARG;
  }
  auto* f = new Folder;
  // Copies the whole list, so the caller may free its own right after the call, as SHBindToObject
  // does.
  f->self = pidl;
  *out = f;
  return S_OK;
}

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
  const size_t n = std::wcslen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::towlower(text[i]) != std::towlower(prefix[i])) return false;
  return true;
}

// Trailing slashes are dropped so that "/home/u/" and "/home/u" give the same bytes, which
// ILIsEqual and ILIsParent compare exactly. The path must exist, since its type is read from stat;
// it is not checked to lie below `root`.
HRESULT ParsePath(const std::wstring& path, ShellRoot root, PIDLIST_ABSOLUTE* out) {
  std::string os = plat::WideToUtf8(path);
  while (os.size() > 1 && os.back() == '/') os.pop_back();
  struct stat st;
  if (!plat::shellfs::Stat(os, &st)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  *out = NewChild(Form::Absolute, root, S_ISDIR(st.st_mode) ? Type::Folder : Type::File, os);
  return S_OK;
}

}  // namespace

ITEMIDLIST* ILClone(const ITEMIDLIST* pidl) { return pidl ? new ITEMIDLIST(*pidl) : nullptr; }

PIDLIST_ABSOLUTE ILCombine(PCIDLIST_ABSOLUTE parent, PCUIDLIST_RELATIVE child) {
  if (!parent || !child || parent->form != Form::Absolute) return nullptr;
  switch (child->form) {
    // A virtual root replaces the parent altogether, so the parent's path and root play no part.
    case Form::ChildRoot: return NewChild(Form::Absolute, child->root, Type::Folder, {});
    // The path is taken whole from the child; only the root comes from the parent.
    case Form::ChildPath: return NewChild(Form::Absolute, parent->root, child->type, child->path);
    case Form::ChildName: {
      // Of the roots only the desktop has a folder that can hold a leaf. Below Home or Computer
      // the folder comes out empty and the result is null.
      const std::string desktop = parent->path.empty() ? FolderPathOf(*parent) : std::string();
      // Binding a reference avoids copying the parent's path; `desktop` must stay in scope for as
      // long as it is used.
      const std::string& folder = parent->path.empty() ? desktop : parent->path;
      if (folder.empty()) return nullptr;
      std::string path;
      path.reserve(folder.size() + 1 + child->path.size());
      path = folder;
      if (path.back() != '/') path.push_back('/');
      path += child->path;
      return NewChild(Form::Absolute, parent->root, child->type, std::move(path), child->hidden);
    }
    default: return nullptr;
  }
}

void ILFree(ITEMIDLIST* pidl) { delete pidl; }

// Shortens the list in place. A list that already is a root returns FALSE unchanged, so this never
// climbs from Home or Computer to the desktop.
BOOL ILRemoveLastID(ITEMIDLIST* pidl) {
  if (!pidl || pidl->form != Form::Absolute || pidl->path.empty()) return FALSE;
  std::string& p = pidl->path;
  // An item shown directly under its root (a volume, a user folder, a desktop entry) goes
  // up to that root.
  const std::vector<std::string> kids = pidl->root == ShellRoot::Home       ? UserFolders()
                                        : pidl->root == ShellRoot::Computer ? Volumes()
                                                                            : std::vector<std::string>{};
  const std::size_t slash = p.rfind('/');
  // "/home/u" gives "/home", and "/home" gives "/" and not an empty string, which would mean the
  // root.
  const std::string parent = slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : p.substr(0, slash);
  // Under Computer a volume "/mnt/usb" goes up to Computer itself and not to "/mnt", while
  // "/mnt/usb/a" goes up to "/mnt/usb".
  const bool underRoot = std::find(kids.begin(), kids.end(), p) != kids.end() ||
                         (pidl->root == ShellRoot::Desktop && parent == DesktopFolder()) || parent.empty() || p == "/";
  p = underRoot ? std::string() : parent;
  pidl->type = ITEMIDLIST::Type::Folder;
  // The cached name belonged to the item just removed.
  pidl->name.clear();
  return TRUE;
}

// Type, hidden flag and cached name are left out, so a parsed list can equal one built from a
// listing.
BOOL ILIsEqual(PCIDLIST_ABSOLUTE a, PCIDLIST_ABSOLUTE b) {
  if (!a || !b) return FALSE;
  return a->form == b->form && a->root == b->root && a->path == b->path ? TRUE : FALSE;
}

BOOL ILIsParent(PCIDLIST_ABSOLUTE parent, PCIDLIST_ABSOLUTE child, BOOL immediate) {
  if (!parent || !child || parent->form != Form::Absolute || child->form != Form::Absolute) return FALSE;
  if (parent->path.empty()) {
    if (parent->root == ShellRoot::Desktop) {
      // Home and Computer lie directly in the desktop; anything with a path below them is its
      // descendant, but not an immediate child.
      if (child->root != ShellRoot::Desktop) return !immediate || child->path.empty() ? TRUE : FALSE;
      if (child->path.empty()) return FALSE;
      if (!immediate) return TRUE;
      const std::string desk = DesktopFolder();
      const size_t slash = child->path.rfind('/');
      return slash != std::string::npos && child->path.substr(0, slash) == desk ? TRUE : FALSE;
    }
    if (child->root != parent->root || child->path.empty()) return FALSE;
    if (!immediate) return TRUE;
    // Direct children of a virtual root are decided by its current listing, since their paths
    // share no parent folder.
    const std::vector<std::string> kids = parent->root == ShellRoot::Home ? UserFolders() : Volumes();
    return std::find(kids.begin(), kids.end(), child->path) != kids.end() ? TRUE : FALSE;
  }
  // The same path reached through Home and through Computer counts as two separate branches.
  if (child->root != parent->root) return FALSE;
  const std::string& p = parent->path;
  const std::string& c = child->path;
  // The added slash keeps "/home/al" from being taken for a parent of "/home/alice". "/" already
  // ends in one.
  const std::string lead = p == "/" ? p : p + "/";
  if (c.size() <= lead.size() || c.compare(0, lead.size(), lead) != 0) return FALSE;
  // Looks for a further slash after the lead: below "/a", "/a/b" is immediate and "/a/b/c" is not.
  return !immediate || c.find('/', lead.size()) == std::string::npos ? TRUE : FALSE;
}

// Cuts a long name to fit: "Home" in a buffer of 4 becomes "Hom" and the terminator. The string is
// freed on success only; after E_INVALIDARG the caller still holds it.
HRESULT StrRetToBufW(STRRET* strret, PCUITEMID_CHILD, wchar_t* buffer, UINT chars) {
  if (!strret || !buffer || chars == 0) return E_INVALIDARG;
  const wchar_t* s = strret->pOleStr ? strret->pOleStr : L"";
  const size_t n = std::min<size_t>(std::wcslen(s), chars - 1);
  std::wmemcpy(buffer, s, n);
  buffer[n] = L'\0';
  delete[] strret->pOleStr;
  // Cleared so that a second call copies an empty string instead of freeing the same memory twice.
  strret->pOleStr = nullptr;
  return S_OK;
}

// Takes only buffers made with new wchar_t[], or null, for which delete[] does nothing.
void CoTaskMemFree(void* p) { delete[] static_cast<wchar_t*>(p); }

// There is no reference count: the first Release destroys the object, so each one has exactly one
// owner.
ULONG IEnumIDList::Release() {
  delete this;
  return 0;
}

ULONG IShellFolder::Release() {
  delete this;
  return 0;
}

HRESULT SHBindToObject(IShellFolder* parent, PCUIDLIST_RELATIVE pidl, void*, IShellFolder** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!pidl) return E_INVALIDARG;
  if (parent) {
    auto* f = static_cast<Folder*>(parent);
    // A temporary list that lives just until MakeFolder has copied it. Null means the child does
    // not fit this folder, for instance an absolute list.
    PIDLIST_ABSOLUTE full = ILCombine(&f->self, pidl);
    if (!full) return E_INVALIDARG;
    const HRESULT hr = MakeFolder(*full, out);
    ILFree(full);
    return hr;
  }
  if (pidl->form != Form::Absolute) return E_INVALIDARG;
  return MakeFolder(*pidl, out);
}

namespace plat {

HRESULT EnumFileSystemChildren(PCIDLIST_ABSOLUTE pidl, SHCONTF flags,
                               const std::function<bool(const ShellFolderEntry&)>& visit) {
  if (!pidl || pidl->form != Form::Absolute) return E_INVALIDARG;
  if (pidl->path.empty()) return S_FALSE;  // the desktop and the virtual roots
  // The checks of SHBindToObject, then those of EnumObjects, on the same path.
  struct stat st;
  if (!plat::shellfs::Stat(pidl->path, &st)) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  if (!S_ISDIR(st.st_mode)) return E_INVALIDARG;
  FolderReader reader;
  if (!reader.Open(pidl->path, kListingBatchBytes))
    return HRESULT_FROM_WIN32(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
  const std::vector<std::string> hiddenNames = plat::shellfs::HiddenNames(pidl->path);
  FolderReader::Entry e;
  ShellFolderEntry entry{};
  while (reader.Next(&e)) {
    if (!Listed(e, flags, hiddenNames, &entry.hidden)) continue;
    // Points into the reader's entry, so a visitor that wants to keep the name must copy it.
    entry.name = e.name;
    entry.folder = e.kind == FolderReader::Kind::Folder;
    // Stopping early is not an error; the result is still S_OK.
    if (!visit(entry)) break;
  }
  return S_OK;
}

}  // namespace plat

HRESULT SHParseDisplayName(const wchar_t* name, void*, PIDLIST_ABSOLUTE* out, SFGAOF, SFGAOF* attributes) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The attributes are not worked out; the caller always gets 0.
  if (attributes) *attributes = 0;
  if (!name || !*name) return E_INVALIDARG;
  std::wstring text = name;
  if (StartsWithNoCase(text, L"shell:")) {
    text.erase(0, 6);
    // "shell:{...}" gets the "::" it lacks, while "shell:::{...}" already has it once the prefix
    // is gone.
    if (!text.empty() && text[0] == L'{') text = L"::" + text;
  }
  for (ShellRoot root : {ShellRoot::Home, ShellRoot::Computer}) {
    const wchar_t* guid = RootParsingName(root);
    if (!StartsWithNoCase(text, guid)) continue;
    const std::wstring rest = text.substr(std::wcslen(guid));
    if (rest.empty()) {
      *out = NewChild(Form::Absolute, root, Type::Folder, {});
      return S_OK;
    }
    // Drops the backslash and keeps the slash: after Home's name, "\/home/u" is parsed as
    // "/home/u" with Home as its root.
    if (rest.size() > 2 && rest[0] == L'\\' && rest[1] == L'/') return ParsePath(rest.substr(1), root, out);
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  // If nothing followed "shell:", the text is empty here and text[0] reads as the terminator, so
  // the call ends in E_INVALIDARG.
  if (text[0] == L'/') return ParsePath(text, ShellRoot::Computer, out);
  return E_INVALIDARG;
}

HRESULT SHGetNameFromIDList(PCIDLIST_ABSOLUTE pidl, SIGDN kind, wchar_t** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!pidl || pidl->form != Form::Absolute) return E_INVALIDARG;
  std::wstring text;
  if (kind == SIGDN_NORMALDISPLAY) {
    text = plat::Utf8ToWide(pidl->path.empty() ? std::string(RootDisplayName(pidl->root)) : LeafOf(pidl->path));
  } else if (kind == SIGDN_DESKTOPABSOLUTEPARSING || kind == SIGDN_FILESYSPATH) {
    // The desktop answers both parsing kinds with its folder's path. Home and Computer have no
    // path, so they fail for SIGDN_FILESYSPATH and give their "::{...}" name otherwise.
    if (!pidl->path.empty()) text = plat::Utf8ToWide(pidl->path);
    else if (pidl->root == ShellRoot::Desktop) text = plat::Utf8ToWide(DesktopFolder());
    else if (kind == SIGDN_FILESYSPATH) return E_INVALIDARG;
    else text = RootParsingName(pidl->root);
  } else {
    return E_INVALIDARG;
  }
  *out = new wchar_t[text.size() + 1];
  std::wmemcpy(*out, text.c_str(), text.size() + 1);
  return S_OK;
}

BOOL SHGetPathFromIDListEx(PCIDLIST_ABSOLUTE pidl, wchar_t* buffer, DWORD chars, DWORD) {
  if (!pidl || !buffer || chars == 0 || pidl->form != Form::Absolute) return FALSE;
  // From here on, a FALSE return leaves an empty string in the buffer.
  buffer[0] = L'\0';
  const std::string os = FolderPathOf(*pidl);
  if (os.empty()) return FALSE;
  const std::wstring w = plat::Utf8ToWide(os);
  // A path is never cut short, as that would name another file: 259 characters fit a buffer of
  // 260, 260 do not.
  if (w.size() + 1 > chars) return FALSE;
  std::wmemcpy(buffer, w.c_str(), w.size() + 1);
  return TRUE;
}

HRESULT SHGetSpecialFolderLocation(HWND, int csidl, PIDLIST_ABSOLUTE* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (csidl != CSIDL_DESKTOP) return E_INVALIDARG;
  *out = NewChild(Form::Absolute, ShellRoot::Desktop, Type::Folder, {});
  return S_OK;
}

HRESULT SHGetDataFromIDListW(IShellFolder* folder, PCUITEMID_CHILD child, int format, void* out, int size) {
  if (!folder || !child || !out || format != SHGDFIL_FINDDATA || size < static_cast<int>(sizeof(WIN32_FIND_DATAW)))
    return E_INVALIDARG;
  if (child->form == Form::ChildRoot) return E_INVALIDARG;
  const std::string path = static_cast<Folder*>(folder)->ChildPath(*child);
  std::uint64_t bytes = 0;
  if (!plat::shellfs::SizeOf(path, &bytes)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  auto* d = static_cast<WIN32_FIND_DATAW*>(out);
  // Zeroing first leaves the times, the reserved fields and the alternate name at 0; only the
  // attributes, size and name are filled in.
  std::memset(d, 0, sizeof *d);
  d->dwFileAttributes = child->type == Type::Folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  if (child->hidden) d->dwFileAttributes |= FILE_ATTRIBUTE_HIDDEN;
  // The 64-bit size is split in two: 5368709120 bytes (5 GiB) give a high part of 1 and a low part
  // of 1073741824.
  d->nFileSizeHigh = static_cast<DWORD>(bytes >> 32);
  d->nFileSizeLow = static_cast<DWORD>(bytes & 0xFFFFFFFFu);
  const std::wstring leaf = plat::Utf8ToWide(LeafOf(path));
  // cFileName holds 260 characters, so a longer leaf is cut to 259 to leave room for the
  // terminator.
  const size_t n = std::min<size_t>(leaf.size(), 259);
  std::wmemcpy(d->cFileName, leaf.data(), n);
  d->cFileName[n] = L'\0';
  return S_OK;
}

// Read only: with `set` the call returns without storing anything. Only the fields named in the
// mask are written.
void SHGetSetSettings(SHELLSTATEW* state, DWORD mask, BOOL set) {
  if (!state || set) return;
  if (mask & SSF_SHOWALLOBJECTS) {
    DWORD value = 0, type = 0, bytes = sizeof value;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo", 0, KEY_READ, &key) == ERROR_SUCCESS) {
      // A missing value counts as 0, and so does one of another type, whose bytes may already have
      // landed in `value`.
      if (RegQueryValueExW(key, L"ShellShowHidden", nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes) !=
              ERROR_SUCCESS ||
          type != REG_DWORD)
        value = 0;
      RegCloseKey(key);
    }
    state->fShowAllObjects = value ? TRUE : FALSE;
  }
  if (mask & SSF_SHOWSUPERHIDDEN) state->fShowSuperHidden = FALSE;
}

BOOL SetThreadErrorMode(UINT mode, UINT* previous) {
  // Each thread has its own mode, starting at 0. The old mode is handed out before it is replaced,
  // so a caller can restore it later.
  thread_local UINT current = 0;
  if (previous) *previous = current;
  current = mode;
  return TRUE;
}
