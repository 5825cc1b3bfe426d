// The texts and images the details control asks for as it paints (LVN_GETDISPINFOW): the
// name, the type, the dimensions the engine knows, the size and the modified time, built into
// rotating buffers the control copies at once. A folder on a mount that may stall is never read
// from here: its files show only what is already known.
#include <cstdio>
#include <cwchar>
#include <ctime>

#include "platform/shell/shell_files.h"
#include "platform/text/text.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/details/details_view.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/pane/list_model.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;

namespace explorer {
namespace {

// The size of one cell text with its closing zero: Copy cuts longer texts to 95 characters.
constexpr size_t kBufferChars = 96;

// Whether `types` lists `type` as one of its '|'-separated entries.
bool InGroup(const wchar_t* types, const std::wstring& type) {
  // Whole entries are compared, case included: a plain search would find "JPE" inside "JPEG". For
  // "TIFF" in "TIF|TIFF|PSD" the first entry spans 0 to 3 and fails, the second spans 4 to 8 and
  // matches.
  const std::wstring all = types;
  size_t start = 0;
  while (start <= all.size()) {
    const size_t bar = all.find(L'|', start);
    const size_t end = bar == std::wstring::npos ? all.size() : bar;
    // Empty entries are passed over, so an empty type belongs to no group.
    if (end > start && all.compare(start, end - start, type) == 0) return true;
    if (bar == std::wstring::npos) break;
    start = bar + 1;
  }
  return false;
}

void Copy(wchar_t* buffer, const std::wstring& text) {
  const size_t n = std::min(text.size(), kBufferChars - 1);
  std::wmemcpy(buffer, text.data(), n);
  buffer[n] = L'\0';
}

// The folder part of a path: up to its last separator.
std::wstring FolderPart(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"/\\");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

}  // namespace

// The last entry must stay last and empty: BadgeColour falls back on index 9 for a type that no
// group lists. The types are in capitals because InGroup compares them exactly.
const BadgeGroup kBadgeGroups[10] = {
    {L"JPG|JPEG|JPE|JFIF", RGB(230, 126, 34)},
    {L"PNG|APNG", RGB(41, 128, 185)},
    {L"GIF", RGB(142, 68, 173)},
    {L"WEBP", RGB(22, 160, 133)},
    {L"AVIF|HEIC|HEIF|JXL|BPG", RGB(39, 174, 96)},
    {L"SVG|SVGZ", RGB(194, 24, 91)},
    {L"TIF|TIFF|PSD", RGB(52, 73, 94)},
    {L"ZIP|RAR|7Z|ALZ|EGG|TAR|CBZ|CBR|CB7|CBT", RGB(141, 110, 99)},
    {L"CR2|CR3|CRW|NEF|NRW|ARW|SRF|SR2|DNG|RAF|ORF|RW2|RWL|PEF|SRW|KDC|DCR|MRW|MEF|MOS|IIQ|3FR|ERF|X3F|RAW",
     RGB(192, 57, 43)},
    {L"", RGB(127, 140, 141)},
};

COLORREF BadgeColour(const std::wstring& type) {
  for (const BadgeGroup& g : kBadgeGroups)
    if (g.types[0] && InGroup(g.types, type)) return g.colour;
  return kBadgeGroups[9].colour;
}

// Below 1 MB the size is rounded up to whole kilobytes, so a file of 1 byte shows 1 KB and one of
// 1500 bytes 2 KB, while an empty one shows 0 KB. Above that, 1572864 bytes show as 1.5 MB, and
// from 1 GB on there are two decimals.
std::wstring SizeText(std::uint64_t bytes) {
  wchar_t text[48];
  if (bytes >= 1073741824ull)
    std::swprintf(text, 48, L"%.2f GB", static_cast<double>(bytes) / 1073741824.0);
  else if (bytes < 1048576ull)
    std::swprintf(text, 48, L"%llu KB", static_cast<unsigned long long>((bytes + 1023) / 1024));
  else
    std::swprintf(text, 48, L"%.1f MB", static_cast<double>(bytes) / 1048576.0);
  return text;
}

// Takes calendar values, with the month counted from 1 and the full year.
std::wstring ModifiedTimeText(int year, int month, int day, int hour, int minute) {
  wchar_t text[48];
  std::swprintf(text, 48, L"%04u-%02u-%02u %02u:%02u", static_cast<unsigned>(year), static_cast<unsigned>(month),
                static_cast<unsigned>(day), static_cast<unsigned>(hour), static_cast<unsigned>(minute));
  return text;
}

// Remembers the answer for the last folder asked about, so rows of one folder need a single check.
// The state is -1 for unknown, 0 for no and 1 for yes; -1 is needed because a path without a
// folder part would otherwise match the empty starting value. Reload sets it back to -1.
bool ExpDetailsView::OnSlowMount(const std::wstring& path) {
  const std::wstring folder = FolderPart(path);
  if (slowFolderState < 0 || folder != slowFolder) {
    slowFolder = folder;
    slowFolderState = IsSlowDrivePath(path) ? 1 : 0;
  }
  return slowFolderState == 1;
}

// The text is kept by index, the "-" of a failed or skipped read too, so painting a row again does
// not touch the disk. Indices can stand for other files after a list change, which is why Reload
// empties the cache.
const std::wstring& ExpDetailsView::ModifiedText(int index, const std::wstring& path) {
  const auto found = modifiedCache.find(index);
  if (found != modifiedCache.end()) return found->second;
  std::wstring text = L"-";
  // Archive entries have no time of their own; a slow mount is not asked while painting.
  if (path.size() >= 2 && path.find(L"::") == std::wstring::npos && !OnSlowMount(path)) {
    struct tm local {};
    // tm counts years from 1900 and months from 0, hence the additions.
    if (plat::shellfs::LastWriteLocalTime(plat::WideToUtf8(path), &local))
      text = ModifiedTimeText(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
  }
  return modifiedCache.emplace(index, std::move(text)).first->second;
}

// The up item comes first, then the tiles, then the file rows. With an up item and two tiles, item
// 0 is the up item, 1 and 2 are tiles 0 and 1, and item 3 is the first row. The name column and
// the type-ahead both use this, so typing matches what is shown.
std::wstring ExpDetailsView::NameOfItem(int item) const {
  const int leading = LeadingCount();
  if (item >= 0 && item < leading) {
    if (hasUpTile && item == 0) return upTileLabel;
    const size_t tile = static_cast<size_t>(item - (hasUpTile ? 1 : 0));
    return tile < tiles.size() ? tiles[tile].name : std::wstring();
  }
  const int index = IndexOfItem(item);
  if (index < 0 || !model || !model->list) return {};
  return GridFileName(model->list->PathAt(static_cast<std::uint64_t>(index)));
}

// Fills in only what the mask asks for. An image that is not available leaves iImage as the
// control set it.
void ExpDetailsView::FillDisplayInfo(NMLVDISPINFOW* info) {
  LVITEMW& item = info->item;
  if (!(item.mask & (LVIF_TEXT | LVIF_IMAGE))) return;
  const int leading = LeadingCount();
  if (item.iItem >= 0 && item.iItem < leading) {
    if ((item.mask & LVIF_IMAGE) && folderIconIndex >= 0) item.iImage = folderIconIndex;
    if (item.mask & LVIF_TEXT) {
      // Each text handed out stays intact while the next seven are built, since the control reads
      // the pointer only after this returns.
      wchar_t* buffer = textBuffers[nextBuffer];
      nextBuffer = (nextBuffer + 1) % 8;
      buffer[0] = L'\0';
      // Tiles show the folder type in the second column and the up item does not; their other
      // columns stay empty.
      const bool up = hasUpTile && item.iItem == 0;
      if (item.iSubItem == 0)
        Copy(buffer, NameOfItem(item.iItem));
      else if (item.iSubItem == 1 && !up)
        Copy(buffer, Lang("Explorer.TypeFolder"));
      item.pszText = buffer;
    }
    return;
  }
  const int index = IndexOfItem(item.iItem);
  if (index < 0 || !model || !model->list) return;
  const std::wstring path = model->list->PathAt(static_cast<std::uint64_t>(index));
  if (item.mask & LVIF_IMAGE) {
    const int badge = BadgeIndex(UpperExtension(path));
    if (badge >= 0) item.iImage = badge;
  }
  if (!(item.mask & LVIF_TEXT)) return;
  wchar_t* buffer = textBuffers[nextBuffer];
  nextBuffer = (nextBuffer + 1) % 8;
  // Emptied first, so a column the switch does not know shows nothing instead of an older text.
  buffer[0] = L'\0';
  switch (item.iSubItem) {
    case 0: Copy(buffer, GridFileName(path)); break;
    case 1: Copy(buffer, UpperExtension(path)); break;
    case 2: {
      std::uint32_t w = 0, h = 0;
      // On a slow mount only the sizes the engine remembers: its other sources read the file.
      const bool known = engine && (OnSlowMount(path) ? engine->GetKnownImageSize(index, &w, &h)
                                                      : engine->GetImageSize(index, &w, &h));
      // A size with a zero side counts as unknown and shows "-".
      if (known && w && h) std::swprintf(buffer, kBufferChars, L"%u x %u", w, h);
      else Copy(buffer, L"-");
      break;
    }
    case 3: Copy(buffer, SizeText(model->list->EntrySize(static_cast<std::uint64_t>(index)))); break;
    case 4: Copy(buffer, ModifiedText(index, path)); break;
    default: break;
  }
  item.pszText = buffer;
}

}  // namespace explorer
