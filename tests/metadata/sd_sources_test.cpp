// The generation sources of a PNG file: which chunks fill which slot, the order of the
// readers' tests, the raw rows of the dump and their cuts, and hostile texts (deep nesting,
// inflation far past the cap, damaged streams).
#include <gtest/gtest.h>

#include <string>

#include "tests/metadata/meta_fixtures.h"
#include "tests/metadata/sd_fixtures.h"
#include "viewer/metadata/read/meta_text.h"
#include "viewer/metadata/read/sd_sources.h"

using metadata::ExifInfo;
using metadata::MetaDump;
using metadata::MetaTextRow;

namespace {

using namespace sdfix;
using metadata::SdSources;

// Four bare bytes without a closing zero, as a chunk type stands in the file, so they must not be
// handled as C strings.
const std::uint8_t kText[4] = {'t', 'E', 'X', 't'};
const std::uint8_t kZtxt[4] = {'z', 'T', 'X', 't'};
const std::uint8_t kItxt[4] = {'i', 'T', 'X', 't'};

// Callers often pass a temporary chunk and read the slot afterwards, so the sources have to copy
// what they keep.
void Take(SdSources& s, const std::uint8_t type[4], const Bytes& b) { s.TakePngText(type, b.data(), b.size()); }

TEST(SdSourcesTest, ChunksFillTheirSlotOnce) {
  const std::string text = "a cat\nSteps: 20";
  struct Case {
    const char* what;
    const std::uint8_t* type;
    Bytes data;
    std::string stored;
  };
  // An empty stored text means that the chunk was refused or had nothing to keep. A compressed
  // text needs method 0, while a plain iTXt is taken even with method 5. In the handmade iTXt
  // chunks the three zeros are the keyword's end, the flag and the method; the first then breaks
  // off inside the language, the second before the translated keyword has its end.
  const Case cases[] = {
      {"tEXt", kText, TextChunk("parameters", text), text},
      {"zTXt method 0", kZtxt, ZtxtChunk("parameters", text), text},
      {"zTXt method 1", kZtxt, ZtxtChunk("parameters", text, 1), ""},
      {"iTXt plain", kItxt, ItxtChunk("parameters", text, 0, 0), text},
      {"iTXt plain ignores the method", kItxt, ItxtChunk("parameters", text, 0, 5), text},
      {"iTXt compressed", kItxt, ItxtChunk("parameters", text, 1, 0), text},
      {"iTXt flag 1 method 1", kItxt, ItxtChunk("parameters", text, 1, 1), ""},
      {"iTXt without a language terminator", kItxt, Bytes{'p', 'a', 'r', 'a', 'm', 'e', 't', 'e', 'r', 's', 0, 0, 0, 'e', 'n'},
       ""},
      {"iTXt whose language ends the chunk", kItxt,
       Bytes{'p', 'a', 'r', 'a', 'm', 'e', 't', 'e', 'r', 's', 0, 0, 0, 'e', 0}, ""},
      {"no zero byte", kText, Bytes{'p', 'a', 'r', 'a', 'm', 'e', 't', 'e', 'r', 's'}, ""},
      {"keyword in another case", kText, TextChunk("Parameters", text), ""},
      {"another chunk type", (const std::uint8_t*)"tIME", TextChunk("parameters", text), ""},
      {"an empty text", kText, TextChunk("parameters", ""), ""},
  };
  for (const Case& c : cases) {
    // New sources for each case, because a filled slot would hide what the next chunk does.
    SdSources s;
    Take(s, c.type, c.data);
    EXPECT_EQ(s.Text(SdSources::kParameters), c.stored) << c.what;
  }
  SdSources s;
  Take(s, kText, TextChunk("parameters", "first"));
  // The second text is dropped, so the first chunk with a keyword wins, whereas Comment still
  // finds its own slot free.
  Take(s, kText, TextChunk("parameters", "second"));
  Take(s, kZtxt, ZtxtChunk("Comment", "c"));
  EXPECT_EQ(s.Text(SdSources::kParameters), "first");
  EXPECT_EQ(s.Text(SdSources::kComment), "c");
  // Walks all slots to check that the name Keyword gives for an index leads a chunk back to that
  // same index.
  for (int i = 0; i < SdSources::kSlotCount; ++i) {
    SdSources one;
    Take(one, kText, TextChunk(SdSources::Keyword(i), "v"));
    EXPECT_EQ(one.Text(i), "v") << SdSources::Keyword(i);
  }
}

TEST(SdSourcesTest, DispatchOrderAndRawRows) {
  // The sampler, node 3, names its positive input as output 0 of node 6, so the prompt is found by
  // following that link to the text "from comfy".
  const std::string graph = R"({"6":{"class_type":"CLIPTextEncode","inputs":{"text":"from comfy"}},)"
                            R"("3":{"class_type":"KSampler","inputs":{"positive":["6",0]}}})";
  const std::string a1111 = "a cat\nNegative prompt: blurry\nSteps: 20";
  MetaDump dump;
  // The workflow is offered first but listed last: the rows come out as parameters, prompt,
  // workflow, whatever the order of arrival. The second parameters text adds no row. The graph
  // wins over a usable A1111 text, and sdParametersText then stays empty.
  ExifInfo info = ResolveTexts({{"workflow", "{}"}, {"parameters", a1111}, {"prompt", graph}, {"parameters", "second"}}, &dump);
  EXPECT_EQ(info.sdTool, L"ComfyUI");
  EXPECT_EQ(info.sdPrompt, L"from comfy");
  EXPECT_TRUE(info.sdParametersText.empty());
  ASSERT_EQ(dump.textRows.size(), 3u);
  EXPECT_EQ(dump.textRows[0], MetaTextRow(L"parameters", metafix::W(a1111)));
  EXPECT_EQ(dump.textRows[1].first, L"prompt");
  EXPECT_EQ(dump.textRows[2], MetaTextRow(L"workflow", L"{}"));

  info = ResolveTexts({{"Parameters", a1111}});
  EXPECT_FALSE(info.hasSd);
  EXPECT_TRUE(info.sdParametersText.empty());

  // A text without settings is not recognised as generation data, but it is still handed on as the
  // plain parameters text.
  info = ResolveTexts({{"parameters", "a caption only"}});
  EXPECT_FALSE(info.hasSd);
  EXPECT_EQ(info.sdParametersText, L"a caption only");

  info = ResolveTexts({{"parameters", a1111}});
  EXPECT_EQ(info.sdTool, L"A1111");
  EXPECT_EQ(info.sdNegative, L"blurry");
  EXPECT_EQ(info.sdParametersText, metafix::W(a1111));

  // NovelAI comes before InvokeAI, InvokeAI before the ComfyUI graph.
  info = ResolveTexts({{"prompt", graph}, {"invokeai_metadata", R"({"prompt":"invoke"})"}, {"Software", "NovelAI"},
                       {"Description", "nai"}});
  // The Description alone is enough for NovelAI here, as no Comment is given.
  EXPECT_EQ(info.sdTool, L"NovelAI");
  info = ResolveTexts({{"prompt", graph}, {"invokeai_metadata", R"({"prompt":"invoke"})"}});
  EXPECT_EQ(info.sdTool, L"InvokeAI");
  // A reader that finds nothing hands over to the next test.
  info = ResolveTexts({{"invokeai_metadata", "[]"}, {"sd-metadata", "{}"}, {"prompt", graph}});
  EXPECT_EQ(info.sdTool, L"ComfyUI");

  // A record that already holds parameters runs no reader, but the dump still lists the texts.
  SdSources s;
  Take(s, kText, TextChunk("parameters", a1111));
  ExifInfo done;
  done.hasSd = true;
  done.sdTool = L"A1111";
  MetaDump d2;
  s.Resolve(done, &d2);
  EXPECT_TRUE(done.sdPrompt.empty());
  EXPECT_EQ(d2.textRows.size(), 1u);
  // Nothing collected: nothing happens.
  SdSources none;
  ExifInfo untouched;
  none.Resolve(untouched, &d2);
  EXPECT_FALSE(untouched.hasSd);
  // The dump still holds its one row from the call before, so empty sources add nothing to it.
  EXPECT_EQ(d2.textRows.size(), 1u);
}

// A CJK text repeated past a cap: the cut lands inside a character unless it is moved back.
std::string Hangul(std::size_t bytes) {
  // The last character may pass the requested size by up to two bytes, which the reserve covers.
  // For 2 MiB the result is 2097154 bytes.
  std::string out;
  out.reserve(bytes + 3);
  out += "x";  // shifts the three-byte characters off the cap's alignment
  while (out.size() < bytes) out += "\xEA\xB0\x80";  // U+AC00
  return out;
}

TEST(SdSourcesTest, RawRowsAreCutOnWholeCharacters) {
  const std::string text = Hangul(2u << 20);
  MetaDump dump;
  metadata::AddSdTextRow(dump, "workflow", text);
  ASSERT_EQ(dump.textRows.size(), 1u);
  const std::wstring& row = dump.textRows[0].second;
  const std::wstring tail = L"\n\u2026 (truncated)";
  ASSERT_GT(row.size(), tail.size());
  EXPECT_EQ(row.substr(row.size() - tail.size()), tail);
  const std::wstring body = row.substr(0, row.size() - tail.size());
  EXPECT_EQ(body[0], L'x');
  // One x and as many whole three-byte characters as fit in the rest of the limit; the division
  // drops a split one. With a limit of 12 bytes that would be 1 + 11 / 3 = 4 characters in 10
  // bytes.
  EXPECT_EQ(body.size(), 1 + (metadata::kTextRowLimit - 1) / 3);
  // Half a character at the cut would decode to something other than these two letters.
  EXPECT_EQ(body.find_first_not_of(L"x\uAC00"), std::wstring::npos);

  const std::string ascii(2u << 20, 'w');
  MetaDump plain;
  metadata::AddSdTextRow(plain, "workflow", ascii);
  ASSERT_EQ(plain.textRows.size(), 1u);
  // One-byte characters need no step back, so the cut falls exactly on the limit, and the tail
  // comes on top of it.
  EXPECT_EQ(plain.textRows[0].second, std::wstring(metadata::kTextRowLimit, L'w') + tail);
  // A text of white space alone gives no row, so the count stays at one.
  metadata::AddSdTextRow(plain, "prompt", "  \n ");
  EXPECT_EQ(plain.textRows.size(), 1u);
}

TEST(SdSourcesTest, SlotsAreCutOnWholeCharactersAtTheCap) {
  const std::string text = Hangul(SdSources::kSlotLimit + 100);
  // Plain, zTXt and compressed iTXt texts reach the slot by different ways, and the same cut must
  // hold for each.
  for (int form = 0; form < 3; ++form) {
    SdSources s;
    if (form == 0) Take(s, kText, TextChunk("Description", text));
    if (form == 1) Take(s, kZtxt, ZtxtChunk("Description", text));
    if (form == 2) Take(s, kItxt, ItxtChunk("Description", text, 1, 0));
    const std::string& kept = s.Text(SdSources::kDescription);
    EXPECT_LE(kept.size(), SdSources::kSlotLimit) << form;
    // Stepping back out of a split three-byte character costs at most two bytes, so a shorter text
    // would have lost a whole character too many.
    EXPECT_GT(kept.size(), SdSources::kSlotLimit - 3) << form;
    EXPECT_EQ((kept.size() - 1) % 3, 0u) << form;
    const std::wstring wide = metadata::TextFromBytes(kept.data(), kept.size());
    EXPECT_EQ(wide.size(), 1 + (kept.size() - 1) / 3) << form;  // strict UTF-8, not the code page
  }
}

TEST(SdSourcesTest, InflationIsHeldAtTheCapAndDamageKeepsTheFirstPart) {
  const std::string big(10u << 20, 'z');
  SdSources s;
  std::size_t held = 0;
  for (int i = 0; i < SdSources::kSlotCount; ++i) {
    Take(s, kZtxt, ZtxtChunk(SdSources::Keyword(i), big));
    EXPECT_EQ(s.Text(i).size(), SdSources::kSlotLimit) << i;
    // Capacity and not size, so memory set aside while the text grew counts too. Eleven texts at
    // the 4 MiB cap come to 44 MiB, which leaves less than 6 MiB for such spare room.
    held += s.Text(i).capacity();
  }
  EXPECT_LT(held, 50u << 20);
  ExifInfo info;
  MetaDump dump;
  s.Resolve(info, &dump);
  EXPECT_EQ(dump.textRows.size(), 11u);

  std::string text;
  for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i) + "\n";
  Bytes chunk = ZtxtChunk("parameters", text);
  // Half of the compressed stream is gone, so inflation runs out of input before its end marker.
  chunk.resize(chunk.size() / 2);  // no end, no checksum
  SdSources damaged;
  Take(damaged, kZtxt, chunk);
  const std::string& kept = damaged.Text(SdSources::kParameters);
  EXPECT_GT(kept.size(), 1000u);
  // Compares what was kept with the same length of the original: it has to be a true beginning of
  // the text, with no stray bytes after it.
  EXPECT_EQ(text.compare(0, kept.size(), kept), 0);
}

