/*
 * Reads, writes and deletes the program's values in the current user's part of the registry.
 * Strings and binaries are read through one size-limited query, and value writes end in one setter
 * that creates the key when needed and honours a process-wide suppression flag. Protected strings
 * are layered on the binary pair, so they share its limit. The resets work from lists of names and
 * prefixes, matched without regard to ASCII case, and leave unlisted values in place. Registry
 * handles are opened and closed within a single call, so the flag is the only state that changes
 * between calls.
 */
#include "core/base/regsettings.h"

#include <atomic>
#include <cstring>
#include <iterator>

#include "core/base/settings.h"
#include "platform/crypto/data_protect.h"
#include "platform/ipc/named_mutex.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace regsettings {

const wchar_t* const kProductKey = L"Software\\Pellavo";

namespace {

// The limit counts bytes, not characters: 65536 bytes hold 32768 UTF-16 units. A longer stored
// string counts as a failed read and is not cut short.
constexpr DWORD kMaxStringBytes = 65536;
constexpr DWORD kMaxBinaryBytes = 65536;
constexpr const wchar_t* kEditorMutexName = L"Local\\PellavoEditor.Settings";
constexpr DWORD kEditorMutexWaitMs = 2000;

// Nothing here sets the flag back to false, so suppression lasts until the process ends. It is
// atomic because any thread may write a value.
std::atomic<bool> g_suppressed{false};

// Names the reset-all removes beside the stored settings.
constexpr const wchar_t* kResetAllExtraNames[] = {
    L"AiApiKeyEnc",      L"AiModel",           L"AiTargetLang", L"appver",       L"ConvertDupMode",
    L"DiagLog",          L"KeyBindings",       L"Language",     L"LastAutoUpdateCheck",
    L"LastImageFilter",  L"NavShowEvery",      L"OptionsLastPageId",              L"PrintFit",
    L"PrintMarginB",     L"PrintMarginL",      L"PrintMarginR", L"PrintMarginT", L"PrintRotate",
    L"PrintScale",       L"ShellAutoRegVer",   L"StartUiMode",  L"UiMode",
};
// A prefix covers a whole family of names, whatever follows the underscore.
constexpr const wchar_t* kResetAllPrefixes[] = {L"filever_"};

constexpr const wchar_t* kEditorNames[] = {
    L"EditorLastTool",        L"EditorNewBackground", L"EditorNewCustomColor", L"EditorNewHeight",
    L"EditorNewWidth",        L"EditorOverwrite",     L"EditorStyles",         L"EditorToolbarIconSize",
    L"EditorToolbarLabels",   L"EditorWindowPlace",   L"EmojiCategory",        L"EmojiRecent",
    L"FileNameTemplate",      L"ImageFormat",         L"ImageQuality",         L"LogEnabled",
    L"SaveFolder",
};

constexpr const wchar_t* kExplorerNames[] = {
    L"ColorTheme",   L"ToolbarLabels", L"TreePane",         L"PreviewPane",      L"TreeInImage",
    L"ImageDblClick", L"StartMode",    L"StartFolder",      L"StartView",        L"ViewMode",
    L"GridCellSize", L"GridInfoLine",  L"TreeWidth",        L"PreviewHeight",    L"ModeGuideDone",
    L"SortType",     L"SortRev",       L"RememberSort",     L"ViewerDirectFull", L"ViewerOpenFullscreen",
    L"SemFirstRun",  L"SemanticPack",  L"SemanticThreshold",
};
constexpr const wchar_t* kExplorerPrefixes[] = {L"SemRoot"};
// Kept apart from kExplorerNames so that a reset can leave the window where it is.
constexpr const wchar_t* kExplorerPlacementNames[] = {L"WindowX", L"WindowY", L"WindowW", L"WindowH",
                                                      L"WindowMaximized"};
// The next two lists name values of the main product key, not of the Explorer subkey, although the
// explorer reset clears them.
constexpr const wchar_t* kStartUiModeName[] = {L"StartUiMode"};
constexpr const wchar_t* kPrintNames[] = {L"PrintRotate",  L"PrintFit",     L"PrintScale",  L"PrintMarginL",
                                          L"PrintMarginT", L"PrintMarginR", L"PrintMarginB"};

// Folds A to Z only, so the result does not depend on the locale; other letters must match
// exactly.
wchar_t FoldChar(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  }
  return true;
}

