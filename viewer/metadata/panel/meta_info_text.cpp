// The metadata dialog's texts: the file header, the panel's export under it, and the full
// dump of the file's metadata read once per entry and filtered line by line.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/archive_path.h"
#include "core/base/perf_log.h"
#include "core/decode/source.h"
#include "platform/fs/read_open.h"
#include "platform/text/case_map.h"
#include "platform/text/text.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/lang.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/meta_info.h"
#include "viewer/metadata/metadata_parse.h"
#include "viewer/metadata/read/meta_text.h"
#include "viewer/window/app_window.h"

using app::AppContext;

namespace metadata {

using foundation::Lang;

namespace {

constexpr std::uint64_t kReadLimit = 67108864;  // 64 MiB of a file are parsed at most
constexpr std::uint64_t kReadPiece = 33554432;  // read in pieces of 32 MiB

// The dump of one entry, with `path` as its key; an empty path means that nothing valid is loaded.
// `ok` is the outcome of the last read.
struct DumpState {
  MetaDump dump;
  std::wstring path;
  bool ok = false;
};

DumpState& Dump() {
  static DumpState state;
  return state;
}

// Each CR and each LF becomes one blank, so "a\r\nb" gets two. This keeps a value on its own row,
// which the line filter relies on.
std::wstring OneLine(std::wstring text) {
  for (wchar_t& c : text)
    if (c == L'\r' || c == L'\n') c = L' ';
  return text;
}

std::wstring Framed(const wchar_t* titleKey) { return L"\u2501\u2501 " + std::wstring(Lang(titleKey)) + L" \u2501\u2501"; }

// Every LF that no CR precedes becomes CR LF.
std::wstring CrLf(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The test looks at the source text, not at the output: in "\n\n" the second LF follows an LF
    // and gets its own CR, while "\r\n" passes unchanged.
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
    out += text[i];
  }
  return out;
}

// Reads the file from its start, up to the limit. A read that stops early still succeeds with the
// bytes it got; only an open that fails or no bytes at all give false.
bool ReadPlainFile(const std::wstring& path, std::vector<std::uint8_t>& bytes) {
  int fd = -1;
  struct stat st {};
  if (plat::OpenRegularForRead(plat::PathToOs(path), &fd, &st) != plat::ReadOpen::Ok) return false;
  const std::uint64_t size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  // A file of 10 MiB gives 10 MiB and one of 100 MiB is cut to 64. A reported size of 0 also tries
  // for 64 MiB, and the real end of the file then decides.
  const std::uint64_t length = size > 0 && size < kReadLimit ? size : kReadLimit;
  bytes.resize(static_cast<std::size_t>(length));
  std::uint64_t done = 0;
  while (done < length) {
    // For a file of 40 MiB this asks for 32 MiB, then for 8. A short read just moves `done` on.
    const std::uint64_t piece = std::min(kReadPiece, length - done);
    const ssize_t got = ::pread(fd, bytes.data() + done, static_cast<std::size_t>(piece), static_cast<off_t>(done));
    if (got <= 0) break;
    done += static_cast<std::uint64_t>(got);
  }
  ::close(fd);
  // Cuts the zero-filled rest, so the parsers see only bytes that were read.
  bytes.resize(static_cast<std::size_t>(done));
  return done > 0;
}

}  // namespace

// Empty without a current entry; otherwise it ends with a blank line, so callers append their text
// directly.
std::wstring HeaderText(AppContext& ctx) {
  const std::wstring path = window::CurrentImagePath(ctx);
  if (path.empty()) return {};
  std::wstring out = std::wstring(Lang(L"Exif.MetaPath")) + L"\t" + path + L"\r\n";
  const std::size_t count = ctx.fileList.Count();
  // The index counts from 0 and is shown from 1: index 0 in a list of 12 gives "1 / 12".
  if (ctx.nav.currentIndex >= 0 && count > 0) {
    out += std::wstring(Lang(L"Exif.MetaListPos")) + L"\t" +
           metadata::UIntText(static_cast<std::uint64_t>(ctx.nav.currentIndex) + 1) + L" / " +
           metadata::UIntText(count) + L"\r\n";
  }
  out += L"\r\n";
  return out;
}

