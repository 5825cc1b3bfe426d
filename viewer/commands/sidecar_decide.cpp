// Which ".xmp" sidecars leave with the images being deleted: a sidecar goes only when every file
// that shares its stem goes too. Names are compared exactly (a.jpg and A.jpg are two files).
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/delete_commands.h"
#include "viewer/commands/path_utils.h"
#include "viewer/metadata/rating.h"

namespace commands {
namespace {

struct Candidate {
  std::wstring path;
  std::wstring stem;
  std::wstring owner;
  std::size_t leaving = 0;
  bool scanFailed = false;
  unsigned long scanError = 0;
};

struct FolderSlot {
  std::wstring folder;  // with its trailing separator
  std::vector<std::size_t> candidates;
  std::map<std::wstring, std::size_t> byStem;
  std::set<std::wstring> leavingNames;
};

std::wstring FolderOf(const std::wstring& path) {
  const std::size_t sep = path.find_last_of(L"\\/");
  return sep == std::wstring::npos ? std::wstring() : path.substr(0, sep + 1);
}

void SplitName(const std::wstring& name, std::wstring* stem, std::wstring* ext) {
  const std::size_t dot = name.find_last_of(L'.');
  if (dot == std::wstring::npos) {
    *stem = name;
    ext->clear();
  } else {
    *stem = name.substr(0, dot);
    *ext = name.substr(dot + 1);
  }
}

// Lists the names of `folder` that begin with `prefix`; false with errno when it cannot.
bool ListFolder(const std::wstring& folder, const std::wstring& prefix, std::vector<std::wstring>& names, int* error) {
  DIR* d = opendir(plat::PathToOs(folder.empty() ? L"." : folder).c_str());
  if (!d) {
    *error = errno;
    return false;
  }
  const std::string bytePrefix = plat::PathToOs(prefix);
  errno = 0;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (name.compare(0, bytePrefix.size(), bytePrefix) == 0) names.push_back(plat::PathFromOs(name));
    errno = 0;
  }
  const int endErr = errno;
  closedir(d);
  if (endErr != 0) {
    *error = endErr;
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::wstring> DecideSidecars(const std::vector<std::wstring>& images, const char* who) {
  const double start = perf::NowMs();
  std::vector<Candidate> candidates;
  std::vector<FolderSlot> slots;
  std::map<std::wstring, std::size_t> slotByFolder;
  std::set<std::wstring> seen;
  int logs[5] = {0, 0, 0, 0, 0};  // dir, owner, scan-failed, go, leaving-unseen
  auto capped = [&](int kind) { return logs[kind]++ < 16; };
  int dirslot = 0;
  for (const auto& image : images) {
    if (image.empty() || IsArchiveEntryPath(image) || IsArchiveFilePath(image)) continue;
    const std::wstring s = rating::SidecarPath(image);
    if (rating::IsSidecarPath(image) || !seen.insert(s).second) continue;
    struct stat st {};
    if (stat(plat::PathToOs(s).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      ++dirslot;
      if (capped(0)) perf::Log("file", "sidecar keep dir %ls", s.c_str());
      continue;
    }
    const std::wstring name = FileNameOf(s);
    if (name.size() < 4) continue;
    Candidate c;
    c.path = s;
    c.stem = name.substr(0, name.size() - 4);
    const std::wstring folder = FolderOf(s);
    auto it = slotByFolder.find(folder);
    if (it == slotByFolder.end()) {
      it = slotByFolder.emplace(folder, slots.size()).first;
      slots.push_back(FolderSlot{folder, {}, {}, {}});
    }
    FolderSlot& slot = slots[it->second];
    slot.byStem.emplace(c.stem, candidates.size());
    slot.candidates.push_back(candidates.size());
    candidates.push_back(std::move(c));
  }
  if (!candidates.empty()) {
    for (const auto& image : images) {
      if (image.empty() || IsArchiveEntryPath(image)) continue;
      const auto it = slotByFolder.find(FolderOf(image));
      if (it != slotByFolder.end()) slots[it->second].leavingNames.insert(FileNameOf(image));
    }
  }
  int scans = 0;
  auto take = [&](FolderSlot& slot, Candidate& c, const std::wstring& name) {
    if (slot.leavingNames.count(name))
      ++c.leaving;
    else if (c.owner.empty())
      c.owner = name;
  };
  auto markFailed = [&](Candidate& c, int err) {
    if (!c.owner.empty() || c.scanFailed) return;
    c.scanFailed = true;
    c.scanError = static_cast<unsigned long>(err);
  };
  for (FolderSlot& slot : slots) {
    bool whole = slot.candidates.size() > 8;
    for (std::size_t ci : slot.candidates) {
      const std::wstring& stem = candidates[ci].stem;
      if (stem.empty() || stem.back() == L'.' || stem.back() == L' ') whole = true;
    }
    auto consider = [&](const std::wstring& name, Candidate* only) {
      std::wstring stem, ext;
      SplitName(name, &stem, &ext);
      if (rating::IsSidecarPath(name)) return;
      if (only) {
        if (stem == only->stem) take(slot, *only, name);
        return;
      }
      const auto it = slot.byStem.find(stem);
      if (it != slot.byStem.end()) take(slot, candidates[it->second], name);
    };
    if (whole) {
      std::vector<std::wstring> names;
      int err = 0;
      ++scans;
      const bool ok = ListFolder(slot.folder, L"", names, &err);
      for (const auto& n : names) consider(n, nullptr);
      if (!ok)
        for (std::size_t ci : slot.candidates) markFailed(candidates[ci], err);
    } else {
      for (std::size_t ci : slot.candidates) {
        std::vector<std::wstring> names;
        int err = 0;
        ++scans;
        const bool ok = ListFolder(slot.folder, candidates[ci].stem, names, &err);
        for (const auto& n : names) consider(n, &candidates[ci]);
        if (!ok) markFailed(candidates[ci], err);
      }
    }
  }
  std::vector<std::wstring> go;
  int sent = 0, kept = 0, keptScan = 0;
  for (const Candidate& c : candidates) {
    if (!c.owner.empty()) {
      ++kept;
      if (capped(1)) perf::Log("file", "sidecar keep owner=%ls %ls", c.owner.c_str(), c.path.c_str());
    } else if (c.scanFailed) {
      ++keptScan;
      if (capped(2)) perf::Log("file", "sidecar keep scan-failed err=%lu %ls", c.scanError, c.path.c_str());
    } else if (c.leaving > 0) {
      ++sent;
      if (capped(3)) perf::Log("file", "sidecar go leaving=%zu %ls", c.leaving, c.path.c_str());
      go.push_back(c.path);
    } else {
      ++kept;
      if (capped(4)) perf::Log("file", "sidecar keep leaving-unseen %ls", c.path.c_str());
    }
  }
  if (!candidates.empty() || dirslot > 0)
    perf::Log("file",
              "sidecar decide who=%s images=%zu n=%zu go=%d keep=%d scanfail=%d dirslot=%d dirs=%zu scans=%d ms=%.1f",
              who ? who : "", images.size(), candidates.size(), sent, kept, keptScan, dirslot, slots.size(), scans,
              perf::NowMs() - start);
  return go;
}

}  // namespace commands
