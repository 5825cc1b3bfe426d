/*
 * Maps an extension to its kind through a built-in table, then through the user's include list,
 * and builds the image list and the dialog pattern from the result. Look-ups are binary searches,
 * so the table's copy and the parsed user lists are kept sorted. The user lists are process-wide
 * state behind one mutex, with an atomic flag per list that spares the lock while that list is
 * empty. Excludes act on the image questions but not on classification, so an excluded extension
 * still has its kind.
 */
#include "core/base/extensions.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cwctype>
#include <mutex>

namespace vrellcore {

using K = FileKind;

// Rows may stand in any order, since look-ups use a sorted copy. Their number must match the
// constant: a missing row would leave a null extension, which the sort would then read as text.
const ExtensionKind BuiltinExtensionTable[kBuiltinExtensionCount] = {
    {L"bmp", K::Common},      {L"png", K::Common},     {L"gif", K::Common},     {L"ico", K::Common},
    {L"cur", K::Common},      {L"tiff", K::Common},    {L"tif", K::Common},     {L"wdp", K::Common},
    {L"jxr", K::Common},      {L"hdp", K::Common},     {L"dib", K::Common},     {L"rle", K::Common},
    {L"apng", K::Common},     {L"jpg", K::Jpeg},       {L"jpeg", K::Jpeg},      {L"jpe", K::Jpeg},
    {L"jfif", K::Jpeg},       {L"jif", K::Jpeg},       {L"jfi", K::Jpeg},       {L"jiff", K::Jpeg},
    {L"cr2", K::Raw},         {L"cr3", K::Raw},        {L"crw", K::Raw},        {L"nef", K::Raw},
    {L"nrw", K::Raw},         {L"arw", K::Raw},        {L"srf", K::Raw},        {L"sr2", K::Raw},
    {L"orf", K::Raw},         {L"rw2", K::Raw},        {L"rwl", K::Raw},        {L"dng", K::Raw},
    {L"raf", K::Raw},         {L"pef", K::Raw},        {L"ptx", K::Raw},        {L"srw", K::Raw},
    {L"raw", K::Raw},         {L"3fr", K::Raw},        {L"fff", K::Raw},        {L"dcr", K::Raw},
    {L"kdc", K::Raw},         {L"k25", K::Raw},        {L"mrw", K::Raw},        {L"erf", K::Raw},
    {L"mef", K::Raw},         {L"mdc", K::Raw},        {L"mos", K::Raw},        {L"iiq", K::Raw},
    {L"x3f", K::Raw},         {L"bay", K::Raw},        {L"eip", K::Raw},        {L"cap", K::Raw},
    {L"rwz", K::Raw},         {L"r3d", K::Raw},        {L"drf", K::Raw},        {L"kc2", K::Raw},
    {L"cs1", K::Raw},         {L"ia", K::Raw},         {L"cri", K::Raw},        {L"webp", K::WebP},
    {L"psd", K::Psd},         {L"psb", K::Psd},        {L"bpg", K::Bpg},        {L"exr", K::Exr},
    {L"j2k", K::Jpeg2000},    {L"jp2", K::Jpeg2000},   {L"jpf", K::Jpeg2000},   {L"jpx", K::Jpeg2000},
    {L"jpm", K::Jpeg2000},    {L"j2c", K::Jpeg2000},   {L"jpc", K::Jpeg2000},   {L"heif", K::Heif},
    {L"heifs", K::Heif},      {L"heic", K::Heif},      {L"heics", K::Heif},     {L"avif", K::Heif},
    {L"avifs", K::Heif},      {L"hif", K::Heif},       {L"svg", K::Svg},        {L"svgz", K::Svg},
    {L"jxl", K::JpegXl},      {L"tga", K::LegacyRaster}, {L"dds", K::LegacyRaster}, {L"pcx", K::LegacyRaster},
    {L"pnm", K::LegacyRaster}, {L"ppm", K::LegacyRaster}, {L"pgm", K::LegacyRaster}, {L"pbm", K::LegacyRaster},
    {L"hdr", K::LegacyRaster}, {L"qoi", K::Qoi},       {L"ugoira", K::Ugoira},  {L"clip", K::Clip},
    {L"zip", K::Archive},     {L"7z", K::Archive},     {L"rar", K::Archive},    {L"tar", K::Archive},
    {L"gz", K::Archive},      {L"tgz", K::Archive},    {L"bz2", K::Archive},    {L"tbz", K::Archive},
    {L"tbz2", K::Archive},    {L"xz", K::Archive},     {L"txz", K::Archive},    {L"lzh", K::Archive},
    {L"cbz", K::Archive},     {L"cbr", K::Archive},    {L"cb7", K::Archive},    {L"cbt", K::Archive},
    {L"cbgz", K::Archive},    {L"apk", K::Archive},    {L"jar", K::Archive},    {L"pak", K::Archive},
    {L"pk3", K::Archive},     {L"pk4", K::Archive},    {L"alz", K::Archive},    {L"egg", K::Archive},
};

// Each name also needs an image row in the table above, because the list builder classifies it
// again and drops what comes back unsupported. The archive rows are left out, which is why there
// are 92 names against 116.
const wchar_t* const ImageExtensionTable[kImageExtensionCount] = {
    L"bmp",  L"png",  L"gif",  L"ico",   L"cur",  L"tiff", L"tif", L"wdp",   L"jxr",  L"hdp",  L"dib",  L"rle",
    L"apng", L"jpg",  L"jpeg", L"jpe",   L"jfif", L"jif",  L"jfi", L"jiff",  L"cr2",  L"cr3",  L"crw",  L"nef",
    L"nrw",  L"arw",  L"srf",  L"sr2",   L"orf",  L"rw2",  L"rwl", L"dng",   L"raf",  L"pef",  L"ptx",  L"srw",
    L"raw",  L"3fr",  L"fff",  L"dcr",   L"kdc",  L"k25",  L"mrw", L"erf",   L"mef",  L"mdc",  L"mos",  L"iiq",
    L"x3f",  L"bay",  L"eip",  L"cap",   L"rwz",  L"r3d",  L"drf", L"kc2",   L"cs1",  L"ia",   L"cri",  L"webp",
    L"psd",  L"psb",  L"bpg",  L"exr",   L"j2k",  L"jp2",  L"jpf", L"jpx",   L"jpm",  L"j2c",  L"jpc",  L"heif",
    L"heifs", L"heic", L"heics", L"avif", L"avifs", L"hif", L"svg", L"svgz", L"jxl",  L"tga",  L"dds",  L"pcx",
    L"pnm",  L"ppm",  L"pgm",  L"pbm",   L"hdr",  L"qoi",  L"ugoira", L"clip",
};

namespace {

// Longer extensions skip the table search. The longest built-in one, "ugoira", has six characters;
// a built-in row of more than eight would not be found unless this grows too.
constexpr std::size_t kTableSearchLength = 8;

struct SortedTable {
  std::array<ExtensionKind, kBuiltinExtensionCount> rows;
  SortedTable() {
    std::copy(std::begin(BuiltinExtensionTable), std::end(BuiltinExtensionTable), rows.begin());
    // The views make the comparison go by text; comparing the raw pointers would order the rows by
    // address.
    std::sort(rows.begin(), rows.end(), [](const ExtensionKind& a, const ExtensionKind& b) {
      return std::wstring_view(a.extension) < std::wstring_view(b.extension);
    });
  }
};

const SortedTable& Sorted() {
  static const SortedTable table;  // thread-safe one-time initialisation
  return table;
}

// The mutex guards the two vectors. The flags are written under it but read without it, as a hint
// whether taking the lock is worthwhile; the answer itself comes from the list under the lock.
struct CustomExtensionLists {
  std::mutex mutex;
  std::vector<std::wstring> includes;
  std::vector<std::wstring> excludes;
  std::atomic<bool> includesPresent{false};
  std::atomic<bool> excludesPresent{false};
};

CustomExtensionLists& Custom() {
  static CustomExtensionLists lists;
  return lists;
}

// The list must be sorted by code unit, as ParseExtensionList leaves it. lower_bound gives the
// first element not below ext, so the equality test is still needed to tell a match from a mere
// neighbour.
bool SortedContains(const std::vector<std::wstring>& list, std::wstring_view ext) {
  auto it = std::lower_bound(list.begin(), list.end(), ext,
                             [](const std::wstring& a, std::wstring_view b) { return std::wstring_view(a) < b; });
  return it != list.end() && std::wstring_view(*it) == ext;
}

// Takes the list mutex when excludes exist, so it must not be called with that mutex held.
bool IsExcluded(std::wstring_view ext) {
  return Custom().excludesPresent.load(std::memory_order_acquire) &&
         ExtensionListContains(ExtensionListId::Exclude, ext);
}

bool IsImageKind(FileKind k) { return k != FileKind::Unsupported && k != FileKind::Archive; }

}  // namespace

std::wstring LowerExtension(std::wstring_view path) {
  const size_t dot = path.rfind(L'.');
  // A dot in last place would give an empty extension, so "name." ends here like a name without a
  // dot.
  if (dot == std::wstring_view::npos || dot + 1 >= path.size()) return {};
  const std::wstring_view tail = path.substr(dot + 1);
  // The last dot may belong to a folder: "a.b/file" has the tail "b/file", which is no extension.
  // "x.tar.GZ" gives "gz".
  if (tail.find_first_of(L"\\/") != std::wstring_view::npos) return {};
  std::wstring out(tail);
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(c));
  return out;
}

