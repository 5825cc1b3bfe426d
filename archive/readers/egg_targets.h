#pragma once
// Where an EGG entry lands below a destination folder, and what the extraction paths share
// for writing it: the strip prefix, the conflict question, links in the way, file times.
#include <cstdint>
#include <string>

#include "archive/readers/archive_decoder.h"

namespace VrellZip {

class StagedFile;

// The entry path with a strip prefix removed (case-sensitive, only when shorter than the
// path), then one leading separator.
std::wstring EggStrippedPath(const std::wstring& path, const std::wstring& stripPrefix);
// '\' as '/' (the library's separators to the OS one).
std::wstring EggSlashes(std::wstring path);
// root + "/" + rel in OS separators.
std::wstring EggJoin(const std::wstring& root, const std::wstring& rel);

bool EggIsLink(const std::wstring& path);
// Something other than a folder exists at path.
bool EggIsNonFolder(const std::wstring& path);

// The conflict callback's answer for target (Overwrite when no callback is set or nothing
// but a folder is there); Rename fills renamedLeaf with the free name's leaf.
ConflictAction EggAskConflict(const ConflictCallback& callback, const std::wstring& target, std::wstring& renamedLeaf);

// Sets the last-write time from a FILETIME (0 leaves it; the access time stays). Linux
// keeps no settable creation time, so the creation time is not written.
void EggSetTimes(int fd, uint64_t creationTime, uint64_t modificationTime);
// The staged file's times set, then renamed into place; false when that fails.
bool EggCommit(StagedFile& file, const DecoderItem& item, const std::wstring& leaf);

}  // namespace VrellZip
