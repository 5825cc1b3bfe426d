// The JSON forms of NovelAI, InvokeAI, Fooocus and SwarmUI through the sources' dispatch:
// value texts, key fallbacks, row order, and wrong JSON types that give no row and no
// exception.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "tests/metadata/meta_fixtures.h"
#include "tests/metadata/sd_fixtures.h"
#include "viewer/metadata/read/sd_json.h"
#include "viewer/metadata/read/sd_sources.h"

using metadata::ExifInfo;

namespace {

using namespace sdfix;
using metadata::json;

TEST(SdJsonTest, ValueTexts) {
  // The texts are raw strings, so the JSON parser and not the compiler decodes the escapes. The
  // first row loses its outer spaces, keeps the tab and gets a space for U+0001.
  // 18446744073709551615 is the largest unsigned 64-bit value and would change on the way through
  // a signed integer or a double.
  const struct {
    const char* json;
    std::wstring text;
  } cases[] = {
      {R"("  a\tb\u0001c  ")", L"a\tb c"},
      {"true", L"true"},
      {"false", L"false"},
      {"0", L"0"},
      {"-12", L"-12"},
      {"18446744073709551615", L"18446744073709551615"},
      {"7.0", L"7"},
      {"4.55", L"4.55"},
      {"0.35", L"0.35"},
      {"null", L""},
      {"[1]", L""},
      {R"({"a":1})", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(metadata::JsonText(json::parse(c.json)), c.text) << c.json;
  // A discarded value is what the JSON library hands back for unparsable input when exceptions are
  // off, so it has to read as no text.
  EXPECT_EQ(metadata::JsonText(json(json::value_t::discarded)), L"");
  // 1e308 written out is a 1 and 308 zeros, hence 309 characters. Only the first three are
  // compared, because the nearest double is not the exact power of ten and its later digits may
  // differ.
  const std::wstring huge = metadata::JsonText(json::parse("1e308"));
  EXPECT_EQ(huge.size(), 309u);
  EXPECT_EQ(huge.substr(0, 3), L"100");
}

TEST(SdJsonTest, NumberTextsIgnoreTheNumericLocale) {
  const std::string dir = metafix::GermanLocaleDir();
  ASSERT_FALSE(dir.empty());
  // glibc looks for locales under LOCPATH, so it must be set before setlocale asks for the German
  // one.
  setenv("LOCPATH", dir.c_str(), 1);
  // This locale writes a decimal comma, so a number printed through the C library's locale would
  // come out as 6,5.
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
  const std::wstring text = metadata::JsonText(json::parse("6.5"));
  // The locale belongs to the whole process, so it goes back to C before the check and before
  // other tests run.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(text, L"6.5");
}

TEST(SdJsonTest, FirstTextAndSize) {
  const json o = json::parse(R"({"a":"","b":[1],"c":0,"d":"x","width":832,"height":1216.0})");
  // The keys are tried in the order of the list: zz is missing, a is empty, b is an array without
  // a text, and c gives "0", so d is not reached. A zero counts as a text and does not fall
  // through.
  EXPECT_EQ(metadata::JsonFirstText(o, {"zz", "a", "b", "c", "d"}), L"0");
  EXPECT_EQ(metadata::JsonFirstText(o, {"a", "b"}), L"");
  EXPECT_EQ(metadata::JsonFirstText(json::parse("[1]"), {"a"}), L"");
  ExifInfo info;
  // 1216.0 is written without its fraction, giving 832x1216. The second object has a string as its
  // width, and one such member is enough to add no row.
  info.AddSdSize(o);
  info.AddSdSize(json::parse(R"({"width":"1","height":2})"));
  EXPECT_EQ(info.sdParams, (Rows{{L"Size", L"832x1216"}}));
  // Two strings, a missing height and a root that is no object each leave the record without a
  // size.
  ExifInfo none;
  none.AddSdSize(json::parse(R"({"width":"512","height":"512"})"));
  none.AddSdSize(json::parse(R"({"width":512})"));
  none.AddSdSize(json::parse("[512,512]"));
  EXPECT_TRUE(none.sdParams.empty());
}

// One set of texts and the record expected from it. The rows are compared as a list, so their
// order matters as much as their values.
struct FormCase {
  const char* what;
  Texts texts;
  bool hasSd;
  std::wstring tool, prompt, negative;
  Rows rows;
};

TEST(SdJsonTest, FormsReadTheirKeysInRowOrder) {
  // Several rows hold two candidates to fix which one wins. An empty model name falls to
  // model_name, scheduler beats sampler for InvokeAI, the root's model_weights beats the one
  // inside image, and guidance_scale 4.0 beats cfg 9. A resolution string is final even when it
  // yields no size: "1024" gives none although width 5 and height 6 are there, while an array is
  // passed over and gives 5x6. The digits of 12345678 are cut to 123456.
  const FormCase cases[] = {
      {"NovelAI rows, Model last",
       {{"Software", "NovelAI"},
        {"Source", "NAI Diffusion V3"},
        {"Comment",
         R"({"prompt":"1girl","uc":"lowres","sampler":"k_euler","seed":3,"steps":28,"scale":5.0,"width":832,"height":1216})"}},
       true, L"NovelAI", L"1girl", L"lowres",
       {{L"Sampler", L"k_euler"}, {L"Seed", L"3"}, {L"Steps", L"28"}, {L"CFG scale", L"5"}, {L"Size", L"832x1216"},
        {L"Model", L"NAI Diffusion V3"}}},
      {"NovelAI without JSON takes the Description",
       {{"Software", "NovelAI Diffusion"}, {"Comment", "not json"}, {"Description", "a meadow"}}, true, L"NovelAI",
       L"a meadow", L"", {}},
      {"NovelAI with an empty prompt takes the Description",
       {{"Software", "NovelAI"}, {"Comment", R"({"prompt":"","steps":1})"}, {"Description", "d"}}, true, L"NovelAI", L"d",
       L"", {{L"Steps", L"1"}}},
      {"Software other than NovelAI is no test",
       {{"Software", "novelai"}, {"Comment", R"({"prompt":"x"})"}}, false, L"", L"", L"", {}},
      {"InvokeAI model_name and scheduler over sampler",
       {{"invokeai_metadata",
         R"({"positive_prompt":"p","prompt":"q","negative_prompt":"n","model":{"name":"","model_name":"sdxl"},)"
         R"("sampler":"euler","scheduler":"dpmpp","seed":18446744073709551615,"steps":30,"cfg_scale":7.0,"width":1024,"height":768})"}},
       true, L"InvokeAI", L"p", L"n",
       {{L"Model", L"sdxl"}, {L"Sampler", L"dpmpp"}, {L"Seed", L"18446744073709551615"}, {L"Steps", L"30"},
        {L"CFG scale", L"7"}, {L"Size", L"1024x768"}}},
      {"InvokeAI model as a string, prompt from the second key",
       {{"invokeai_metadata", R"({"prompt":"q","model":"base","sampler":"euler","seed":0})"}}, true, L"InvokeAI", L"q",
       L"", {{L"Model", L"base"}, {L"Sampler", L"euler"}, {L"Seed", L"0"}}},
      {"older InvokeAI: image.prompt[0] and model_weights at the root",
       {{"sd-metadata",
         R"({"model_weights":"sd15","image":{"prompt":[{"prompt":"castle","weight":1}],"sampler":"k_lms","seed":7,)"
         R"("steps":50,"cfg_scale":7.5,"width":512,"height":512,"model_weights":"inner"}})"}},
       true, L"InvokeAI", L"castle", L"",
       {{L"Model", L"sd15"}, {L"Sampler", L"k_lms"}, {L"Seed", L"7"}, {L"Steps", L"50"}, {L"CFG scale", L"7.5"},
        {L"Size", L"512x512"}}},
      {"older InvokeAI: a prompt array of strings gives nothing",
       {{"sd-metadata", R"({"prompt":["a","b"],"model":"m"})"}}, true, L"InvokeAI", L"", L"", {{L"Model", L"m"}}},
      {"Fooocus JSON with a resolution",
       {{"fooocus_scheme", "fooocus"},
        {"Comment",
         R"({"prompt":"p","negative_prompt":"n","base_model":"juggernaut","sampler":"dpmpp_2m","scheduler_name":"karras",)"
         R"j("seed":"12","steps":30,"guidance_scale":4.0,"cfg":9,"resolution":"(1024, 1024)"})j"}},
       true, L"Fooocus", L"p", L"n",
       {{L"Model", L"juggernaut"}, {L"Sampler", L"dpmpp_2m"}, {L"Scheduler", L"karras"}, {L"Seed", L"12"},
        {L"Steps", L"30"}, {L"CFG scale", L"4"}, {L"Size", L"1024x1024"}}},
      {"Fooocus resolution of eight digits keeps six",
       {{"fooocus_scheme", "x"}, {"Comment", R"({"prompt":"p","resolution":"12345678×9"})"}}, true, L"Fooocus", L"p",
       L"", {{L"Size", L"123456x9"}}},
      {"Fooocus resolution of one number gives no size",
       {{"fooocus_scheme", "x"}, {"Comment", R"({"prompt":"p","resolution":"1024","width":5,"height":6})"}}, true,
       L"Fooocus", L"p", L"", {}},
      {"Fooocus resolution as an array falls to width and height",
       {{"fooocus_scheme", "x"}, {"Comment", R"({"prompt":"p","resolution":[1,2],"width":5,"height":6})"}}, true,
       L"Fooocus", L"p", L"", {{L"Size", L"5x6"}}},
      {"Fooocus a1111 reads the plain text",
       {{"fooocus_scheme", "a1111"}, {"parameters", "cat\nSteps: 3, Seed: 4"}}, true, L"Fooocus", L"cat", L"",
       {{L"Steps", L"3"}, {L"Seed", L"4"}}},
      {"Fooocus a1111 with empty parameters gives false, and SwarmUI follows",
       {{"fooocus_scheme", "a1111"}, {"sui_image_params", R"({"prompt":"s"})"}}, true, L"SwarmUI", L"s", L"", {}},
      {"SwarmUI from its own slot",
       {{"sui_image_params",
         R"({"prompt":"p","negativeprompt":"n","model":"flux","comfyuisampler":"euler","scheduler":"simple",)"
         R"("seed":1,"steps":20,"cfg_scale":3.5,"width":1024,"height":1024})"}},
       true, L"SwarmUI", L"p", L"n",
       {{L"Model", L"flux"}, {L"Sampler", L"euler"}, {L"Scheduler", L"simple"}, {L"Seed", L"1"}, {L"Steps", L"20"},
        {L"CFG scale", L"3.5"}, {L"Size", L"1024x1024"}}},
      {"SwarmUI from the parameters' sui_image_params object",
       {{"parameters", R"({"sui_image_params":{"prompt":"inner","cfgscale":6},"prompt":"outer"})"}}, true, L"SwarmUI",
       L"inner", L"", {{L"CFG scale", L"6"}}},
      {"SwarmUI from the parameters' root when the member is no object",
       {{"parameters", R"({"sui_image_params":"none","prompt":"outer","negative_prompt":"n"})"}}, true, L"SwarmUI",
       L"outer", L"n", {}},
  };
  for (const FormCase& c : cases) {
    // Each case gets new sources and a new record, so no slot or row carries over from the case
    // before.
    const ExifInfo info = ResolveTexts(c.texts);
    // The case's description goes with each check, since a line number alone would not tell which
    // row of the table failed.
    EXPECT_EQ(info.hasSd, c.hasSd) << c.what;
    EXPECT_EQ(info.sdTool, c.tool) << c.what;
    EXPECT_EQ(info.sdPrompt, c.prompt) << c.what;
    EXPECT_EQ(info.sdNegative, c.negative) << c.what;
    EXPECT_EQ(info.sdParams, c.rows) << c.what;
  }
}

// Every key a reader reads, given as each JSON type that is not its own: no row, no prompt,
// no exception, and a reader with nothing left returns false.
TEST(SdJsonTest, WrongTypesForEveryKeyGiveNothing) {
  // The last two non-empty shapes aim at readers that look inside a value: ["7",0] has a usable
  // first element for one that takes item 0 of a prompt array, and {"name":[]} leads one that
  // follows a model's name to another wrong type.
  const char* const wrong[] = {"null", "[]", "[\"7\",0]", "{}", "{\"name\":[]}"};
  // The extra text selects the reader. Comment serves both NovelAI and Fooocus, so without
  // Software or fooocus_scheme beside it neither would be tried and the case would pass without
  // testing anything.
  const struct {
    const char* keyword;
    Texts extra;
    std::vector<std::string> keys;
  } forms[] = {
      {"Comment", {{"Software", "NovelAI"}}, {"prompt", "uc", "sampler", "seed", "steps", "scale", "width", "height"}},
      {"invokeai_metadata",
       {},
       {"positive_prompt", "prompt", "negative_prompt", "model", "scheduler", "sampler", "seed", "steps", "cfg_scale",
        "width", "height"}},
      {"sd-metadata", {}, {"image", "prompt", "model_weights", "model", "sampler", "seed", "steps", "cfg_scale", "width"}},
      {"Comment",
       {{"fooocus_scheme", "json"}},
       {"prompt", "negative_prompt", "base_model", "base_model_name", "sampler_name", "sampler", "scheduler_name",
        "scheduler", "seed", "steps", "guidance_scale", "cfg", "resolution", "width", "height"}},
      {"sui_image_params",
       {},
       {"sui_image_params", "prompt", "negativeprompt", "negative_prompt", "model", "sampler", "comfyuisampler",
        "scheduler", "comfyuischeduler", "seed", "steps", "cfgscale", "cfg_scale", "width", "height"}},
  };
  for (const auto& form : forms)
    for (const char* value : wrong) {
      std::string object = "{";
      // The size test leaves out the comma before the first key. With null, the NovelAI form
      // starts as {"prompt":null and goes on with ,"uc":null, so all keys carry the same wrong
      // value at once and no fallback key can help.
      for (const std::string& k : form.keys) object += (object.size() > 1 ? ",\"" : "\"") + k + "\":" + value;
      object += "}";
      Texts texts = form.extra;
      texts.emplace_back(form.keyword, object);
      const ExifInfo info = ResolveTexts(texts);
      EXPECT_FALSE(info.hasSd) << form.keyword << " " << value;
      EXPECT_TRUE(info.sdParams.empty()) << form.keyword << " " << value;
      // A reader that wrote its tool name before finding out that it had nothing would be caught
      // here, even with hasSd still false.
      EXPECT_TRUE(info.sdTool.empty()) << form.keyword << " " << value;
    }
  // These cover whole JSON values that are not objects as well as text that does not parse, such
  // as an object broken off after its first key.
  for (const char* root : {"[1,2]", "\"text\"", "42", "{\"prompt\":", ""}) {
    EXPECT_FALSE(ResolveTexts({{"invokeai_metadata", root}}).hasSd) << root;
    EXPECT_FALSE(ResolveTexts({{"sui_image_params", root}}).hasSd) << root;
  }
}

}  // namespace
