#pragma once
// The editor's settings under HKCU\Software\Pellavo\Editor: the registry access, the list
// values several editor processes merge under one named mutex, and the record the host loads
// once and every window reads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/handle.h"
#include "platform/win/types.h"

namespace editorsettings {

inline constexpr const wchar_t* kEditorKey = L"Software\\Pellavo\\Editor";
inline constexpr const wchar_t* kListMutex = L"Local\\PellavoEditor.Settings";
inline constexpr const wchar_t* kDefaultTemplate = L"Pellavo_<YYYY>-<MM>-<DD>_<HH>-<NN>-<SS>";
constexpr DWORD kListWaitMs = 2000;
constexpr std::size_t kStyleRecords = 32;
constexpr std::size_t kPlaceRecords = 8;
constexpr std::size_t kEmojiRead = 64;
constexpr std::size_t kEmojiKept = 16;

// --- Registry access ---
// Creates or opens the Editor key for setting values; the caller closes it. Null on failure.
HKEY OpenKeyForWrite();
// True only for a REG_DWORD of exactly 4 bytes; out unchanged otherwise.
bool ReadDword(const wchar_t* name, DWORD& out);
// REG_SZ or REG_EXPAND_SZ (not expanded) of 2 to 65536 bytes, cut at its first NUL; true only
// when the text is not empty.
bool ReadString(const wchar_t* name, std::wstring& out);
// The same through an open key.
bool ReadStringFrom(HKEY key, const wchar_t* name, std::wstring& out);
// REG_SZ of the text with its terminator; failures are silent.
void WriteString(const wchar_t* name, const std::wstring& value);
// REG_DWORD; failures are silent.
void WriteDword(const wchar_t* name, DWORD value);

// <Pictures>/Pellavo, else $XDG_DATA_HOME/Pellavo/editor, else empty.
std::wstring DefaultSaveFolder();

// --- Lists: records "name|fields" separated by ";", names 1..31 characters, compared
// without regard to case ---
void SplitList(const std::wstring& value, std::vector<std::wstring>& out);
std::wstring JoinList(const std::vector<std::wstring>& records, std::size_t maxCount);
std::wstring RecordName(const std::wstring& record);
std::wstring FindRecord(const std::wstring& list, const std::wstring& name);
// The record first, then the list's records of other names in their order, cut to maxCount.
// False (list unchanged) for a record without a valid name or holding ";".
bool MergeRecord(std::wstring& list, const std::wstring& record, std::size_t maxCount);
bool SameRecords(const std::wstring& a, const std::wstring& b);
void SplitNonEmpty(const std::wstring& value, std::vector<std::wstring>& out);
bool SameName(const std::wstring& a, const std::wstring& b);

// The named mutex around every read-merge-write of the list values, waited for at most
// kListWaitMs; the merge goes on without it (logged) when it cannot be had. The process's one
// handle to it stays open.
class ListLock {
 public:
  ListLock();
  ~ListLock();
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;
  bool Owned() const { return owned_; }

 private:
  HANDLE mutex_ = nullptr;
  bool owned_ = false;
};

struct EditorPrefs {
  std::uint32_t imageFormat = 0;
  std::uint32_t imageQuality = 90;
  std::wstring saveFolder = DefaultSaveFolder();
  std::wstring fileNameTemplate = kDefaultTemplate;
  bool overwrite = false;
  std::int32_t newWidth = 1920;
  std::int32_t newHeight = 1080;
  std::int32_t newBackground = 0;
  std::uint32_t newCustomColor = 0xFFFFFF;
  std::wstring stylesCache;
  std::wstring windowPlaceCache;
  std::wstring lastTool;
  int generation = 0;
  std::uint32_t toolbarIconSize = 1;
  bool toolbarLabels = true;

  // Reads ImageFormat to EditorToolbarLabels by their rules; raises generation.
  void Load();
  // Merges the tool's style record into EditorStyles (the tool name must be the record's).
  void SaveStyleRecord(const std::wstring& toolName, const std::wstring& record);
  // Merges a window placement record into EditorWindowPlace.
  void SaveWindowPlace(const std::wstring& record);
};

void LoadEmojiRecent(std::vector<std::wstring>& out);
// The emoji first, then the stored entries that differ from it, at most kEmojiKept, written
// under the list lock; out (when given) receives the new list.
void PushEmojiRecent(const std::wstring& emoji, std::vector<std::wstring>* out);

}  // namespace editorsettings