// The length test comes first because EqualsNoCase needs equal lengths. A name equal to the prefix
// matches too: "SemRoot" and "semroot2" both match "SemRoot".
bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Null entries are skipped, and an array may itself be null when its count is 0.
bool Matches(std::wstring_view name, const wchar_t* const* names, size_t nameCount,
             const wchar_t* const* prefixes, size_t prefixCount) {
  for (size_t i = 0; i < nameCount; ++i) {
    if (names[i] && EqualsNoCase(name, names[i])) return true;
  }
  for (size_t i = 0; i < prefixCount; ++i) {
    if (prefixes[i] && StartsWithNoCase(name, prefixes[i])) return true;
  }
  return false;
}

// Collects the matching value names first and deletes them afterwards, so deleting does
// not shift the enumeration under its feet. True when every delete succeeded.
bool DeleteMatchingIn(HKEY key, const wchar_t* const* names, size_t nameCount, const wchar_t* const* prefixes,
                      size_t prefixCount) {
  std::vector<std::wstring> doomed;
  // Room for the longest name a value can have, so no value is passed over unseen.
  std::vector<wchar_t> name(16384);
  for (DWORD index = 0;; ++index) {
    // The call takes the buffer's capacity here and returns the name's length without the
    // terminator, so it has to be set again on every pass. Otherwise a short name would shrink the
    // room for the next one.
    DWORD chars = static_cast<DWORD>(name.size());
    // The normal end of the list and a real error both stop the loop; what was collected so far is
    // still deleted.
    if (RegEnumValueW(key, index, name.data(), &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    std::wstring_view n(name.data(), chars);
    if (Matches(n, names, nameCount, prefixes, prefixCount)) doomed.emplace_back(n);
  }
  bool ok = true;
  // One failed delete is remembered but does not keep the remaining names from being tried.
  for (const auto& name : doomed) {
    if (RegDeleteValueW(key, name.c_str()) != ERROR_SUCCESS) ok = false;
  }
  return ok;
}

bool QueryCounts(HKEY key, DWORD& subKeys, DWORD& values) {
  return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                          nullptr, nullptr) == ERROR_SUCCESS;
}

// With a null product key and the leaf "Editor" the result is "Software\Pellavo\Editor".
std::wstring Join(const wchar_t* productKey, const wchar_t* leaf) {
  return std::wstring(productKey ? productKey : kProductKey) + L"\\" + leaf;
}

// One value of the main key: its type and bytes, when it is at most `maxBytes` long.
bool QueryMainValue(const wchar_t* name, DWORD maxBytes, DWORD& type, std::vector<BYTE>& data) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  // The first query passes no buffer and only learns the size, so an oversized value is refused
  // before memory is allocated for it.
  bool ok = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size <= maxBytes;
  if (ok) {
    data.assign(size, 0);
    // The value can change between the two queries. If it grew, the second one fails; if it
    // shrank, got holds the new size and the buffer is cut to it. An empty value passes null
    // pointers and leaves got at 0.
    DWORD got = size;
    ok = RegQueryValueExW(key, name, nullptr, &type, size ? data.data() : nullptr, size ? &got : nullptr) ==
         ERROR_SUCCESS;
    if (ok) data.resize(got);
  }
  RegCloseKey(key);
  return ok;
}

bool SetMainValue(const wchar_t* name, DWORD type, const void* data, size_t size) {
  // Suppressed writes report success, so callers carry on as if the value had been stored.
  if (WritesSuppressed()) return true;
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kProductKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                      &disposition) != ERROR_SUCCESS) {
    return false;
  }
  const LSTATUS st = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size));
  RegCloseKey(key);
  return st == ERROR_SUCCESS;
}

// Gathers the names for the reset-all from the settings table, so a newly stored setting is
// covered without touching the lists here. The pointers refer to string literals and need no
// freeing.
std::vector<const wchar_t*> ResetAllNames() {
  std::vector<const wchar_t*> names;
  const size_t stored = vrellcore::StoredSettingCount();
  for (size_t i = 0; i < stored; ++i) names.push_back(vrellcore::StoredSettingName(i));
  names.insert(names.end(), std::begin(kResetAllExtraNames), std::end(kResetAllExtraNames));
  return names;
}

}  // namespace

bool ReadDword(const wchar_t* name, DWORD& out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  BYTE buf[4] = {};
  // Holds the buffer size on entry and the stored size on return. A value longer than four bytes
  // makes the query fail instead of overrunning the buffer.
  DWORD size = sizeof buf;
  DWORD type = REG_NONE;
  const LSTATUS st = RegQueryValueExW(key, name, nullptr, &type, buf, &size);
  RegCloseKey(key);
  // A REG_DWORD shorter than four bytes would leave bytes unset: not a usable value.
  if (st != ERROR_SUCCESS || type != REG_DWORD || size != sizeof buf) return false;
  // Reached only after the checks, so a failed read leaves the caller's default in out.
  std::memcpy(&out, buf, sizeof out);
  return true;
}