// Every slot holds 4 MiB of '[': each reader parses and frees it without recursion and
// without an exception, and nothing is recognised.
TEST(SdSourcesTest, DeepNestingInEverySlot) {
  // Each bracket opens one more level, about four million in all, so a parser or a destructor that
  // took a stack frame per level would crash the test.
  const std::string deep(SdSources::kSlotLimit, '[');
  SdSources s;
  for (int i = 0; i < SdSources::kSlotCount; ++i) Take(s, kText, TextChunk(SdSources::Keyword(i), deep));
  const std::string sui = "sui_image_params" + std::string(SdSources::kSlotLimit, '[');
  Take(s, kText, TextChunk("fooocus_scheme", "json"));
  ExifInfo info;
  MetaDump dump;
  s.Resolve(info, &dump);
  EXPECT_FALSE(info.hasSd);
  EXPECT_TRUE(info.sdParams.empty());
  // The same through the NovelAI, SwarmUI-in-parameters and ComfyUI tests.
  SdSources nai;
  // Starts from empty sources, because the slots of the first are already full and would not take
  // these texts.
  Take(nai, kText, TextChunk("Software", "NovelAI"));
  Take(nai, kText, TextChunk("Comment", deep));
  Take(nai, kText, TextChunk("parameters", sui));
  Take(nai, kText, TextChunk("prompt", deep + "]"));
  // The opening {"nodes": is nine characters long, so with the brackets the text ends one byte
  // below the cap and is stored whole.
  Take(nai, kText, TextChunk("workflow", "{\"nodes\":" + std::string(SdSources::kSlotLimit - 10, '[')));
  ExifInfo none;
  nai.Resolve(none, nullptr);
  EXPECT_FALSE(none.hasSd);
}

}  // namespace