// Built-in rows win over the user's includes, so including "zip" leaves it an archive. An
// extension known only from the include list becomes Common. Upper-case input finds nothing,
// because both the rows and the parsed lists are lower case.
FileKind ClassifyExtension(std::wstring_view lowerExt) {
  if (lowerExt.empty() || lowerExt.size() > kMaxExtensionLength) return FileKind::Unsupported;
  if (lowerExt.size() <= kTableSearchLength) {
    const auto& rows = Sorted().rows;
    auto it = std::lower_bound(rows.begin(), rows.end(), lowerExt, [](const ExtensionKind& row, std::wstring_view key) {
      return std::wstring_view(row.extension) < key;
    });
    if (it != rows.end() && std::wstring_view(it->extension) == lowerExt) return it->kind;
  }
  if (Custom().includesPresent.load(std::memory_order_acquire) &&
      ExtensionListContains(ExtensionListId::Include, lowerExt)) {
    return FileKind::Common;
  }
  return FileKind::Unsupported;
}

// The exclude test comes first, so an extension on both user lists is not listed.
bool IsImageExtension(std::wstring_view lowerExt) {
  if (IsExcluded(lowerExt)) return false;
  return IsImageKind(ClassifyExtension(lowerExt));
}

// Excludes are not consulted here: an excluded "nef" still counts as raw.
bool IsRawExtension(std::wstring_view lowerExt) { return ClassifyExtension(lowerExt) == FileKind::Raw; }