std::wstring SummaryText(AppContext& ctx) {
  std::wstring out = HeaderText(ctx);
  std::wstring exported;
  if (ctx.exifPanel.FormatAsText(exported) && !exported.empty())
    out += exported;
  else
    out += Lang(L"Exif.MetaEmpty");
  return out;
}

// Only the key is dropped. The old rows stay until the next LoadDump, which no longer finds its
// path equal and clears them.
void ForgetDump() { Dump().path.clear(); }

// Fills the cache for the current entry, from the file itself or, for an archive entry, from its
// extracted bytes.
void LoadDump(AppContext& ctx) {
  DumpState& s = Dump();
  const std::wstring path = window::CurrentImagePath(ctx);
  if (!path.empty() && path == s.path) return;
  const double start = perf::NowMs();
  s.dump.Clear();
  // The key is set before the read, so an entry that fails is not read again at each filter
  // keystroke; ForgetDump allows another try.
  s.path = path;
  s.ok = false;
  if (path.empty()) return;
  if (!archivepath::IsEntryPath(path)) {
    std::vector<std::uint8_t> bytes;
    if (ReadPlainFile(path, bytes)) s.ok = metadata::ReadFullMetadata(bytes.data(), bytes.size(), path, s.dump);
  } else {
    vrellcore::SharedBytes bytes;
    if (vrellcore::ReadSourceBytes(path, ctx.nav.currentIndex, bytes, nullptr, nullptr, nullptr, nullptr) && bytes.data &&
        bytes.size > 0) {
      // The entry's bytes are already in memory, but no more of them are parsed than of a plain
      // file.
      const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size, kReadLimit));
      // The empty path tells the readers that no file stands behind these bytes, so they stay
      // within the buffer.
      s.ok = metadata::ReadFullMetadata(bytes.data.get(), size, std::wstring(), s.dump);
    }
  }
  perf::Log("exif-panel", "meta-dump %.1fms tags=%zu xmp=%zu icc=%d ok=%d", perf::NowMs() - start, s.dump.tagRows.size(),
            s.dump.xmpProps.size(), s.dump.iccSeen ? 1 : 0, s.ok ? 1 : 0);
}

// "\t ISO " becomes "iso". A filter of blanks and tabs only becomes empty and so matches every
// line.
std::wstring LowerFilter(const std::wstring& filter) {
  std::wstring lower = plat::SimpleLower(filter);
  const std::size_t first = lower.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  const std::size_t last = lower.find_last_not_of(L" \t");
  return lower.substr(first, last - first + 1);
}

// Only the line is lowered here; a filter with capitals would miss, so it has to come from
// LowerFilter.
bool LineMatches(const std::wstring& line, const std::wstring& lowerFilter) {
  if (lowerFilter.empty()) return true;
  return plat::SimpleLower(line).find(lowerFilter) != std::wstring::npos;
}

void AppendFilteredSection(std::wstring& out, const wchar_t* title, const std::vector<std::wstring>& lines,
                           const std::wstring& lowerFilter) {
  bool any = false;
  for (const std::wstring& line : lines) {
    if (!LineMatches(line, lowerFilter)) continue;
    // The title is written with the first line that matches, so a section without matches leaves
    // no trace, not even its closing blank line.
    if (!any) out += Framed(title) + L"\r\n";
    any = true;
    out += line + L"\r\n";
  }
  if (any) out += L"\r\n";
}

