// The crop-save: the selected rectangle of the current file written as a new file of its own
// kind from the file's bytes (a JPEG cut losslessly with every marker, PNG and BMP decoded, cut
// and written again, anything else as PNG), on the UI thread. Armed by the test message, it
// asks no name, writes to the private work folder and records its outcome in a state dump.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "core/base/perf_log.h"
#include "core/decode/source.h"
#include "platform/sys/file_dialog.h"
#include "platform/text/text.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/crop_pipeline.h"
#include "viewer/region/crop_rules.h"
#include "viewer/region/crop_save_rules.h"
#include "viewer/region/region_actions.h"
#include "viewer/region/region_host.h"
#include "viewer/region/region_state.h"
#include "viewer/views/notification.h"

using app::AppContext;

namespace region {

using foundation::Lang;
using views::Notification;

}  // namespace region

namespace region::search {
namespace {

void Toast(AppContext& ctx, const std::wstring& text, unsigned long ms) {
  Notification::Show(region::host::Window(ctx), text, ms, Notification::Ordinary);
}

// Widens byte by byte without decoding UTF-8, which is enough for the ASCII extensions it is
// given; null gives an empty string.
std::wstring Wide(const char* text) {
  std::wstring out;
  // The step through unsigned char keeps a byte above 0x7F from being sign-extended.
  for (const char* p = text ? text : ""; *p; ++p) out += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  return out;
}

// The save dialog with one filter of the kind; false when cancelled.
bool AskCropPath(AppContext& ctx, const std::wstring& source, const CropSaveKind& kind, std::wstring& out) {
  const std::wstring ext = Wide(kind.ext);
  // The dialog reads the proposed name from this buffer and writes the chosen path back into it.
  std::vector<wchar_t> file(32768, L'\0');
  const std::wstring name = DefaultCropName(source) + L"." + ext;
  // Copying at most size - 1 characters leaves a terminating zero in place, since the buffer
  // starts zeroed and copy adds none.
  name.copy(file.data(), std::min<std::size_t>(name.size(), file.size() - 1));
  const std::wstring folder = CropSaveFolder(source);
  const char* filterKey = kind.jpeg ? "Region.FilterJpeg" : kind.format == 5 ? "Region.FilterBmp" : "Region.FilterPng";
  std::wstring filter = std::wstring(Lang(filterKey)) + L" (*." + ext + L")";
  // The filter is a list of zero-terminated pairs, label then pattern, closed by one more zero.
  // The zeros are pushed one at a time because appending a literal would stop at its first zero.
  filter.push_back(L'\0');
  filter += L"*." + ext;
  filter.push_back(L'\0');
  filter.push_back(L'\0');
  const std::wstring title = Lang("Region.CropSaveTitle");
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = region::host::Window(ctx);
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  // Null leaves the starting folder to the dialog when the source path has no separator.
  ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  ofn.lpstrTitle = title.c_str();
  ofn.Flags = OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
  ofn.lpstrDefExt = ext.c_str();
  if (!GetSaveFileNameW(&ofn)) return false;
  out = WithKindExtension(file.data(), kind.ext);
  return true;
}

std::wstring LeafName(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The flag waits in the shared region state until the next CropSave takes it; arming twice still
// covers one call.
void ArmCropSaveTest(bool armed) { Region().cropSaveTestArm = armed; }

void WriteCropStateDump(const std::wstring& text) {
  const std::wstring path = region::host::TestDumpPath(L"xq-crop-state.txt");
  const std::string utf8 = plat::WideToUtf8(text);
  // Without a dump path or text nothing is opened, so an earlier dump stays as it was.
  if (path.empty() || utf8.empty()) return;
  // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link, and mode 0600
  // limits a newly created file to its owner.
  const int fd = open(plat::PathToOs(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string bytes = "\xEF\xBB\xBF" + utf8;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the bytes, so the loop goes on from done. An interrupted call
    // is tried again; any other error, or a zero count, ends the loop and leaves the dump short.
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

void CropSave(AppContext& ctx, int left, int top, int right, int bottom) {
  // 1. The test arm is one-shot.
  RegionState& s = Region();
  const bool armed = s.cropSaveTestArm;
  // Cleared before any return below, so a failed attempt cannot leave the next ordinary save
  // armed.
  s.cropSaveTestArm = false;
  // 2.
  const std::wstring source = CurrentEntryPath(ctx);
  if (source.empty()) {
    Toast(ctx, Lang("Region.ErrNoImage"), 3000);
    return;
  }
  // 3.
  const int cur = region::host::CurrentIndex(ctx);
  // The index goes along only if the list still holds this very path there; otherwise -1 means no
  // list entry.
  const int listIndex =
      cur >= 0 && region::host::List(ctx).PathAtIs(static_cast<std::uint64_t>(cur), source) ? cur : -1;
  vrellcore::SharedBytes bytes;
  // An empty file counts as a failed read, so the crop routes below get at least one byte.
  if (!vrellcore::ReadSourceBytes(source, listIndex, bytes, nullptr, nullptr, nullptr, nullptr) || !bytes.data ||
      bytes.size == 0) {
    Toast(ctx, std::wstring(Lang("Region.ErrCropSave")) + L" (read)", 3500);
    perf::Log("region", "cropsave read-fail %ls", source.c_str());
    if (armed) WriteCropStateDump(L"ok=0\ndetail=read\n");
    return;
  }
  // 4.
  const CropSaveKind kind = CropSaveKindOf(bytes.data.get(), static_cast<std::size_t>(bytes.size));
  // Shown before the dialog, so it appears even if the user then cancels.
  if (kind.notice) Toast(ctx, Lang("Region.CropPngNotice"), 3500);
  // 5.
  std::wstring outPath;
  if (armed) {
    outPath = region::host::TestDumpPath((L"xq-crop-out." + Wide(kind.ext)).c_str());
    // Removes the result of an earlier run, so that a file found there afterwards comes from this
    // one.
    if (!outPath.empty()) unlink(plat::PathToOs(outPath).c_str());
  } else if (!AskCropPath(ctx, source, kind, outPath)) {
    return;
  }
  // 7.
  if (outPath.empty()) {
    // In practice this is the armed route without a dump path. It returns before the log line and
    // writes no state dump.
    Toast(ctx, Lang("Region.ErrCropSave"), 3500);
    return;
  }
  // 6.
  region::host::FileCrop r;
  // The bytes decide the route, not the file's name: a JPEG named x.png is still cut losslessly.
  if (kind.jpeg) {
    r = region::host::CropJpegLossless(bytes.data.get(), static_cast<std::size_t>(bytes.size), left, top, right, bottom,
                                       outPath);
  } else {
    // The source's extension goes along beside the bytes, and null stands for none.
    const std::wstring ext = SourceExtension(source);
    r = region::host::CropReencode(bytes.data.get(), static_cast<std::size_t>(bytes.size),
                                   ext.empty() ? nullptr : ext.c_str(), left, top, right, bottom, kind.format, outPath);
  }
  // 8.
  const char* detail = r.detail ? r.detail : "";
  // The size shown is the one the crop reports, which may differ from the rectangle asked for.
  if (r.ok) {
    wchar_t size[64];
    std::swprintf(size, 64, L" (%d \u00D7 %d)", r.outWidth, r.outHeight);
    Toast(ctx, std::wstring(Lang("Region.CropSaved")) + L": " + LeafName(outPath) + size, 2500);
  } else if (std::string(detail) == "too-small") {
    // A selection that is too small gets its own message; other failures show the general one with
    // the detail word in brackets.
    Toast(ctx, Lang("Region.ErrTooSmall"), 2500);
  } else {
    Toast(ctx, std::wstring(Lang("Region.ErrCropSave")) + L" (" + Wide(detail) + L")", 3500);
  }
  // 9.
  perf::Log("region", "cropsave ok=%d method=%s req=(%d,%d,%d,%d) out=%dx%d exif=%d %ls", r.ok ? 1 : 0,
            r.lossless ? "jpeg-lossless" : "pixel", left, top, right, bottom, r.outWidth, r.outHeight,
            r.lossless ? 1 : 0, outPath.c_str());
  // 10.
  if (armed) {
    // The head ends at "path=" and the path is joined on as wide text below, so a long path is not
    // cut by this buffer.
    char head[256];
    std::snprintf(head, sizeof head, "ok=%d\nmethod=%s\nrect=%d,%d,%d,%d\nout=%d,%d\nexif=%d\nfmt=%s\npath=",
                  r.ok ? 1 : 0, r.lossless ? "jpeg-lossless" : "pixel", r.x, r.y, r.x + r.width, r.y + r.height,
                  r.outWidth, r.outHeight, r.lossless ? 1 : 0, kind.ext);
    WriteCropStateDump(plat::Utf8ToWide(head) + outPath + L"\n");
  }
}

}  // namespace region::search
