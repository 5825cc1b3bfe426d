#pragma once
// Renaming the batch queue's files in place: a new name from a template (sequence number, old
// stem, parent folder, modification date and time) or from replacing a text in the old stem,
// the extension kept. Every name is planned before anything moves; when any planned name meets
// another planned name or a file that exists, nothing moves and the clashes are logged.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace output::convertdialog {

struct RenameOptions {
  bool replaceMode = false;  // false: the template; true: search and replace
  std::wstring templateText = L"*";
  int startNumber = 1;
  std::wstring findText;
  std::wstring replaceText;
};

// The process-wide rename options, kept across dialog openings.
RenameOptions& BatchRenameOptions();

struct RenamePlanEntry {
  std::uint64_t queueIndex = 0;
  std::wstring sourcePath;
  std::wstring newPath;
  std::wstring newName;
  bool moved = false;  // set by the run when the file now has the new name
};

// The new file name (no folder) for the file at `path` given sequence number `number`.
std::wstring MakeNewName(const std::wstring& path, int number, const RenameOptions& options);
std::wstring MakeNewName(const std::wstring& path, int number);

// The sequence number of the k-th plain file: start + k, clamped to the signed 32-bit range.
int RenameNumber(int start, std::uint64_t k);

// The preview column: "-" for an archive entry, else the new name.
std::vector<std::wstring> RenamePreview(const std::vector<std::wstring>& queue, const RenameOptions& options);

struct RenameResult {
  std::vector<RenamePlanEntry> plan;
  std::vector<std::wstring> clashes;  // new names that met a planned name or an existing file
  std::uint64_t skipped = 0;          // archive entries
  std::uint64_t moved = 0;
  std::uint64_t failed = 0;
};

// Plans every new name of the queue; moves nothing.
RenameResult PlanRename(const std::vector<std::wstring>& queue, const RenameOptions& options);

// Plans, and when nothing clashes moves each planned file without ever replacing one; the
// queue's entries follow their files. Log lines go to `log` (the log pane's lines).
RenameResult RunRenameOnQueue(std::vector<std::wstring>& queue, const RenameOptions& options,
                              const std::function<void(const std::wstring&)>& log);

// Moves `from` to `to` in one step, failing (errno EEXIST) when something is at `to`.
bool MoveNoReplace(const std::wstring& from, const std::wstring& to);

}  // namespace output::convertdialog
