// The component-file step and the installer step of an accepted answer. Every file is
// staged in <install>/temp, checked against its signature, and only then moved into place;
// only a verified file runs, and only with the arguments its signature names.
#include <string>

#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "platform/folders/folders.h"
#include "platform/fs/file_api.h"
#include "platform/sys/message_box.h"
#include "platform/text/text.h"
#include "viewer/foundation/lang.h"
#include "viewer/options/update_checker.h"
#include "viewer/options/update_install.h"

namespace options {

using foundation::Lang;

namespace {

std::wstring StagingFolder() { return InstallDir() + L"/temp"; }

// The text after the last separator of the address's path; empty when nothing usable follows.
std::wstring LeafOfUrl(const std::wstring& url) {
  // The query is cut off first, so a slash inside it is not taken for a separator:
  // "/files/a.so?v=1/2" gives "a.so". A path that ends in a slash gives an empty name, and
  // UpdateFiles then makes one from the component's name.
  const std::wstring path = url.substr(0, url.find_first_of(L"?#"));
  const size_t slash = path.find_last_of(L"/\\");
  if (slash == std::wstring::npos) return {};
  std::wstring leaf = path.substr(slash + 1);
  if (leaf == L"." || leaf == L"..") return {};
  return leaf;
}

// The component's name becomes part of a settings name and possibly of a staged file's name, so it
// must be a single path part: "a/b" and ".." are refused.
bool PlainName(const std::wstring& name) {
  return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"/\\") == std::wstring::npos;
}

bool CreateParent(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"/");
  // For a file directly under the root, such as "/file", the slash is at 0 and the parent is "/",
  // not an empty path.
  return slash != std::wstring::npos && plat::CreateFolders(path.substr(0, slash ? slash : 1));
}

bool MoveIntoPlace(const std::wstring& staged, const std::wstring& target) {
  // The order matters: the data is on the disk before the staged file replaces the old one, so a
  // crash does not leave the target's name on unwritten content. A failure in either of the first
  // two steps leaves the old target as it was.
  return options::SyncToDisk(staged) && CreateParent(target) &&
         MoveFileExW(staged.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH);
}

// Runs the placed file when the answer's command names it and its signature names the
// arguments; anything else is refused.
void RunIfSigned(const std::wstring& runCmd, const std::wstring& saveAs, const std::wstring& runArg,
                 const std::wstring& placed, const options::Signature* sig) {
  if (runCmd.empty()) return;
  // The texts are compared as the answer gives them, before macros are expanded. Matches has
  // already tied saveAs to the signed target, so a command equal to saveAs names the verified
  // file. The arguments are expanded only after they have matched.
  if (!sig || runCmd != saveAs || !options::RunMatches(*sig, plat::WideToUtf8(runArg))) {
    perf::Log("update", "update run refused");
    return;
  }
  if (!options::StartVerifiedFile(placed, ExpandPathMacros(runArg)))
    perf::Log("update", "update run failed: %s", plat::WideToUtf8(placed).c_str());
}

}  // namespace

