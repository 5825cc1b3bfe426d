// The list values: splitting, joining and merging records, and the lock around a merge.
#include <cwctype>

#include "editor/base/editor_log.h"
#include "editor/base/editor_settings.h"
#include "platform/ipc/named_mutex.h"
#include "platform/win/last_error.h"

namespace editorsettings {
namespace {

bool ValidName(const std::wstring& name) { return !name.empty() && name.size() <= 31; }

}  // namespace

bool SameName(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  }
  return true;
}

void SplitNonEmpty(const std::wstring& value, std::vector<std::wstring>& out) {
  out.clear();
  std::size_t start = 0;
  // Empty pieces are dropped, so "a;;b" gives a and b. The last piece sets start to size + 1,
  // which ends the loop.
  while (start <= value.size()) {
    std::size_t end = value.find(L';', start);
    if (end == std::wstring::npos) end = value.size();
    if (end > start) out.push_back(value.substr(start, end - start));
    start = end + 1;
  }
}

std::wstring RecordName(const std::wstring& record) {
  const std::size_t bar = record.find(L'|');
  return bar == std::wstring::npos ? std::wstring() : record.substr(0, bar);
}

// Drops pieces without a bar, as RecordName gives those an empty name, and names longer than 31
// characters.
void SplitList(const std::wstring& value, std::vector<std::wstring>& out) {
  std::vector<std::wstring> pieces;
  SplitNonEmpty(value, pieces);
  out.clear();
  for (std::wstring& piece : pieces) {
    if (ValidName(RecordName(piece))) out.push_back(std::move(piece));
  }
}

std::wstring JoinList(const std::vector<std::wstring>& records, std::size_t maxCount) {
  std::wstring out;
  for (std::size_t i = 0; i < records.size() && i < maxCount; ++i) {
    if (i) out += L';';
    out += records[i];
  }
  return out;
}

std::wstring FindRecord(const std::wstring& list, const std::wstring& name) {
  std::vector<std::wstring> records;
  SplitList(list, records);
  for (const std::wstring& r : records) {
    if (SameName(RecordName(r), name)) return r;
  }
  return std::wstring();
}

// Puts the new record first and removes older ones of the same name, so the cut at maxCount drops
// records from the end. With "Red|1;Blue|2", the record "blue|9" and a maxCount of 2, the list
// becomes "blue|9;Red|1". A record containing ";" is refused because it would split on the next
// read; the list is then unchanged. No lock is taken here.
bool MergeRecord(std::wstring& list, const std::wstring& record, std::size_t maxCount) {
  const std::wstring name = RecordName(record);
  if (!ValidName(name) || record.find(L';') != std::wstring::npos) return false;
  std::vector<std::wstring> old;
  SplitList(list, old);
  std::vector<std::wstring> merged{record};
  for (std::wstring& r : old) {
    if (!SameName(RecordName(r), name)) merged.push_back(std::move(r));
  }
  list = JoinList(merged, maxCount);
  return true;
}

// The order doesn't matter, but the whole record must match exactly: "A|1;B|2" equals "B|2;A|1",
// while "a|1" differs from "A|1" although their names match.
bool SameRecords(const std::wstring& a, const std::wstring& b) {
  std::vector<std::wstring> ra, rb;
  SplitList(a, ra);
  SplitList(b, rb);
  if (ra.size() != rb.size()) return false;
  for (const std::wstring& r : ra) {
    if (FindRecord(b, RecordName(r)) != r) return false;
  }
  return true;
}

namespace {

// The process keeps one handle to the named mutex from its first merge on: each merge then
// only waits for it.
HANDLE ListMutex() {
  // Created unowned, so only the wait in ListLock takes it. A failed creation is kept as well:
  // later locks then find null and go on without one.
  static HANDLE mutex = CreateMutexW(nullptr, FALSE, kListMutex);
  return mutex;
}

}  // namespace

ListLock::ListLock() {
  mutex_ = ListMutex();
  if (!mutex_) {
    editorlog::Log(L"[Settings] 목록 잠금 뮤텍스 생성 실패 err=%lu — 잠금 없이 기록", static_cast<unsigned long>(GetLastError()));
    return;
  }
  const DWORD wait = WaitForSingleObject(mutex_, kListWaitMs);
  // An abandoned mutex, whose holder ended without releasing it, still passes to this waiter, so
  // it must be released like any other.
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
    owned_ = true;
  } else {
    editorlog::Log(L"[Settings] 목록 잠금 대기 실패(%lu) — 잠금 없이 기록", static_cast<unsigned long>(wait));
  }
}

// Releases only what the wait obtained. The handle stays open, since later locks in the process
// share it.
ListLock::~ListLock() {
  if (mutex_ && owned_) ReleaseMutex(mutex_);
}

}  // namespace editorsettings
