// The about box's facts: the program's name, the system it runs on, the drawing device, the
// text files it shows and the lines the copy button gives.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/sys/os_release.h"
#include "platform/sys/process.h"
#include "platform/text/text.h"
#include "viewer/integration/assoc_types.h"
#include "viewer/options/about_dialog.h"
#include "viewer/options/update_build.h"

namespace options {
namespace {

// The limit is 16 MiB; ReadUtf8TextFile passes it to ReadBytes, so a longer file is shown up to
// that point.
constexpr size_t kMaxTextFileBytes = 16u << 20;

// At most `limit` bytes of a file; false when it cannot be opened.
bool ReadBytes(const std::string& path, size_t limit, std::string& out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buf[65536];
  while (out.size() < limit) {
    // The request shrinks to the room left under the limit, so `out` can't grow past it.
    const ssize_t n = read(fd, buf, std::min(sizeof buf, limit - out.size()));
    if (n < 0 && errno == EINTR) continue;
    // End of file and a read error both end the loop, and the bytes gathered so far are returned
    // with true.
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

// The value of `key` in os-release text, its quotes taken off.
std::string OsReleaseValue(const std::string& text, const std::string& key) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    // The compared piece includes the equals sign, so the key NAME does not match a line that
    // starts with PRETTY_NAME= or NAME_X=.
    if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
    std::string v = line.substr(key.size() + 1);
    // Quotes come off only as a matching pair; the size check keeps a single quote character from
    // counting as both ends.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    return v;
  }
  return {};
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

bool IsExplorerProgram(const std::string& programPath) {
  const size_t slash = programPath.rfind('/');
  // With no slash the whole string is the file name. The comparison is exact, case included.
  return programPath.substr(slash == std::string::npos ? 0 : slash + 1) == "PellavoExplorer";
}

bool IsExplorerExecutable() {
  // The executable is looked up on the first call; later calls return the stored answer.
  static const bool explorer = IsExplorerProgram(plat::StartExecutable());
  return explorer;
}

// The name falls back from PRETTY_NAME to NAME to plain Linux. With neither key, kernel text
// "6.1.0" plus a newline and the label "build", the result is "Linux (build 6.1.0)"; with no
// kernel text it is just the name.
std::wstring OsVersionTextFrom(const std::string& osRelease, const std::string& kernelRelease,
                               const wchar_t* buildLabel) {
  std::string name = OsReleaseValue(osRelease, "PRETTY_NAME");
  if (name.empty()) name = OsReleaseValue(osRelease, "NAME");
  const std::string kernel = Trimmed(kernelRelease);
  if (name.empty()) name = "Linux";
  if (kernel.empty()) return plat::Utf8ToWide(name);
  return plat::Utf8ToWide(name) + L" (" + (buildLabel ? buildLabel : L"") + L" " + plat::Utf8ToWide(kernel) + L")";
}

std::wstring OsVersionText(const wchar_t* buildLabel) {
  return OsVersionTextFrom(plat::OsReleaseText(), plat::KernelRelease(), buildLabel);
}

// The answer is fixed: the window is ignored and no adapter is asked.
GpuInfo QueryGpuInfo(HWND) { return GpuInfo{L"software renderer", false}; }

// A file that cannot be opened and an empty file both give an empty string, so the caller can't
// tell them apart.
std::wstring ReadUtf8TextFile(const std::wstring& path) {
  std::string bytes;
  if (!ReadBytes(plat::WideToUtf8(path), kMaxTextFileBytes, bytes)) return {};
  std::string_view view(bytes);
  // The byte-order mark goes before decoding, or it would become an invisible first character.
  if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
  std::wstring text = plat::Utf8ToWide(view);
  // Bytes that are no UTF-8 read as the replacement character.
  for (wchar_t& c : text)
    if (c >= 0xDC80 && c <= 0xDCFF) c = 0xFFFD;
  std::wstring out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    // A line feed gets a carriage return unless it already has one, so "a\nb\r\nc" becomes
    // "a\r\nb\r\nc".
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
    out += text[i];
  }
  return out;
}

std::wstring DpiText(UINT dpi) {
  // Adding 48, half of 96, before the division rounds to the nearest percent: 110 dpi gives 11048
  // / 96 = 115.
  return std::to_wstring(dpi) + L" (" + std::to_wstring((dpi * 100 + 48) / 96) + L"%)";
}

std::wstring CopyInfoText(bool explorer, const GpuInfo& gpu, UINT dpi, size_t formats) {
  std::wstring t = explorer ? L"Pellavo Explorer " : L"Pellavo ";
  t += plat::Utf8ToWide(options::ProductVersion()) + L" (appver " + std::to_wstring(options::VersionNumber()) +
       L", build 0, x64)\r\n";
  t += L"OS: " + OsVersionText(L"build") + L"\r\n";
  t += L"GPU: " + (gpu.adapter.empty() ? std::wstring(L"-") : gpu.adapter) + L"\r\n";
  t += gpu.hdr ? L"HDR: available\r\n" : L"HDR: not available\r\n";
  t += L"DPI: " + DpiText(dpi) + L"\r\n";
  t += L"Image formats: " + std::to_wstring(formats);
  return t;
}

}  // namespace options
