#pragma once
// The file modes of pellavo-meta: the viewer's own reads of a whole file, not of one block.
#include <cstddef>
#include <string>

namespace metadata {
struct ExifInfo;
struct MetaDump;
}  // namespace metadata

namespace metafile {

// The engine's summary read: the file rows, then the first `head` bytes through the
// container dispatch, with the path (unless `withPath` is false) for ISO-BMFF and WebP.
bool ReadSummary(const std::wstring& path, std::size_t head, bool withPath, metadata::ExifInfo& info);

// The metadata dialog's full read: the whole file (at most 64 MiB) with its path. False for
// an archive entry ("archive::inner"), which pellavo-meta-entry reads.
bool ReadFull(const std::wstring& path, bool withPath, metadata::MetaDump& dump);

// The date sort's read of one file; "date=YYYY-MM-DD HH:MM:SS", or "date=none".
std::string DateLine(const std::wstring& path);

}  // namespace metafile
