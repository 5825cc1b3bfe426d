// Loading the editor's settings record and merging the list values.
#include "editor/base/editor_settings.h"
#include "platform/registry/registry.h"

namespace editorsettings {
namespace {

std::wstring Trimmed(const std::wstring& text) {
  const std::size_t first = text.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos) return std::wstring();
  return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

// Expects lo not above hi.
std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

std::wstring Normalised(const std::wstring& value, std::size_t limit) {
  std::vector<std::wstring> records;
  SplitList(value, records);
  return JoinList(records, limit);
}

// The stored list normalised to its limit.
std::wstring StoredList(const wchar_t* name, std::size_t limit) {
  std::wstring value;
  return ReadString(name, value) ? Normalised(value, limit) : std::wstring();
}

// Read, merge and write one list value under the list lock; the merged list, or nothing when
// the record was refused.
bool MergeStored(const wchar_t* name, const std::wstring& record, std::size_t limit, std::wstring& merged) {
  std::wstring probe;
  // Merging into an empty list tests only the record itself, so a refused one neither waits for
  // the lock nor creates the key.
  if (!MergeRecord(probe, record, limit)) return false;  // refused before anything is read
  // Taken before the read and held until return. Otherwise two editors could read the same old
  // list, and the later write would drop the other's record.
  ListLock lock;
  HKEY key = OpenKeyForWrite();
  std::wstring value, list;
  if (key && ReadStringFrom(key, name, value)) list = Normalised(value, limit);
  MergeRecord(list, record, limit);
  // Without a key nothing is stored, yet the call still succeeds with a list built from the record
  // alone.
  if (key) {
    plat::RegSetString(key, name, list, REG_SZ);
    RegCloseKey(key);
  }
  merged = std::move(list);
  return true;
}

}  // namespace

// Missing or unreadable values leave most fields as they are, so a first load keeps the defaults.
// The two list caches are the exception: they become empty when nothing is stored.
void EditorPrefs::Load() {
  DWORD v = 0;
  if (ReadDword(L"ImageFormat", v) && v < 4) imageFormat = v;
  if (ReadDword(L"ImageQuality", v)) {
    // Read as signed, so 0xFFFFFFFF becomes -1 and ends as 1; 0 also gives 1, and 250 gives 100.
    const std::int32_t q = static_cast<std::int32_t>(v);
    imageQuality = static_cast<std::uint32_t>(q <= 0 ? 1 : q > 100 ? 100 : q);
  }
  std::wstring text;
  if (ReadString(L"SaveFolder", text)) {
    const std::wstring t = Trimmed(text);
    // A value of blanks alone selects the default, unlike a missing one, which keeps the current
    // folder.
    saveFolder = t.empty() ? DefaultSaveFolder() : t;
  }
  if (ReadString(L"FileNameTemplate", text)) {
    const std::wstring t = Trimmed(text);
    fileNameTemplate = t.empty() ? std::wstring(kDefaultTemplate) : t;
  }
  if (ReadDword(L"EditorOverwrite", v)) overwrite = v != 0;
  if (ReadDword(L"EditorNewWidth", v)) newWidth = Clamp(static_cast<std::int32_t>(v), 1, 16383);
  if (ReadDword(L"EditorNewHeight", v)) newHeight = Clamp(static_cast<std::int32_t>(v), 1, 16383);
  if (ReadDword(L"EditorNewBackground", v) && v < 4) newBackground = static_cast<std::int32_t>(v);
  if (ReadDword(L"EditorNewCustomColor", v)) newCustomColor = v;
  stylesCache = StoredList(L"EditorStyles", kStyleRecords);
  windowPlaceCache = StoredList(L"EditorWindowPlace", kPlaceRecords);
  // Keeps to the limits of a record name: at most 31 characters and neither of the list
  // separators.
  if (ReadString(L"EditorLastTool", text) && text.size() < 32 && text.find_first_of(L";|") == std::wstring::npos)
    lastTool = text;
  // Out of range selects 1 here, whereas an invalid image format above keeps the current value.
  if (ReadDword(L"EditorToolbarIconSize", v)) toolbarIconSize = v <= 2 ? v : 1;
  if (ReadDword(L"EditorToolbarLabels", v)) toolbarLabels = v != 0;
  ++generation;
}

void EditorPrefs::SaveStyleRecord(const std::wstring& toolName, const std::wstring& record) {
  if (toolName.empty() || !SameName(toolName, RecordName(record))) return;
  std::wstring merged;
  if (!MergeStored(L"EditorStyles", record, kStyleRecords, merged)) return;
  // Compared before the move below empties merged. Saving an identical record leaves generation
  // alone.
  if (!SameRecords(merged, stylesCache)) ++generation;
  stylesCache = std::move(merged);
}

void EditorPrefs::SaveWindowPlace(const std::wstring& record) {
  std::wstring merged;
  // A refused record keeps the old cache, and generation is not raised for placements.
  if (MergeStored(L"EditorWindowPlace", record, kPlaceRecords, merged)) windowPlaceCache = std::move(merged);
}

void LoadEmojiRecent(std::vector<std::wstring>& out) {
  out.clear();
  std::wstring value;
  if (!ReadString(L"EmojiRecent", value)) return;
  std::vector<std::wstring> pieces;
  SplitNonEmpty(value, pieces);
  if (pieces.size() > kEmojiRead) pieces.resize(kEmojiRead);
  out = std::move(pieces);
}

void PushEmojiRecent(const std::wstring& emoji, std::vector<std::wstring>* out) {
  if (out) out->clear();
  // A ";" inside the entry would split it in two at the next read. On this return the caller's
  // list is already empty.
  if (emoji.empty() || emoji.find(L';') != std::wstring::npos) return;
  // Must cover both the load and the write, or an entry pushed by another process in between would
  // be lost.
  ListLock lock;
  std::vector<std::wstring> stored;
  LoadEmojiRecent(stored);
  std::vector<std::wstring> list{emoji};
  for (std::wstring& e : stored) {
    if (list.size() >= kEmojiKept) break;
    // Skipping the equal entry moves it to the front instead of doubling it: pushing b onto
    // "a;b;c" gives "b;a;c".
    if (e != emoji) list.push_back(std::move(e));
  }
  std::wstring joined;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) joined += L';';
    joined += list[i];
  }
  WriteString(L"EmojiRecent", joined);
  if (out) *out = std::move(list);
}

}  // namespace editorsettings
