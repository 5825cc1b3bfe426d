/*
 * A ZIP held in memory is turned into a play order, and single frames are decoded from it on
 * demand. Open checks the bytes and calls BuildFrameList, which collects the image entries and
 * lets ParseFrameJson order them, falling back to name order. Both ways end in AddFrame, which
 * fills frames and names in step. Two kinds of index are in use: positions in the archive's list
 * while building, and the item's own index for extraction, which is what a finished frame stores.
 */
#include "core/ugoira/ugoira_archive.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/base/perf_log.h"
#include "core/decode/dispatch.h"
#include "core/ugoira/ugoira_names.h"
#include "core/base/extensions.h"

namespace vrellcore {

namespace {

constexpr uint64_t kMaxItems = 8192;
constexpr uint64_t kMaxItemBytes = 256ull * 1048576;
constexpr uint64_t kMaxJsonBytes = 4194304;
constexpr size_t kMaxFrames = 4096;
constexpr size_t kMaxNameBytes = 4096;
constexpr int32_t kFallbackDelayMs = 100;
// Shorter delays are replaced by the fallback, not raised to this minimum.
constexpr int32_t kMinDelayMs = 11;
constexpr double kMaxJsonDelay = 60000;
// The members read sit at depth 3 (root object, "frames", an element, its members); the
// parser keeps nothing deeper, so a hostile nesting costs no memory.
constexpr int kKeptJsonDepth = 3;

bool IsJsonName(std::wstring_view leaf) { return leaf == L"animation.json"; }

// A nested archive or ugoira does not count as a frame.
bool IsCandidateKind(FileKind k) {
  return k != FileKind::Unsupported && k != FileKind::Ugoira && k != FileKind::Archive;
}

// Two dots anywhere are enough, so "a..b.jpg" is refused as well.
bool UnsafeName(std::wstring_view name) {
  return name.find(L"..") != std::wstring_view::npos || name.find(L':') != std::wstring_view::npos ||
         (!name.empty() && (name.front() == L'\\' || name.front() == L'/'));
}

int32_t JsonDelay(const nlohmann::json& element) {
  const auto it = element.find("delay");
  if (it == element.end() || !it->is_number()) return kFallbackDelayMs;
  const double v = it->get<double>();
  if (!(v > 0 && v < kMaxJsonDelay)) return kFallbackDelayMs;
  return static_cast<int32_t>(v + 0.5);
}

}  // namespace

// True means the archive opened, not that it has frames; callers check FrameCount. Without a
// share, the caller must keep the data alive while the archive is in use.
bool UgoiraArchive::Open(const uint8_t* data, uint64_t size, std::shared_ptr<const uint8_t[]> share) {
  static const uint8_t kLocalHeader[4] = {0x50, 0x4B, 0x03, 0x04};
  frames.clear();
  names.clear();
  bytes = std::move(share);
  // A ZIP with no entries starts with a different signature and is refused here.
  if (!data || size < 4 || std::memcmp(data, kLocalHeader, 4) != 0) return false;
  if (archive.OpenMemory(data, static_cast<size_t>(size)) != vrellarc::ArchiveResult::Ok) return false;
  if (archive.IsEncrypted()) {
    archive.Close();
    return false;
  }
  BuildFrameList();
  return true;
}

void UgoiraArchive::BuildFrameList() {
  frames.clear();
  names.clear();
  const uint64_t count = archive.ItemCount();
  if (count < 1 || count > kMaxItems) return;

  NameMap fullNames, leafNames;
  std::vector<uint64_t> candidates;
  bool haveJson = false;
  uint64_t jsonIndex = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const vrellarc::ArchiveItem& item = archive.Item(static_cast<size_t>(i));
    // Zero-size entries, such as folders, cannot be frames.
    if (item.size == 0 || item.size > kMaxItemBytes) continue;
    const std::wstring lower = LowerUtf16Units(item.path);
    const std::wstring_view leaf = LeafOfPath(lower);
    // The list may sit in any folder; the first one met is used, and later ones are skipped.
    if (IsJsonName(leaf)) {
      if (!haveJson) {
        haveJson = true;
        jsonIndex = i;
      }
      continue;
    }
    const std::wstring ext = LowerExtension(item.path);
    if (ExtensionListContains(ExtensionListId::Exclude, ext)) continue;
    if (!IsCandidateKind(ClassifyExtension(ext))) continue;
    // emplace keeps the existing value, so when two entries share a lower-cased name the earlier
    // one is found. Both remain candidates for the fallback order.
    fullNames.emplace(lower, i);
    leafNames.emplace(std::wstring(leaf), i);
    candidates.push_back(i);
  }

  if (haveJson && ParseFrameJson(jsonIndex, fullNames, leafNames)) return;

