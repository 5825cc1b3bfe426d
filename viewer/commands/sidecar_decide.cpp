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

// The decision over one delete's images: the sidecars found beside them, grouped by folder,
// what the folders' listings show of each sidecar's stem, and the capped log lines.
class SidecarDecision {
 public:
  // The existing sidecar files of the images, once each, with their folders; a sidecar name
  // that is a folder is kept and counted.
  void CollectCandidates(const std::vector<std::wstring>& images) {
    std::set<std::wstring> seen;
    for (const auto& image : images) {
      if (image.empty() || IsArchiveEntryPath(image) || IsArchiveFilePath(image)) continue;
      const std::wstring s = metadata::SidecarPath(image);
      if (metadata::IsSidecarPath(image) || !seen.insert(s).second) continue;
      struct stat st {};
      if (stat(plat::PathToOs(s).c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        ++dirslot_;
        if (Capped(kLogDir)) perf::Log("file", "sidecar keep dir %ls", s.c_str());
        continue;
      }
      AddCandidate(s);
    }
  }

  // The names of the images leaving from each candidate's folder.
  void NoteLeavingNames(const std::vector<std::wstring>& images) {
    if (candidates_.empty()) return;
    for (const auto& image : images) {
      if (image.empty() || IsArchiveEntryPath(image)) continue;
      const auto it = slotByFolder_.find(FolderOf(image));
      if (it != slotByFolder_.end()) slots_[it->second].leavingNames.insert(FileNameOf(image));
    }
  }

  void ScanFolders() {
    for (FolderSlot& slot : slots_) ScanSlot(slot);
  }

  // The sidecars that go: those whose stem is shared only by leaving files, at least one.
  std::vector<std::wstring> Decide() {
    std::vector<std::wstring> go;
    for (const Candidate& c : candidates_) {
      if (!c.owner.empty()) {
        ++kept_;
        if (Capped(kLogOwner)) perf::Log("file", "sidecar keep owner=%ls %ls", c.owner.c_str(), c.path.c_str());
      } else if (c.scanFailed) {
        ++keptScan_;
        if (Capped(kLogScanFailed))
          perf::Log("file", "sidecar keep scan-failed err=%lu %ls", c.scanError, c.path.c_str());
      } else if (c.leaving > 0) {
        ++sent_;
        if (Capped(kLogGo)) perf::Log("file", "sidecar go leaving=%zu %ls", c.leaving, c.path.c_str());
        go.push_back(c.path);
      } else {
        ++kept_;
        if (Capped(kLogLeavingUnseen)) perf::Log("file", "sidecar keep leaving-unseen %ls", c.path.c_str());
      }
    }
    return go;
  }

  void LogSummary(const char* who, std::size_t images, double start) const {
    if (candidates_.empty() && dirslot_ <= 0) return;
    perf::Log("file",
              "sidecar decide who=%s images=%zu n=%zu go=%d keep=%d scanfail=%d dirslot=%d dirs=%zu scans=%d ms=%.1f",
              who ? who : "", images, candidates_.size(), sent_, kept_, keptScan_, dirslot_, slots_.size(), scans_,
              perf::NowMs() - start);
  }

 private:
  enum LogKind { kLogDir, kLogOwner, kLogScanFailed, kLogGo, kLogLeavingUnseen, kLogKinds };

  // At most 16 lines of each kind.
  bool Capped(int kind) { return logs_[kind]++ < 16; }

  void AddCandidate(const std::wstring& s) {
    const std::wstring name = FileNameOf(s);
    if (name.size() < 4) return;
    Candidate c;
    c.path = s;
    c.stem = name.substr(0, name.size() - 4);
    const std::wstring folder = FolderOf(s);
    auto it = slotByFolder_.find(folder);
    if (it == slotByFolder_.end()) {
      it = slotByFolder_.emplace(folder, slots_.size()).first;
      slots_.push_back(FolderSlot{folder, {}, {}, {}});
    }
    FolderSlot& slot = slots_[it->second];
    slot.byStem.emplace(c.stem, candidates_.size());
    slot.candidates.push_back(candidates_.size());
    candidates_.push_back(std::move(c));
  }

  // A file sharing a candidate's stem: counted when it leaves, else the first one names the
  // candidate's owner (which keeps it).
  static void Take(const FolderSlot& slot, Candidate& c, const std::wstring& name) {
    if (slot.leavingNames.count(name))
      ++c.leaving;
    else if (c.owner.empty())
      c.owner = name;
  }

  static void MarkFailed(Candidate& c, int err) {
    if (!c.owner.empty() || c.scanFailed) return;
    c.scanFailed = true;
    c.scanError = static_cast<unsigned long>(err);
  }

  // A listed name: taken by the candidate of its stem (only `only` when one candidate's
  // prefix was listed).
  void Consider(const FolderSlot& slot, const std::wstring& name, Candidate* only) {
    std::wstring stem, ext;
    SplitName(name, &stem, &ext);
    if (metadata::IsSidecarPath(name)) return;
    if (only) {
      if (stem == only->stem) Take(slot, *only, name);
      return;
    }
    const auto it = slot.byStem.find(stem);
    if (it != slot.byStem.end()) Take(slot, candidates_[it->second], name);
  }

  // The folder is listed whole for many candidates or for stems a prefix cannot match
  // exactly (empty, ending in a dot or space); otherwise once per candidate's stem.
  void ScanSlot(FolderSlot& slot) {
    bool whole = slot.candidates.size() > 8;
    for (std::size_t ci : slot.candidates) {
      const std::wstring& stem = candidates_[ci].stem;
      if (stem.empty() || stem.back() == L'.' || stem.back() == L' ') whole = true;
    }
    if (whole) {
      std::vector<std::wstring> names;
      int err = 0;
      ++scans_;
      const bool ok = ListFolder(slot.folder, L"", names, &err);
      for (const auto& n : names) Consider(slot, n, nullptr);
      if (!ok)
        for (std::size_t ci : slot.candidates) MarkFailed(candidates_[ci], err);
      return;
    }
    for (std::size_t ci : slot.candidates) {
      std::vector<std::wstring> names;
      int err = 0;
      ++scans_;
      const bool ok = ListFolder(slot.folder, candidates_[ci].stem, names, &err);
      for (const auto& n : names) Consider(slot, n, &candidates_[ci]);
      if (!ok) MarkFailed(candidates_[ci], err);
    }
  }

  std::vector<Candidate> candidates_;
  std::vector<FolderSlot> slots_;
  std::map<std::wstring, std::size_t> slotByFolder_;
  int logs_[kLogKinds] = {0, 0, 0, 0, 0};
  int dirslot_ = 0, scans_ = 0;
  int sent_ = 0, kept_ = 0, keptScan_ = 0;
};

}  // namespace

std::vector<std::wstring> DecideSidecars(const std::vector<std::wstring>& images, const char* who) {
  const double start = perf::NowMs();
  SidecarDecision decision;
  decision.CollectCandidates(images);
  decision.NoteLeavingNames(images);
  decision.ScanFolders();
  std::vector<std::wstring> go = decision.Decide();
  decision.LogSummary(who, images.size(), start);
  return go;
}

}  // namespace commands
