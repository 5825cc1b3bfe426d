/*
 * Collects the texts of known PNG keywords into slots and later turns them into generation
 * parameters. Chunks come in through TakePngText one at a time, and each usable one is copied or
 * inflated into its keyword's slot. Once the chunks are in, Resolve walks a chain of tests over
 * the slots and stops at the first reader that returns true; a reader that returns false lets the
 * next test run. The slots are the only state shared between the two steps, and Resolve leaves
 * them unchanged, so the raw dump rows show what was stored.
 */
#include "viewer/metadata/read/sd_sources.h"

#include <cstring>

#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/read/a1111_text.h"
#include "viewer/metadata/read/meta_text.h"

namespace metadata {
namespace {

// Index i stands for the same keyword here, in the Slot enum and in slots_, so the three orders
// must agree: kInvokeAI is 7 and kKeywords[7] is "invokeai_metadata".
constexpr const char* kKeywords[SdSources::kSlotCount] = {
    "parameters", "prompt", "workflow", "Comment", "Description", "Software",
    "Source", "invokeai_metadata", "sd-metadata", "fooocus_scheme", "sui_image_params"};

bool IsType(const std::uint8_t type[4], const char* name) { return std::memcmp(type, name, 4) == 0; }

bool StartsWith(const std::string& s, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  return s.size() >= n && s.compare(0, n, prefix) == 0;
}

// The length of `text` without a last UTF-8 sequence that the end cuts short: inflation
// stops at its cap wherever the stream is, and a damaged stream ends anywhere.
std::size_t WholeCharacterLength(const std::string& text) {
  const std::size_t n = text.size();
  // Looks back for the lead byte of the last sequence. For a text ending in E2 80, back 2 finds
  // E2, which needs 3 bytes, so the length becomes n - 2; with E2 80 A6 the lead is at back 3 and
  // nothing is cut. Four continuation bytes in a row also leave the length as it is.
  for (std::size_t back = 1; back <= 4 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(text[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return need > back ? n - back : n;
  }
  return n;
}

// Stores the bytes in the slot in one allocation of their size.
void Store(std::string& slot, const std::uint8_t* bytes, std::size_t size) {
  const std::size_t cut = Utf8CutLength(reinterpret_cast<const char*>(bytes), size, SdSources::kSlotLimit);
  slot.assign(reinterpret_cast<const char*>(bytes), cut);
}

void StoreInflated(std::string& slot, const std::uint8_t* stream, std::size_t size) {
  std::string text;
  // Inflating into a local keeps the slot empty on failure, so a later chunk of the same keyword
  // can still fill it.
  if (!InflateText(stream, size, text)) return;
  slot.assign(text.data(), text.size() >= kInflateLimit ? WholeCharacterLength(text) : text.size());
}

}  // namespace

const char* SdSources::Keyword(int slot) { return slot >= 0 && slot < kSlotCount ? kKeywords[slot] : ""; }

bool SdSources::Empty() const {
  for (const std::string& s : slots_)
    if (!s.empty()) return false;
  return true;
}

void SdSources::TakePngText(const std::uint8_t chunkType[4], const std::uint8_t* data, std::size_t size) {
  if (!chunkType || !data || size == 0) return;
  // The first NUL ends the keyword. As k < size, the subtractions below cannot wrap.
  const auto* zero = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
  if (!zero) return;
  const std::size_t k = static_cast<std::size_t>(zero - data);
  int slot = -1;
  for (int i = 0; i < kSlotCount; ++i)
    if (std::strlen(kKeywords[i]) == k && std::memcmp(kKeywords[i], data, k) == 0) slot = i;
  // A chunk whose text is empty leaves its slot empty and so does not count as the first one.
  if (slot < 0 || !slots_[static_cast<std::size_t>(slot)].empty()) return;
  std::string& out = slots_[static_cast<std::size_t>(slot)];

  if (IsType(chunkType, "tEXt")) {
    Store(out, data + k + 1, size - k - 1);
  } else if (IsType(chunkType, "zTXt")) {
    // One method byte follows the NUL, and 0 means deflate. The size test must come first, as it
    // makes data[k + 1] readable.
    if (size < k + 2 || data[k + 1] != 0) return;
    StoreInflated(out, data + k + 2, size - k - 2);
  } else if (IsType(chunkType, "iTXt")) {
    if (size <= k + 3) return;
    const std::uint8_t flag = data[k + 1], method = data[k + 2];
    const std::uint8_t* p = data + k + 3;
    const std::uint8_t* end = data + size;
    const auto* langEnd = static_cast<const std::uint8_t*>(std::memchr(p, 0, static_cast<std::size_t>(end - p)));
    // After the two flag bytes come the language, a NUL, the translated keyword, a NUL and the
    // text. This test leaves at least one byte for the next search.
    if (!langEnd || langEnd + 1 >= end) return;
    p = langEnd + 1;
    const auto* transEnd = static_cast<const std::uint8_t*>(std::memchr(p, 0, static_cast<std::size_t>(end - p)));
    if (!transEnd) return;
    const std::uint8_t* text = transEnd + 1;
    const std::size_t textSize = static_cast<std::size_t>(end - text);
    // The method byte counts only when the flag says the text is compressed.
    if (flag == 0) Store(out, text, textSize);
    else if (method == 0) StoreInflated(out, text, textSize);
  }
}

void SdSources::Resolve(ExifInfo& out, MetaDump* dump) const {
  if (Empty()) return;
  // Parameters that are already present skip the readers but not the dump rows below.
  if (!out.hasSd) {
    const std::string& parameters = Text(kParameters);
    bool done = false;
    if (StartsWith(Text(kSoftware), "NovelAI")) done = ReadNovelAI(out);
    if (!done && !Text(kInvokeAI).empty()) done = ReadInvokeAI(out);
    if (!done && !Text(kSdMetadata).empty()) done = ReadInvokeAILegacy(out);
    if (!done && !Text(kFooocusScheme).empty()) done = ReadFooocus(out);
    if (!done && !Text(kSuiImageParams).empty()) done = ReadSwarmUI(Text(kSuiImageParams), out);
    // The marker is 16 characters long, so a shorter text cannot hold it. This test has to precede
    // the plain-text reading of the same slot, which would otherwise take SwarmUI's JSON.
    if (!done && parameters.size() >= 16 && parameters.find("sui_image_params") != std::string::npos)
      done = ReadSwarmUI(parameters, out);
    if (!done && (!Text(kPrompt).empty() || !Text(kWorkflow).empty())) done = ReadComfyUI(out);
    if (!done && !parameters.empty()) {
      // The text is kept even when parsing fails; only the tool name depends on success.
      out.sdParametersText = TextFromBytes(parameters.data(), parameters.size());
      if (ParseA1111Text(out.sdParametersText, out)) out.sdTool = L"A1111";
    }
  }
  if (dump)
    for (int i = 0; i < kSlotCount; ++i)
      if (!Text(i).empty()) AddSdTextRow(*dump, kKeywords[i], Text(i));
}

void AddSdTextRow(MetaDump& dump, const char* keyword, const std::string& text) {
  const std::size_t cut = Utf8CutLength(text.data(), text.size(), kTextRowLimit);
  std::wstring shown = TextFromBytes(text.data(), cut);
  // Tested before the suffix is added, so that a row never consists of the truncation mark alone.
  if (shown.empty()) return;
  if (text.size() > kTextRowLimit) shown += L"\n\u2026 (truncated)";
  // Widens byte by byte, which is right for ASCII keywords such as those in kKeywords.
  std::wstring key(keyword, keyword + std::strlen(keyword));
  dump.textRows.emplace_back(std::move(key), std::move(shown));
}

}  // namespace metadata