bool WriteDword(const wchar_t* name, DWORD value) { return SetMainValue(name, REG_DWORD, &value, sizeof value); }

bool ReadString(const wchar_t* name, std::wstring& out) {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  if (!QueryMainValue(name, kMaxStringBytes, type, data)) return false;
  // Only plain REG_SZ is accepted, not REG_EXPAND_SZ. A value with no bytes at all counts as
  // absent.
  if (type != REG_SZ || data.empty()) return false;
  // An odd last byte is the low half of one more character, as a zeroed buffer reads it.
  if (data.size() % 2 != 0) data.push_back(0);
  out = plat::RegBytesToString(data.data(), data.size());
  return true;
}

bool WriteString(const wchar_t* name, const std::wstring& value) {
  const std::vector<BYTE> bytes = plat::RegStringBytes(value);
  return SetMainValue(name, REG_SZ, bytes.data(), bytes.size());
}

bool ReadBinary(const wchar_t* name, std::vector<std::uint8_t>& out) {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  // An empty REG_BINARY value is a success and gives an empty vector, unlike ReadString, which
  // refuses empty data.
  if (!QueryMainValue(name, kMaxBinaryBytes, type, data) || type != REG_BINARY) return false;
  out = std::move(data);
  return true;
}

bool WriteBinary(const wchar_t* name, const void* data, size_t size) {
  // The same limit as in ReadBinary, so nothing is stored that could not be read back. The test
  // precedes the suppression check, so an oversized value fails even while writes are suppressed.
  if (size > kMaxBinaryBytes) return false;
  return SetMainValue(name, REG_BINARY, data, size);
}

bool ReadProtectedString(const wchar_t* name, std::wstring& out, bool acceptClearText) {
  std::vector<std::uint8_t> blob;
  if (ReadBinary(name, blob)) {
    std::vector<std::uint8_t> plain;
    // Once a binary value exists it decides the result: if it cannot be unprotected, or has an odd
    // byte count, the clear-text path below is not tried.
    if (!plat::UnprotectData(blob.data(), blob.size(), plain) || plain.size() % 2 != 0) return false;
    std::u16string units(plain.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
      // Units are stored low byte first: the bytes 0x41 0x00 give 0x0041. WriteProtectedString
      // splits them in the same order, and the two must stay in step.
      units[i] = static_cast<char16_t>(plain[2 * i] | (plain[2 * i + 1] << 8));
    }
    out = plat::Utf16ToWide(units);
    // Clears the decrypted bytes before the buffer goes back to the heap.
    std::fill(plain.begin(), plain.end(), 0);
    return true;
  }
  return acceptClearText && ReadString(name, out);
}

