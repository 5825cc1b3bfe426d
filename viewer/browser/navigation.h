#pragma once
// Locations of the browser: a folder ("/a/b"), an archive's root ("/a/c.zip") or a folder
// inside it ("/a/c.zip::vol1\x", the inner '\' kept).
#include <string>

namespace browser {

// The location Up leads to: the archive folder's parent, the archive's root, or the folder
// above ("/" above "/x"); empty at "/" and when the folder above is gone. On a slow mount the
// folder above is taken as it is written.
std::wstring ParentLocation(const std::wstring& location);
// The folder of an entry inside the archive (`archivePath` "::" "dir\sub\name"); empty for
// an entry at the root or not of that archive. No file is looked at.
std::wstring ArchiveFolderOfEntry(const std::wstring& entry, const std::wstring& archivePath);

}  // namespace browser
