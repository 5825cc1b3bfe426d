#pragma once
// The generation-parameter sources of one PNG file: the texts of eleven keywords, collected
// chunk by chunk during the walk, then one reader chosen by a fixed order of tests. With the
// dialog's dump every collected text is also listed raw.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace metadata {

struct ExifInfo;
struct MetaDump;

class SdSources {
 public:
  // The keywords in the order of the dump's raw rows.
  enum Slot : int {
    kParameters,
    kPrompt,
    kWorkflow,
    kComment,
    kDescription,
    kSoftware,
    kSource,
    kInvokeAI,
    kSdMetadata,
    kFooocusScheme,
    kSuiImageParams,
    kSlotCount
  };
  static const char* Keyword(int slot);

  // A slot's text as stored, never more than kSlotLimit bytes.
  static constexpr std::size_t kSlotLimit = 4u << 20;

  // Offers one tEXt, zTXt or iTXt chunk (its data without length and CRC). The first chunk of
  // each keyword fills its slot; others, unknown keywords and unsupported compression are
  // ignored. A cut text ends on a whole UTF-8 character.
  void TakePngText(const std::uint8_t chunkType[4], const std::uint8_t* data, std::size_t size);

  // Runs the first reader whose test matches and recognises the texts, unless `out` already
  // holds generation parameters; with `dump`, every filled slot becomes one raw text row.
  void Resolve(ExifInfo& out, MetaDump* dump) const;

  const std::string& Text(int slot) const { return slots_[static_cast<std::size_t>(slot)]; }
  bool Empty() const;

  // The readers, each over its slots; true when it recognised them.
  bool ReadNovelAI(ExifInfo& out) const;
  bool ReadInvokeAI(ExifInfo& out) const;
  bool ReadInvokeAILegacy(ExifInfo& out) const;
  bool ReadFooocus(ExifInfo& out) const;
  bool ReadComfyUI(ExifInfo& out) const;

 private:
  std::array<std::string, kSlotCount> slots_;
};

// SwarmUI's JSON, from its own slot or from "parameters".
bool ReadSwarmUI(const std::string& text, ExifInfo& out);

// Appends {keyword, text} to the dump's text rows: at most the first kTextRowLimit bytes
// (cut back to a whole UTF-8 character) as display text, then "\n… (truncated)" when the
// text was longer. An empty display text adds nothing.
inline constexpr std::size_t kTextRowLimit = 1u << 20;
void AddSdTextRow(MetaDump& dump, const char* keyword, const std::string& text);

}  // namespace metadata
