// The ComfyUI prompt graph and workflow: the sampler choice, traced prompt texts, settings
// and loader rows, the workflow fallback, and hostile graphs (self-links, cycles, fan-out).
#include <gtest/gtest.h>

#include <string>

#include "tests/metadata/sd_fixtures.h"
#include "viewer/metadata/read/comfyui_graph.h"

using metadata::ExifInfo;

namespace {

using namespace sdfix;
using metadata::json;

// Traces from depth 0, as for an input of a sampler. The graph maps node ids to nodes, and the
// value is either a text or a link such as ["6",0], whose first element is the node id.
std::wstring Trace(const char* graph, const char* value) {
  return metadata::TraceComfyText(json::parse(graph), json::parse(value), 0);
}

TEST(ComfyGraphTest, TracedTexts) {
  // Within a node the text inputs come first, in the order text, text_g, text_l and wildcard_text
  // before populated_text. A text that is present but empty still ends the search. After them the
  // trace follows positive, negative and conditioning links in sorted key order until one gives a
  // text. The depth limit shows in the two chains: the text in the fifth node is reached, the one
  // in the sixth is not. Ids must be strings, so [1,0] finds nothing.
  const struct {
    const char* what;
    const char* graph;
    const char* value;
    std::wstring text;
  } cases[] = {
      {"a text node", R"({"6":{"inputs":{"text":"a dog"}}})", R"(["6",0])", L"a dog"},
      {"a string value", "{}", R"("plain")", L"plain"},
      {"text linked to a primitive node", R"({"6":{"inputs":{"text":["9",0]}},"9":{"inputs":{"text":"deep"}}})",
       R"(["6",0])", L"deep"},
      {"text_g before text_l", R"({"6":{"inputs":{"text_l":"L","text_g":"G"}}})", R"(["6",0])", L"G"},
      {"an empty text is returned as it is", R"({"6":{"inputs":{"text":"","text_g":"G"}}})", R"(["6",0])", L""},
      {"wildcard_text then populated_text", R"({"6":{"inputs":{"populated_text":"P","wildcard_text":"W"}}})",
       R"(["6",0])", L"W"},
      {"the conditioning key that sorts first",
       R"({"1":{"inputs":{"conditioning_2":["3",0],"conditioning_1":["2",0]}},"2":{"inputs":{"text":"one"}},"3":{"inputs":{"text":"two"}}})",
       R"(["1",0])", L"one"},
      {"the second conditioning when the first gives nothing",
       R"({"1":{"inputs":{"conditioning_1":["2",0],"conditioning_2":["3",0]}},"2":{"inputs":{"seed":1}},"3":{"inputs":{"text":"two"}}})",
       R"(["1",0])", L"two"},
      {"other keys are not followed", R"({"1":{"inputs":{"clip":["2",0]}},"2":{"inputs":{"text":"x"}}})", R"(["1",0])",
       L""},
      {"five nodes in a chain",
       R"({"1":{"inputs":{"positive":["2",0]}},"2":{"inputs":{"positive":["3",0]}},"3":{"inputs":{"positive":["4",0]}},)"
       R"("4":{"inputs":{"positive":["5",0]}},"5":{"inputs":{"text":"end"}}})",
       R"(["1",0])", L"end"},
      {"six nodes in a chain",
       R"({"1":{"inputs":{"positive":["2",0]}},"2":{"inputs":{"positive":["3",0]}},"3":{"inputs":{"positive":["4",0]}},)"
       R"("4":{"inputs":{"positive":["5",0]}},"5":{"inputs":{"positive":["6",0]}},"6":{"inputs":{"text":"end"}}})",
       R"(["1",0])", L""},
      {"a missing node", R"({"1":{"inputs":{"text":"x"}}})", R"(["2",0])", L""},
      {"a numeric id", R"({"1":{"inputs":{"text":"x"}}})", R"([1,0])", L""},
      {"a node without inputs", R"({"1":{"class_type":"X"}})", R"(["1",0])", L""},
      {"inputs of the wrong type", R"({"1":{"inputs":["text","x"]}})", R"(["1",0])", L""},
      {"a self-link", R"({"1":{"inputs":{"positive":["1",0],"text":["1",0]}}})", R"(["1",0])", L""},
      {"a cycle", R"({"1":{"inputs":{"conditioning":["2",0]}},"2":{"inputs":{"negative":["1",0]}}})", R"(["1",0])", L""},
      {"a number", R"({"1":{"inputs":{"text":"x"}}})", "5", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(Trace(c.graph, c.value), c.text) << c.what;
}

// One node holding 300 conditioning links to itself: without a bound on the nodes a trace
// visits this would be 300^5 visits.
TEST(ComfyGraphTest, FanOutOfSelfLinksEndsEmpty) {
  std::string inputs;
  // Writes "conditioning_0":["1",0] up to "conditioning_299":["1",0], with a comma before each
  // entry but the first. The keys have to differ, because equal keys in one JSON object would
  // collapse into a single link.
  for (int i = 0; i < 300; ++i) inputs += (i ? ",\"conditioning_" : "\"conditioning_") + std::to_string(i) + "\":[\"1\",0]";
  // The sampler links both its positive and its negative input to that node, so the costly trace
  // is started twice.
  const std::string graph = R"({"1":{"class_type":"ConditioningCombine","inputs":{)" + inputs +
                            R"(}},"3":{"class_type":"KSampler","inputs":{"positive":["1",0],"negative":["1",0],"seed":5}}})";
  // Makes sure that the graph really is large, so that a slip in building the string cannot turn
  // this into a trivial case.
  EXPECT_GT(graph.size(), 8000u);
  const ExifInfo info = ResolveTexts({{"prompt", graph}});
  // Cutting the trace short costs only the prompt. The sampler still counts as found and its seed
  // still gives a row.
  EXPECT_EQ(info.sdTool, L"ComfyUI");
  EXPECT_EQ(info.sdPrompt, L"");
  EXPECT_EQ(info.sdParams, (Rows{{L"Seed", L"5"}}));
  // A real text beyond the self-links is still found.
  const std::string found = R"({"1":{"inputs":{"conditioning_a":["1",0],"conditioning_b":["1",0],"conditioning_c":["2",0]}},)"
                            R"("2":{"inputs":{"text":"found"}}})";
  // conditioning_a and conditioning_b sort before conditioning_c and lead back to node 1. The
  // bound on visits must therefore skip useless branches and not give up at the first repeated
  // node.
  EXPECT_EQ(Trace(found.c_str(), R"(["1",0])"), L"found");
}

// The texts are pairs of a metadata key, "prompt" or "workflow", and its JSON. The rows are
// compared in order, so a case fixes the sequence of the settings as well as their values.
struct GraphCase {
  const char* what;
  Texts texts;
  bool hasSd;
  std::wstring prompt, negative;
  Rows rows;
};

TEST(ComfyGraphTest, PromptGraphsAndWorkflows) {
  // Two text nodes shared by several cases: 6 for the positive prompt and 7 for the negative one.
  // The string has no outer braces, so each case adds them and appends its own nodes after a
  // comma.
  const std::string texts = R"("6":{"class_type":"CLIPTextEncode","inputs":{"text":"a dog"}},)"
                            R"("7":{"class_type":"CLIPTextEncode","inputs":{"text":"bad"}})";
  // Node ids sort as strings, so "10" comes before "3". Sampler 10 is met first but has no
  // positive input, and sampler 3 wins with seed 42 and not 99. Whole numbers lose their fraction
  // in the rows, cfg 7.0 becoming "7", while 6.5 stays. A linked seed is no number, so noise_seed
  // is taken. Of several loaders or latent nodes the first in key order gives the row.
  const GraphCase cases[] = {
      {"sampler 10 without positive, sampler 3 with it: 3 is used",
       {{"prompt", "{" + texts +
                       R"(,"10":{"class_type":"KSampler","inputs":{"seed":99,"steps":5}},)"
                       R"("3":{"class_type":"KSamplerAdvanced","inputs":{"positive":["6",0],"negative":["7",0],)"
                       R"("noise_seed":42,"steps":20,"cfg":7.0,"sampler_name":"euler","scheduler":"normal","denoise":1.0}}})"}},
       true, L"a dog", L"bad",
       {{L"Sampler", L"euler"}, {L"Scheduler", L"normal"}, {L"Seed", L"42"}, {L"Steps", L"20"}, {L"CFG scale", L"7"},
        {L"Denoise", L"1"}}},
      {"a sampler without positive alone is the candidate",
       {{"prompt", R"({"5":{"class_type":"SamplerCustom","inputs":{"cfg":3}}})"}}, true, L"", L"", {{L"CFG scale", L"3"}}},
      {"a linked seed falls to noise_seed",
       {{"prompt", "{" + texts + R"(,"3":{"class_type":"KSampler","inputs":{"positive":["6",0],"seed":["20",0],"noise_seed":8}}})"}},
       true, L"a dog", L"", {{L"Seed", L"8"}}},
      {"loaders and latent nodes, the first in key order",
       {{"prompt",
         R"({"1":{"class_type":"UNETLoader","inputs":{"unet_name":"flux.sft"}},)"
         R"("2":{"class_type":"CheckpointLoaderSimple","inputs":{"ckpt_name":"sd.ckpt"}},)"
         R"("3":{"class_type":"EmptySD3LatentImage","inputs":{"width":1024,"height":768}},)"
         R"("4":{"class_type":"EmptyLatentImage","inputs":{"width":512,"height":512}}})"}},
       true, L"", L"", {{L"Model", L"flux.sft"}, {L"Size", L"1024x768"}}},
      {"only a checkpoint loader",
       {{"prompt", R"({"4":{"class_type":"CheckpointLoaderSimple","inputs":{"ckpt_name":"m.safetensors"}}})"}}, true, L"",
       L"", {{L"Model", L"m.safetensors"}}},
      {"numeric class types give no sampler",
       {{"prompt", R"({"3":{"class_type":7,"inputs":{"positive":"x","steps":3}},"4":{"class_type":["KSampler"],"inputs":{"cfg":1}}})"}},
       false, L"", L"", {}},
      {"workflow: the first two of three CLIPTextEncode texts",
       {{"workflow",
         R"({"nodes":[{"type":"CLIPTextEncode","widgets_values":["first"]},{"type":"CLIPTextEncode","widgets_values":[""]},)"
         R"({"type":"CLIPTextEncode","widgets_values":["second"]},{"type":"CLIPTextEncode","widgets_values":["third"]},)"
         R"({"type":"CheckpointLoaderSimple","widgets_values":["base.ckpt"]}]})"}},
       true, L"first", L"second", {{L"Model", L"base.ckpt"}}},
      {"workflow: KSamplerAdvanced widgets",
       {{"workflow",
         R"({"nodes":[{"type":"KSamplerAdvanced","widgets_values":["enable",42,"randomize",30,6.5,"euler","normal"]}]})"}},
       true, L"", L"",
       {{L"Seed", L"42"}, {L"Steps", L"30"}, {L"CFG scale", L"6.5"}, {L"Sampler", L"euler"}, {L"Scheduler", L"normal"}}},
      {"workflow: steps of 30.0 give no Steps row",
       {{"workflow",
         R"({"nodes":[{"type":"KSamplerAdvanced","widgets_values":["enable",42,"randomize",30.0,6.5,"euler","normal"]}]})"}},
       true, L"", L"", {{L"Seed", L"42"}, {L"CFG scale", L"6.5"}, {L"Sampler", L"euler"}, {L"Scheduler", L"normal"}}},
      {"workflow: a short KSampler", {{"workflow", R"({"nodes":[{"type":"KSampler","widgets_values":[7,"fixed"]}]})"}}, true,
       L"", L"", {{L"Seed", L"7"}}},
      {"an empty prompt graph falls to the workflow",
       {{"prompt", R"({"3":{"class_type":"KSampler","inputs":{"positive":["9",0]}}})"},
        {"workflow", R"({"nodes":[{"type":"CLIPTextEncode","widgets_values":["from the workflow"]}]})"}},
       true, L"from the workflow", L"", {}},
      {"workflow of the wrong types",
       {{"workflow",
         R"({"nodes":[1,"x",{"type":5,"widgets_values":["t"]},{"type":"CLIPTextEncode","widgets_values":[3]},)"
         R"({"type":"CLIPTextEncode","widgets_values":"t"},{"type":"KSampler","widgets_values":["1",2.5,"x",[],{},0]}]})"}},
       false, L"", L"", {}},
      {"workflow nodes not an array", {{"workflow", R"({"nodes":{"1":{}}})"}}, false, L"", L"", {}},
  };
  // Workflow widgets have no names and are read by position. For KSamplerAdvanced the seed is at
  // index 1 and steps, CFG, sampler and scheduler are at 3 to 6, while a plain KSampler has its
  // seed at index 0. A value of the wrong type or beyond the end of the list gives no row, which
  // is why steps of 30.0 vanish and 30 stays. The workflow is used when the prompt graph gives
  // neither text nor row, as with a link to a node 9 that does not exist.
  for (const GraphCase& c : cases) {
    const ExifInfo info = ResolveTexts(c.texts);
    EXPECT_EQ(info.hasSd, c.hasSd) << c.what;
    // The tool is named only when something was found, so a graph that gives nothing leaves no
    // trace of ComfyUI in the result.
    EXPECT_EQ(info.sdTool, c.hasSd ? L"ComfyUI" : L"") << c.what;
    EXPECT_EQ(info.sdPrompt, c.prompt) << c.what;
    EXPECT_EQ(info.sdNegative, c.negative) << c.what;
    EXPECT_EQ(info.sdParams, c.rows) << c.what;
  }
}

// The graph comes from the picture file, so a node can have any JSON shape. A class type that is
// not a string, or a node that is not an object, gives an empty name that matches no known class.
TEST(ComfyGraphTest, ClassTypeIsAStringOrEmpty) {
  EXPECT_EQ(metadata::ComfyClassType(json::parse(R"({"class_type":"KSampler"})")), "KSampler");
  EXPECT_EQ(metadata::ComfyClassType(json::parse(R"({"class_type":3})")), "");
  // An array that holds the word "class_type" as an element has no such key and must not be looked
  // up like an object.
  EXPECT_EQ(metadata::ComfyClassType(json::parse(R"(["class_type"])")), "");
}

}  // namespace