bool ExtensionListContains(ExtensionListId list, std::wstring_view ext) {
  CustomExtensionLists& c = Custom();
  std::lock_guard<std::mutex> lock(c.mutex);
  return SortedContains(list == ExtensionListId::Include ? c.includes : c.excludes, ext);
}

// Anything but ASCII letters and digits ends a token, so "*.PNG; .foo" gives "foo" and "png", and
// "tar.gz" gives two entries. Empty, repeated and over-long tokens are dropped whole, not
// shortened.
std::vector<std::wstring> ParseExtensionList(std::wstring_view text) {
  std::vector<std::wstring> out;
  std::wstring token;
  auto endToken = [&] {
    if (!token.empty() && token.size() <= kMaxExtensionLength &&
        std::find(out.begin(), out.end(), token) == out.end()) {
      out.push_back(token);
    }
    token.clear();
  };
  for (wchar_t c : text) {
    if ((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z')) {
      token.push_back(c);
    } else if (c >= L'A' && c <= L'Z') {
      // In ASCII a capital and its small letter are 32 apart: 'A' is 65, 'a' is 97. This does not
      // depend on the locale.
      token.push_back(static_cast<wchar_t>(c + 32));
    } else {
      endToken();
    }
  }
  // The last token has no separator after it, so it is closed here.
  endToken();
  // SortedContains searches these lists by halves and needs this order.
  std::sort(out.begin(), out.end());
  return out;
}

void SetCustomExtensions(const std::wstring& includes, const std::wstring& excludes) {
  // Parsing happens before the lock is taken, so readers wait only for the two moves and the flag
  // updates.
  std::vector<std::wstring> inc = ParseExtensionList(includes);
  std::vector<std::wstring> exc = ParseExtensionList(excludes);
  CustomExtensionLists& c = Custom();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.includes = std::move(inc);
  c.excludes = std::move(exc);
  c.includesPresent.store(!c.includes.empty(), std::memory_order_release);
  c.excludesPresent.store(!c.excludes.empty(), std::memory_order_release);
}

// Takes the built-in images first, then the user's includes, and passes both through the same
// exclude and kind tests. Included archive names therefore do not get in.
std::vector<std::wstring> BuildImageExtensionList() {
  std::vector<std::wstring> out;
  out.reserve(kBuiltinExtensionCount);
  for (const wchar_t* ext : ImageExtensionTable) {
    if (IsExcluded(ext)) continue;
    if (IsImageKind(ClassifyExtension(ext))) out.emplace_back(ext);
  }
  CustomExtensionLists& c = Custom();
  if (c.includesPresent.load(std::memory_order_acquire)) {
    std::vector<std::wstring> includes;
    {
      std::lock_guard<std::mutex> lock(c.mutex);
      // Works on a copy because IsExcluded and ClassifyExtension lock the same mutex, which is not
      // recursive; calling them with it held would deadlock.
      includes = c.includes;
    }
    for (const std::wstring& ext : includes) {
      if (IsExcluded(ext)) continue;
      if (IsImageKind(ClassifyExtension(ext))) out.push_back(ext);
    }
  }
  std::sort(out.begin(), out.end());
  // unique removes only adjacent repeats, so the sort has to come first. A repeat arises when the
  // user includes a built-in image extension such as "png".
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// "bmp" and "png" give "*.bmp;*.png"; an empty list gives an empty pattern.
std::wstring BuildExtensionFilter(const std::vector<std::wstring>& exts) {
  std::wstring out;
  out.reserve(exts.size() * 8);
  for (const std::wstring& ext : exts) {
    if (!out.empty()) out.push_back(L';');
    out.append(L"*.").append(ext);
  }
  return out;
}

}  // namespace vrellcore