// Each file is handled on its own: a failure is logged and the loop goes on with the next. The
// setting "filever_<name>" holds the version last placed, which lets later checks skip the file.
void UpdateChecker::UpdateFiles() {
  const std::wstring staging = StagingFolder();
  CreateDirectoryW(staging.c_str(), nullptr);
  for (const UpdateFile& f : answer_.files) {
    if (f.name.empty() || f.downloadUrl.empty() || f.saveAs.empty()) continue;
    const std::string name = plat::WideToUtf8(f.name);
    if (!PlainName(f.name)) {
      perf::Log("update", "file name refused: %s", name.c_str());
      continue;
    }
    DWORD stamp = 0;
    const std::wstring stampName = L"filever_" + f.name;
    if (!regsettings::ReadDword(stampName.c_str(), stamp)) stamp = 0;
    // With a stamp of 5, version 5 is skipped and version 6 is fetched. Version 0 is fetched every
    // time.
    if (f.version != 0 && stamp >= f.version) continue;
    const std::wstring target = ExpandPathMacros(f.saveAs);
    if (!options::TargetUsable(target)) {
      perf::Log("update", "file target refused: %s", name.c_str());
      continue;
    }
    std::wstring leaf = LeafOfUrl(f.downloadUrl);
    if (leaf.empty()) leaf = f.name + L".tmp";
    const std::wstring staged = staging + L"/" + leaf;
    // The target goes in unexpanded, because the signature carries the path as the answer spells
    // it and not as this machine resolves it. The stamp is the floor, so a signature for an older
    // version is refused.
    options::Expected expected{name, f.version, plat::WideToUtf8(f.saveAs), stamp, f.version == 0};
    options::Signature sig;
    const char* reason = "";
    const auto fetched = options::FetchVerified(f.downloadUrl, staged, expected, UserAgent(), sig, &reason);
    if (fetched == options::Fetched::DownloadFailed) {
      DeleteFileW((staged + L".part").c_str());
      DeleteFileW(staged.c_str());
      perf::Log("update", "file download failed: %s", name.c_str());
      continue;
    }
    if (fetched == options::Fetched::VerifyFailed) {
      DeleteFileW(staged.c_str());
      perf::Log("update", "file verify failed: %s (%s)", name.c_str(), reason);
      continue;
    }
    if (!MoveIntoPlace(staged, target)) {
      perf::Log("update", "file move failed: %s", name.c_str());
      DeleteFileW(staged.c_str());
      continue;
    }
    // Written only after the move, since a stamp for a file that was not placed would make later
    // checks skip it. It comes before the run, so a refused or failed start does not cause another
    // download of the same version.
    if (f.version != 0) regsettings::WriteDword(stampName.c_str(), f.version);
    RunIfSigned(f.runCmd, f.saveAs, f.runArg, target, &sig);
    perf::Log("update", "file updated: %s v%lu", name.c_str(), static_cast<unsigned long>(f.version));
  }
}

// The result tells of the download, the checks and the move: each failure there shows a box, even
// in a silent check, and gives false. A refused or failed start is only logged. An answer without
// an installer address or target gives true with nothing done.
bool UpdateChecker::DownloadAndRun() {
  const UpdateAnswer& a = answer_;
  if (a.downloadUrl.empty() || a.saveAs.empty()) {
    // Nothing verified to start: a command without a download is never run.
    if (!a.runCmd.empty()) perf::Log("update", "update run refused");
    return true;
  }
  auto failed = [this](const char* key) {
    plat::MessageBoxFromWorker(owner_, Lang(key), Lang("Update.Title"), MB_OK | MB_ICONERROR);
    return false;
  };
  const std::wstring target = ExpandPathMacros(a.saveAs);
  if (!options::TargetUsable(target)) {
    perf::Log("update", "installer target refused");
    return failed("Update.SignatureFailed");
  }
  const std::wstring staging = StagingFolder();
  CreateDirectoryW(staging.c_str(), nullptr);
  // TargetUsable has ensured an absolute path that does not end in a slash, so a separator exists
  // and the name after it is not empty: "/opt/x/setup" is staged as "setup".
  const std::wstring staged = staging + L"/" + target.substr(target.find_last_of(L'/') + 1);
  // The signature must carry the fixed name "installer" and a version above the local one. The
  // last value gives version 0 no exception here, unlike for component files.
  options::Expected expected{"installer", a.latestVersion, plat::WideToUtf8(a.saveAs), localVersion_, false};
  options::Signature sig;
  const char* reason = "";
  const auto fetched = options::FetchVerified(a.downloadUrl, staged, expected, UserAgent(), sig, &reason);
  if (fetched == options::Fetched::DownloadFailed) {
    DeleteFileW((staged + L".part").c_str());
    perf::Log("update", "installer download failed (%s)", reason);
    return failed("Update.DownloadFailed");
  }
  if (fetched == options::Fetched::VerifyFailed) {
    DeleteFileW(staged.c_str());
    perf::Log("update", "installer verify failed (%s)", reason);
    return failed("Update.SignatureFailed");
  }
  if (!MoveIntoPlace(staged, target)) {
    // The staged copy is removed, so a failed move leaves no installer behind in the staging
    // folder.
    DeleteFileW(staged.c_str());
    perf::Log("update", "installer move failed");
    return failed("Update.DownloadFailed");
  }
  RunIfSigned(a.runCmd, a.saveAs, a.runArg, target, &sig);
  return true;
}

}  // namespace options