bool WriteProtectedString(const wchar_t* name, const std::wstring& value) {
  // Tested here as well as in SetMainValue, so that no protection work is done for a write that
  // would be dropped.
  if (WritesSuppressed()) return true;
  const std::u16string units = plat::WideToUtf16(value);
  std::vector<std::uint8_t> plain;
  // Reserving the full size keeps push_back from reallocating, which would leave partial copies of
  // the secret in freed memory that the fill below does not reach.
  plain.reserve(units.size() * 2);
  for (char16_t c : units) {
    plain.push_back(static_cast<std::uint8_t>(c & 0xFF));
    plain.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  std::vector<std::uint8_t> blob;
  const bool protectedOk = plat::ProtectData(plain.data(), plain.size(), blob);
  std::fill(plain.begin(), plain.end(), 0);
  // Never falls back to storing the secret in clear.
  if (!protectedOk) return false;
  return WriteBinary(name, blob.data(), blob.size());
}

void SuppressWrites() { g_suppressed.store(true); }
bool WritesSuppressed() { return g_suppressed.load(); }

// Release has to precede the close, and only a thread that got the mutex may release it, hence the
// owned flag.
ScopedMutex::~ScopedMutex() {
  if (!handle) return;
  if (owned) ReleaseMutex(handle);
  CloseHandle(handle);
}

bool DeleteMatchingValues(const wchar_t* subKey, const wchar_t* const* names, size_t nameCount,
                          const wchar_t* const* prefixes, size_t prefixCount, bool* remains) {
  // Starts from the cautious answer: the key is reported as still holding something unless it is
  // shown to be missing or empty.
  if (remains) *remains = true;
  HKEY key = nullptr;
  const LSTATUS st = RegOpenKeyExW(HKEY_CURRENT_USER, subKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
  // A missing key means there is nothing to delete, which is success.
  if (st == ERROR_FILE_NOT_FOUND) {
    if (remains) *remains = false;
    return true;
  }
  if (st != ERROR_SUCCESS) return false;
  const bool ok = DeleteMatchingIn(key, names, nameCount, prefixes, prefixCount);
  DWORD subKeys = 0, values = 0;
  // Counted after the deletes. If the count fails, remains keeps its initial true.
  if (remains && QueryCounts(key, subKeys, values)) *remains = subKeys != 0 || values != 0;
  RegCloseKey(key);
  return ok;
}

bool ResetEditorSettings(const wchar_t* productKey) {
  const std::wstring editorKey = Join(productKey, L"Editor");
  // The editor merges its list values under this mutex; a reset waits for it briefly but
  // goes on without it rather than leave the user's reset undone.
  ScopedMutex lock;
  // FALSE asks for no initial ownership, so the mutex is held only through the wait below, whether
  // it was created here or already existed.
  lock.handle = CreateMutexW(nullptr, FALSE, kEditorMutexName);
  if (lock.handle) {
    const DWORD w = WaitForSingleObject(lock.handle, kEditorMutexWaitMs);
    // An abandoned mutex, whose last owner ended without releasing it, also passes to this thread
    // and must be released. After a timeout owned stays false and the destructor only closes the
    // handle.
    lock.owned = w == WAIT_OBJECT_0 || w == WAIT_ABANDONED;
  }
  HKEY key = nullptr;
  const LSTATUS st = RegOpenKeyExW(HKEY_CURRENT_USER, editorKey.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
  if (st == ERROR_FILE_NOT_FOUND) {
    RegDeleteKeyW(HKEY_CURRENT_USER, editorKey.c_str());
    return true;
  }
  if (st != ERROR_SUCCESS) return false;
  const bool ok = DeleteMatchingIn(key, kEditorNames, std::size(kEditorNames), nullptr, 0);
  // Starting at 1 makes the key look occupied until a successful query says otherwise.
  DWORD subKeys = 1, values = 1;
  const bool counted = QueryCounts(key, subKeys, values);
  RegCloseKey(key);
  // The key goes only when it is empty: RegDeleteKeyW refuses a key with subkeys but would take
  // remaining values along with it.
  if (ok && counted && subKeys == 0 && values == 0) RegDeleteKeyW(HKEY_CURRENT_USER, editorKey.c_str());
  return ok;
}

bool ResetExplorerSettings(const wchar_t* productKey, bool keepWindowPlacement) {
  const wchar_t* product = productKey ? productKey : kProductKey;
  const std::wstring explorerKey = Join(product, L"Explorer");
  // Stays false when the key exists but cannot be opened; the later steps still run and the
  // failure is reported at the end.
  bool ok = false;
  HKEY key = nullptr;
  const LSTATUS st = RegOpenKeyExW(HKEY_CURRENT_USER, explorerKey.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
  if (st == ERROR_FILE_NOT_FOUND) {
    ok = true;
  } else if (st == ERROR_SUCCESS) {
    ok = DeleteMatchingIn(key, kExplorerNames, std::size(kExplorerNames), kExplorerPrefixes,
                          std::size(kExplorerPrefixes));
    RegCloseKey(key);
  }
  if (!keepWindowPlacement) {
    // The call stands left of && so that it runs even when an earlier step failed.
    ok = DeleteMatchingValues(explorerKey.c_str(), kExplorerPlacementNames, std::size(kExplorerPlacementNames),
                              nullptr, 0, nullptr) &&
         ok;
  }
  // Both results go into variables first, because joining the calls with && would skip the second
  // after a failure of the first.
  const bool a = DeleteMatchingValues(product, kStartUiModeName, 1, nullptr, 0, nullptr);
  const bool b = DeleteMatchingValues(product, kPrintNames, std::size(kPrintNames), nullptr, 0, nullptr);
  return b && a && ok;
}

bool ResetAllSettings() {
  HKEY key = nullptr;
  const LSTATUS st = RegOpenKeyExW(HKEY_CURRENT_USER, kProductKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
  // The two subkeys are reset even if the main key does not open. A missing main key still counts
  // as success; any other error makes the whole reset report failure.
  if (st != ERROR_SUCCESS) {
    const bool editor = ResetEditorSettings(kProductKey);
    const bool explorer = ResetExplorerSettings(kProductKey, false);
    return st == ERROR_FILE_NOT_FOUND && editor && explorer;
  }
  const std::vector<const wchar_t*> names = ResetAllNames();
  const bool d = DeleteMatchingIn(key, names.data(), names.size(), kResetAllPrefixes, std::size(kResetAllPrefixes));
  RegCloseKey(key);
  const bool editor = ResetEditorSettings(kProductKey);
  // StartUiMode and the print values were already deleted with the main names. The explorer reset
  // finds no match for them, which is not an error.
  const bool explorer = ResetExplorerSettings(kProductKey, false);
  return d && editor && explorer;
}

}  // namespace regsettings
