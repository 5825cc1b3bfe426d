#pragma once
// The registry tree as .reg text, the form of "Windows Registry Editor Version 5.00": a key's
// values and its subkeys written to a file, and such a file read back into the store.
//
// Results are errno codes, 0 for done: EFBIG (a file over 16 MiB), EINVAL (text that is not a
// well-formed .reg file), EACCES (a key outside the allowed root), ENOENT (a missing key),
// EIO (the store failed), or the error of the file read or write.
#include <string>
#include <string_view>

namespace plat {

constexpr size_t kRegFileMaxBytes = 16u << 20;
constexpr size_t kRegFileMaxLineChars = 1u << 20;
constexpr size_t kRegFileMaxValues = 100000;

// HKEY_CURRENT_USER\<keyPath> with everything below it as .reg text (version 5, CRLF line
// ends, no byte-order mark): each key in a block of its own, subkeys after their parent by name.
int RegExportText(std::wstring_view keyPath, std::u16string& out);
// Writes that text to `file` as UTF-16LE with its byte-order mark: into a temporary file beside
// the target, flushed, then renamed over it, so a failed write leaves the old file whole.
int ExportRegFile(std::wstring_view keyPath, const std::wstring& file);

// Checks the whole text first (UTF-16LE with its mark, or UTF-8 with or without one; version 5
// or REGEDIT4), then applies it in one store transaction, so it lands whole or not at all. Every
// key it names, [-key] deletions included, must be `allowedRoot` (under HKEY_CURRENT_USER) or
// below it; any other refuses the file.
int RegImportBytes(std::wstring_view allowedRoot, std::string_view bytes);
// The same for a file, read whole (at most kRegFileMaxBytes).
int ImportRegFile(std::wstring_view allowedRoot, const std::wstring& file);

}  // namespace plat