// Loads the dump if needed and writes the header, the counts and then the sections. The filter
// acts on the sections alone; the counts cover the whole dump.
std::wstring FullText(AppContext& ctx, const std::wstring& filter) {
  LoadDump(ctx);
  const MetaDump& d = Dump().dump;
  const std::wstring lowerFilter = LowerFilter(filter);
  std::wstring out = HeaderText(ctx);
  out += std::wstring(Lang(L"Exif.MetaTagCount")) + L"\t" + metadata::UIntText(d.tagRows.size()) + L"\r\n";
  if (d.xmpSeen)
    out += std::wstring(Lang(L"Exif.MetaXmpCount")) + L"\t" + metadata::UIntText(d.xmpProps.size()) + L"\r\n";
  if (d.extendedXmp) out += std::wstring(Lang(L"Exif.MetaXmpExtended")) + L"\r\n";
  out += L"\r\n";
  static const wchar_t* const kIfdTitles[5] = {L"Exif.MetaIfd0", L"Exif.MetaIfdExif", L"Exif.MetaIfdGps",
                                               L"Exif.MetaIfdInterop", L"Exif.MetaIfd1"};
  std::vector<std::wstring> lines;
  // One pass over the rows for each directory groups them by kind and keeps file order within a
  // group. The index of a title is the `ifdKind` it stands for.
  for (std::uint32_t kind = 0; kind < 5; ++kind) {
    lines.clear();
    for (const MetaTagRow& row : d.tagRows) {
      if (row.ifdKind != kind) continue;
      static const wchar_t kHex[] = L"0123456789ABCDEF";
      std::wstring line = L"0x";
      // Four hex digits from the highest down: tag 0x010F gives 0, 1, 0, F. They are part of the
      // line, so the filter "010f" finds it.
      for (int shift = 12; shift >= 0; shift -= 4) line += kHex[(row.tag >> shift) & 0xF];
      line += L"\t" + (row.name.empty() ? std::wstring(L"-") : row.name) + L"\t" + OneLine(row.value);
      lines.push_back(std::move(line));
    }
    AppendFilteredSection(out, kIfdTitles[kind], lines, lowerFilter);
  }
  lines.clear();
  for (const auto& [name, value] : d.xmpProps) lines.push_back(name + L"\t" + OneLine(value));
  AppendFilteredSection(out, L"Exif.MetaXmpSection", lines, lowerFilter);
  if (d.iccSeen) {
    lines.clear();
    static const std::pair<const wchar_t*, const wchar_t*> kIcc[] = {{L"desc", L"Exif.IccDesc"},
                                                                     {L"class", L"Exif.IccClass"},
                                                                     {L"cs", L"Exif.IccColorSpace"},
                                                                     {L"pcs", L"Exif.IccPcs"},
                                                                     {L"ver", L"Exif.IccVersion"}};
    for (const auto& [name, value] : d.iccRows) {
      // Rows with a name outside the table are left out; the others keep the order of the dump.
      for (const auto& [key, label] : kIcc)
        if (name == key) lines.push_back(std::wstring(Lang(label)) + L"\t" + value);
    }
    // Added whatever rows were found, so a profile without readable fields still has a line.
    lines.push_back(std::wstring(Lang(L"Exif.IccSize")) + L"\t" + metadata::UIntText(d.iccBytes) + L" bytes" +
                    (d.iccCompressed ? L" (deflate)" : L""));
    AppendFilteredSection(out, L"Exif.MetaIccSection", lines, lowerFilter);
  }
  std::wstring texts;
  for (const auto& [name, value] : d.textRows) {
    // A text block is kept or dropped as a whole: one match in its name or value shows all its
    // lines.
    if (!LineMatches(name, lowerFilter) && !LineMatches(value, lowerFilter)) continue;
    texts += L"[" + name + L"]\r\n" + CrLf(value) + L"\r\n";
  }
  if (!texts.empty()) out += Framed(L"Exif.MetaAiSection") + L"\r\n" + texts + L"\r\n";
  // Judged by the dump, not by the output, so a filter without matches does not claim that the
  // file has no metadata.
  if (d.tagRows.empty() && d.xmpProps.empty() && d.textRows.empty() && !d.iccSeen)
    out += std::wstring(Lang(L"Exif.MetaNoTags")) + L"\r\n";
  return out;
}

// Forgets the dump first, so the file is read anew, and writes the text unfiltered.
bool WriteVerifyDump(AppContext& ctx) {
  ForgetDump();
  const std::wstring text = FullText(ctx, std::wstring());
  const std::wstring path = window::TestDumpPath(L"xq-meta-dump.txt");
  if (path.empty()) return false;
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. The mode
  // 0600 applies only when the file is created.
  const int fd = ::open(plat::PathToOs(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string bytes = "\xEF\xBB\xBF" + plat::WideToUtf8(text);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a write error only at close, so its result counts along with the
  // number of bytes written.
  const bool ok = ::close(fd) == 0 && done == bytes.size();
  perf::Log("exif-panel", "meta-verify-dump ok=%d bytes=%u", ok ? 1 : 0, static_cast<unsigned>(bytes.size()));
  return ok;
}

}  // namespace metadata
