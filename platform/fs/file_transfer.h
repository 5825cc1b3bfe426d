#pragma once
// The copy and move engine behind the shell file operations: files and folders into a
// destination folder, with a conflict question and progress reported to the caller.
//
// - A copied file is written into an unnamed file in the destination (O_TMPFILE; where the
//   file system has none, an O_CREAT|O_EXCL|O_NOFOLLOW temporary sibling noted for the
//   start-up sweep) (copy_file_range, read/write where the kernel cannot), gets the source's
//   mode, is made durable and only then takes its name: a target never holds a partial copy,
//   and a kill leaves no copy behind.
//   Files are made durable in batches (one syncfs for all files of one file system, up to a
//   quarter of the descriptor limit or 256 MiB at a time), and each destination folder is
//   synced once, before the call returns.
// - A source that is gone when its turn comes fails with its errno; no question is asked.
// - A move is renameat2(RENAME_NOREPLACE); across devices it is a copy as above, then the
//   source is removed.
// - A name already taken in the destination asks onConflict: replace it (renamed over it in
//   one step), keep both (the new file takes "name (2).ext", "name (3).ext", ...), skip it, or
//   cancel the rest. A file copied onto itself always keeps both; moved onto itself it is left.
// - Folders are copied entry by entry (links are recreated as links, other special files are
//   skipped); a folder whose name exists is merged into the existing one on replace.
// - onProgress may cancel between pieces of at most 8 MiB; the piece in flight is discarded.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {

enum class TransferAnswer { Replace, KeepBoth, Skip, Cancel };

struct TransferOptions {
  bool move = false;
  // Asked once per taken name (source path, the existing target path); null means skip.
  std::function<TransferAnswer(const std::wstring& source, const std::wstring& target)> onConflict;
  // Bytes done and in all, and the source being copied; false cancels.
  std::function<bool(std::uint64_t done, std::uint64_t total, const std::wstring& source)> onProgress;
};

struct TransferItem {
  std::wstring source;
  std::wstring target;  // where it went; empty when skipped or failed
  int error = 0;        // errno of a failure
  bool skipped = false;
};

struct TransferResult {
  int error = 0;         // the first item's errno that failed; 0 when none failed
  bool aborted = false;  // cancelled by the conflict question or the progress callback
  std::size_t done = 0, skipped = 0, failed = 0;
  std::vector<TransferItem> items;  // one per source, in order
};

TransferResult TransferFiles(const std::vector<std::wstring>& sources, const std::wstring& destinationFolder,
                             const TransferOptions& options);

// Grows the process's descriptor table, once, to the height a batch of copies may reach. The
// kernel grows it step by step as descriptors are taken, and in a process with threads each
// step waits for an RCU grace period (tens of milliseconds on a busy machine); grown in one
// step ahead of time, the first large copy waits for none. TransferFiles calls it too.
void ReserveTransferDescriptors();

// The first free "stem (n).ext" (n from 2) for `leaf` in `folder`.
std::wstring KeepBothName(const std::wstring& folder, const std::wstring& leaf);

}  // namespace plat
