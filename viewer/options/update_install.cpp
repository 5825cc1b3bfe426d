/*
 * Carries a file from its address to a running process: it expands path macros, downloads and
 * verifies, flushes to disk and starts the program. FetchVerified asks for the file only after its
 * signature has verified and matches the expected values; it then streams the body into
 * "<path>.part" while hashing it, and renames it to the final name only when size and SHA-256
 * equal the signed ones. The functions keep no state between calls, so the caller keeps the order:
 * fetch, SyncToDisk, move into place, StartVerifiedFile.
 */
#include "viewer/options/update_install.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <thread>

#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "platform/folders/folders.h"
#include "platform/fs/file_api.h"
#include "platform/sys/process.h"
#include "platform/text/text.h"
#include "viewer/foundation/http.h"
#include "viewer/options/update_checker.h"

extern char** environ;

namespace options {

using foundation::HttpGet;

namespace {

std::wstring ExeFolder() {
  const std::string& exe = plat::StartExecutable();
  if (exe.empty()) return {};
  std::wstring path = plat::Utf8ToWide(exe);
  // "/opt/app/viewer" gives "/opt/app", without a trailing slash, so text after the macro has to
  // bring its own.
  const size_t slash = path.find_last_of(L"/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring ConfigBase() {
  std::wstring v;
  // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask, and HOME decides
  // instead.
  if (plat::GetEnv("XDG_CONFIG_HOME", v) && !v.empty() && v[0] == L'/') return v;
  if (plat::GetEnv("HOME", v) && !v.empty()) return v + L"/.config";
  return {};
}

std::wstring TempFolder() {
  std::wstring t = plat::PrivateRuntimeDir();
  if (!t.empty() && t.back() == L'/') t.pop_back();
  return t;
}

void ReplaceFirst(std::wstring& text, const wchar_t* macro, const std::wstring& value) {
  const size_t at = text.find(macro);
  // Only the first occurrence is replaced. A second one keeps its '%', and TargetUsable then
  // refuses the path.
  if (at != std::wstring::npos) text.replace(at, std::wcslen(macro), value);
}

}  // namespace

std::wstring InstallDir() {
  std::wstring path;
  if (regsettings::ReadString(L"InstallPath", path) && !path.empty()) return path;
  path = plat::AppDataDir();
  if (!path.empty()) plat::CreateFolders(path);
  return path;
}

std::wstring ExpandPathMacros(const std::wstring& text) {
  std::wstring out = text;
  // Text without a '%' returns early, which also avoids the folder that InstallDir may create.
  // Past this line all four folders are looked up, whichever macro the text holds.
  if (out.find(L'%') == std::wstring::npos) return out;
  ReplaceFirst(out, L"%EXEDIR%", ExeFolder());
  ReplaceFirst(out, L"%INST_DIR%", InstallDir());
  ReplaceFirst(out, L"%APPDATA%", ConfigBase());
  ReplaceFirst(out, L"%TEMP%", TempFolder());
  return out;
}

std::wstring SignatureUrl(const std::wstring& url) {
  // The suffix belongs to the path, not to the query: "/a.bin?x=1" becomes "/a.bin.sig?x=1".
  const size_t query = url.find_first_of(L"?#");
  if (query == std::wstring::npos) return url + L".sig";
  return url.substr(0, query) + L".sig" + url.substr(query);
}

bool TargetUsable(const std::wstring& expanded) {
  // A '%' that is left after the expansion means an unknown or repeated macro, so the path is not
  // what the answer meant.
  if (expanded.empty() || expanded[0] != L'/' || expanded.find(L'%') != std::wstring::npos) return false;
  // A path that ends in a slash names no file.
  if (expanded.back() == L'/') return false;
  size_t start = 0;
  // Whole parts are compared: "/a/../b" is refused at its third part, while "/a..b" passes. The
  // end is included so that the last part is checked too; start then moves past it and the loop
  // ends.
  while (start <= expanded.size()) {
    size_t end = expanded.find(L'/', start);
    if (end == std::wstring::npos) end = expanded.size();
    if (expanded.compare(start, end - start, L"..") == 0) return false;
    start = end + 1;
  }
  return true;
}

Fetched FetchVerified(const std::wstring& url, const std::wstring& path, const options::Expected& expected,
                      const std::string& userAgent, options::Signature& sig, const char** reason) {
  // The signature comes first: a file whose signature does not fit is never downloaded.
  DWORD status = 0;
  const std::string sigText = HttpGet(foundation::WideToUtf8(SignatureUrl(url)), userAgent, &status);
  if (sigText.empty()) {
    if (reason) *reason = "no signature";
    return Fetched::VerifyFailed;
  }
  if (!options::ParseAndVerify(sigText, options::TrustedKeys(), sig, reason) ||
      !options::Matches(sig, expected, reason))
    return Fetched::VerifyFailed;
  // The file is hashed while it arrives and cut off past the signed size. It reaches the disk
  // before it is moved into place (SyncToDisk), not here.
  const std::wstring part = path + L".part";
  // O_EXCL refuses an existing file, so a ".part" left by an interrupted download has to go first.
  // The new file is 0600, without the execute bit, until StartVerifiedFile changes it.
  DeleteFileW(part.c_str());
  const int fd = ::open(plat::PathToOs(part).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (reason) *reason = "not writable";
    return Fetched::DownloadFailed;
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  std::uint64_t got = 0;
  const char* why = nullptr;
  foundation::ResponseSink sink;
  sink.onStart = [&](DWORD st, std::int64_t length) {
    if (st != 200) why = "status";
    else if (length >= 0 && static_cast<std::uint64_t>(length) != sig.size) why = "length";
    return why == nullptr;
  };
  sink.onData = [&](const char* data, size_t size) {
    // Checked before writing, so no more than the signed size reaches the disk: with 100 bytes
    // signed and 90 received, a block of 20 ends the transfer and the file stays at 90.
    if (got + size > sig.size) {
      why = "size";
      return false;
    }
    got += size;
    EVP_DigestUpdate(ctx.get(), data, size);
    // write may take only part of the block, so it is repeated for the rest.
    while (size > 0) {
      const ssize_t n = ::write(fd, data, size);
      if (n <= 0) {
        why = "write";
        return false;
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  };
  foundation::RequestOptions options;
  options.receiveTimeoutMs = foundation::kDownloadReceiveTimeoutMs;
  const foundation::GetOutcome outcome =
      foundation::PerformGet(url, plat::Utf8ToWide(userAgent), options, sink, &status, nullptr);
  ::close(fd);
  unsigned char digest[32];
  unsigned len = 0;
  const bool hashed = EVP_DigestFinal_ex(ctx.get(), digest, &len) == 1 && len == 32;
  if (outcome != foundation::GetOutcome::Completed || !hashed) {
    DeleteFileW(part.c_str());
    if (reason) *reason = why ? why : "download";
    // A wrong length or size contradicts the signature and counts as a failed verification; a bad
    // status, a write error or a broken transfer counts as a failed download. The callers log the
    // two differently.
    const bool refused = why && (std::strcmp(why, "size") == 0 || std::strcmp(why, "length") == 0);
    return refused ? Fetched::VerifyFailed : Fetched::DownloadFailed;
  }
  // onData catches only a body that is too long; one that completes but is too short is found
  // here.
  if (got != sig.size || options::HexOf(digest, 32) != sig.sha256) {
    DeleteFileW(part.c_str());
    if (reason) *reason = got != sig.size ? "size" : "sha256";
    return Fetched::VerifyFailed;
  }
  // Both names lie in the same folder, so the rename replaces an existing file in one step and no
  // partial download gets the final name.
  if (::rename(plat::PathToOs(part).c_str(), plat::PathToOs(path).c_str()) != 0) {
    DeleteFileW(part.c_str());
    if (reason) *reason = "rename";
    return Fetched::DownloadFailed;
  }
  return Fetched::Ok;
}

std::vector<std::string> SplitArguments(const std::string& text) {
  std::vector<std::string> args;
  std::string cur;
  // have tells an empty quoted argument from no argument at all: a "" b gives three arguments,
  // while repeated blanks add none. Quotes may also open inside an argument, so --x="a b" becomes
  // --x=a b.
  bool inQuote = false, have = false;
  for (char c : text) {
    if (c == '"') {
      inQuote = !inQuote;
      have = true;
    } else if ((c == ' ' || c == '\t') && !inQuote) {
      if (have) args.push_back(cur);
      cur.clear();
      have = false;
    } else {
      cur += c;
      have = true;
    }
  }
  if (have) args.push_back(cur);
  return args;
}

bool SyncToDisk(const std::wstring& path) {
  const int fd = ::open(plat::PathToOs(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool ok = ::fdatasync(fd) == 0;
  ::close(fd);
  return ok;
}

bool StartVerifiedFile(const std::wstring& path, const std::wstring& arguments) {
  const std::string osPath = plat::PathToOs(path);
  // FetchVerified creates files as 0600, which cannot be executed.
  if (::chmod(osPath.c_str(), 0700) != 0) return false;
  std::vector<std::string> args = SplitArguments(plat::WideToUtf8(arguments));
  args.insert(args.begin(), osPath);
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until posix_spawn has
  // returned. The list starts with the program's path by convention and must end with a null
  // pointer.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, osPath.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  // The started program runs on its own; a detached waiter reaps it when it ends.
  std::thread([pid] {
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace options