  // Compares the stored paths, not the lower-cased ones, and by character rather than number:
  // "B.jpg" comes before "a.jpg", and "10.jpg" before "2.jpg".
  std::stable_sort(candidates.begin(), candidates.end(), [this](uint64_t a, uint64_t b) {
    return Utf16OrdinalLess(archive.Item(static_cast<size_t>(a)).path, archive.Item(static_cast<size_t>(b)).path);
  });
  // Too many candidates give no frames at all, not a shortened animation.
  if (candidates.empty() || candidates.size() > kMaxFrames) return;
  for (const uint64_t i : candidates) AddFrame(i, kFallbackDelayMs);
  perf::Log("decode", "ugoira json 부재 — 이름순 폴백 frames=%zu delay=%dms", frames.size(), kFallbackDelayMs);
}

bool UgoiraArchive::ParseFrameJson(uint64_t listIndex, const NameMap& fullNames, const NameMap& leafNames) {
  const vrellarc::ArchiveItem& item = archive.Item(static_cast<size_t>(listIndex));
  if (item.size < 1 || item.size > kMaxJsonBytes) return false;
  vrellarc::Buffer buf;
  if (archive.Extract(item.index, buf, nullptr) != vrellarc::ArchiveResult::Ok || !buf.data || buf.size == 0 ||
      buf.size > kMaxJsonBytes)
    return false;

  const char* text = reinterpret_cast<const char*>(buf.data.get());
  const nlohmann::json::parser_callback_t keepShallow = [](int depth, nlohmann::json::parse_event_t,
                                                           nlohmann::json&) { return depth <= kKeptJsonDepth; };
  // With exceptions switched off, malformed text comes back as a discarded value, tested next.
  const nlohmann::json root = nlohmann::json::parse(text, text + buf.size, keepShallow, false);
  if (root.is_discarded() || !root.is_object()) return false;
  const auto list = root.find("frames");
  if (list == root.end() || !list->is_array() || list->empty() || list->size() > kMaxFrames) return false;

  for (const nlohmann::json& element : *list) {
    // An unusable element is skipped and the rest still count, so the animation may be shorter
    // than the list.
    if (!element.is_object()) continue;
    const auto file = element.find("file");
    if (file == element.end() || !file->is_string()) continue;
    const std::string& utf8 = file->get_ref<const std::string&>();
    std::wstring name;
    if (utf8.empty() || utf8.size() > kMaxNameBytes || !DecodeUtf8(utf8, name)) continue;
    name = LowerUtf16Units(name);
    if (name.empty() || UnsafeName(name)) continue;
    // The map keys are lower-case and split at '\', so the name is brought to the same form before
    // the lookup.
    std::replace(name.begin(), name.end(), L'/', L'\\');
    // The full path is tried first, then the file name alone: "Img/01.PNG" looks for "img\01.png",
    // then "01.png". An entry named twice is played twice.
    auto found = fullNames.find(name);
    if (found == fullNames.end()) {
      found = leafNames.find(std::wstring(LeafOfPath(name)));
      if (found == leafNames.end()) continue;
    }
    AddFrame(found->second, JsonDelay(element));
  }
  if (frames.size() >= 2) return true;
  // Drops a lone frame, which would otherwise stand ahead of those the name-order fallback adds.
  frames.clear();
  names.clear();
  return false;
}

void UgoiraArchive::AddFrame(uint64_t listIndex, int32_t delayMs) {
  const vrellarc::ArchiveItem& item = archive.Item(static_cast<size_t>(listIndex));
  UgoiraFrameEntry e;
  e.itemIndex = item.index;
  // Compared while still signed, so a negative delay cannot turn into a huge unsigned one.
  e.delayMs = delayMs < kMinDelayMs ? static_cast<uint32_t>(kFallbackDelayMs) : static_cast<uint32_t>(delayMs);
  frames.push_back(e);
  names.push_back(item.path);
}

bool UgoiraArchive::DecodeFrame(uint64_t frame, ImageData& out, const CancelToken* cancel) {
  return DecodeFrameWithin(frame, 0, 0, ScaleMode::Cover, out, cancel);
}

bool UgoiraArchive::DecodeFrameWithin(uint64_t frame, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                                      const CancelToken* cancel) {
  if (frame >= frames.size()) return false;
  vrellarc::Buffer buf;
  if (archive.Extract(frames[frame].itemIndex, buf, nullptr) != vrellarc::ArchiveResult::Ok || !buf.data ||
      buf.size == 0)
    return false;
  // The stored name supplies the extension passed to the dispatcher along with the bytes.
  const std::wstring ext = LowerExtension(names[frame]);
  return LoadImageFromMemory(buf.data.get(), buf.size, maxW, maxH, mode, out, nullptr, cancel, ext.c_str());
}

}  // namespace vrellcore
