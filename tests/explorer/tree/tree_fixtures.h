#pragma once
// Small archives for the folder-tree tests, written here: stored ZIPs of empty entries, cheap
// enough for ten thousand names.
#include <string>
#include <vector>

namespace treetest {

// A ZIP whose entries are the given '/'-separated names, each empty and stored.
void WriteStoredZip(const std::string& path, const std::vector<std::string>& names);
void WriteBytes(const std::string& path, const std::string& bytes);

}  // namespace treetest
