// meta_gen_bench [--runs N] [--write FOLDER]
//
// Times SdSources::Resolve, as the panel's summary (no dump) and as the dialog's read (with
// the raw rows), over a ComfyUI "prompt" graph of 300 nodes (about 200 KB) with its
// "workflow" (about 700 KB); the floor is one bare nlohmann::json::parse of each of the two
// texts. Also a graph whose one node holds 300 conditioning links to itself, and a 2 KB
// plain-text form. Prints medians in microseconds and the goals (ComfyUI <= 1.3x the floor,
// fan-out <= 5 ms). --write FOLDER only writes prompt.json and workflow.json (for run.sh).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/support/stats.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/read/sd_sources.h"

using metadata::ExifInfo;
using metadata::MetaDump;

namespace {

using benchsupport::Clock;

// Each run is timed on its own and the median taken, so a few slow runs barely move the result.
// The second clock read happens before push_back, which keeps the storing of a sample out of that
// sample.
template <typename F>
double MedianUs(int runs, F&& body) {
  std::vector<double> t;
  t.reserve(static_cast<std::size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    const auto a = Clock::now();
    body();
    t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
  }
  return benchsupport::Median(t);
}

// Repeatable filler: the same seed and count give the same text. The step of 3 through 12 phrases
// visits four of them in turn; seed 5 starts at 35 % 12 = 11 and goes on to 2, 5 and 8: "bokeh,
// detailed, river, lighting". No phrase holds a quote or backslash, so the result can be pasted
// into a JSON string unescaped.
std::string Words(int seed, int count) {
  static const char* const kWords[] = {"masterpiece", "best quality", "detailed", "landscape", "mountain", "river",
                                       "sunset",      "volumetric",   "lighting", "(cinematic:1.2)", "8k", "bokeh"};
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out += ", ";
    out += kWords[(seed * 7 + i * 3) % 12];
  }
  return out;
}

std::string Id(int n) { return std::to_string(n); }
// A reference to output 0 of node n, as in ["7",0]. The id is quoted because the graph's keys are
// strings.
std::string Link(int n) { return "[\"" + Id(n) + "\",0]"; }

// Node 1 the checkpoint, 2 the latent, 3 the sampler; text encoders, LoRA loaders and
// conditioning combiners fill the rest, the sampler's positive reaching a text two links down.
std::string PromptGraph() {
  std::string g = "{";
  // Appends one node. A size above 1 means something already follows the opening brace, so a comma
  // is due. The inputs are pasted in as they are and must already be valid JSON members.
  auto node = [&](int id, const std::string& type, const std::string& inputs) {
    if (g.size() > 1) g += ",";
    g += "\"" + Id(id) + "\":{\"inputs\":{" + inputs + "},\"class_type\":\"" + type + "\",\"_meta\":{\"title\":\"" +
         type + " " + Id(id) + "\"}}";
  };
  node(1, "CheckpointLoaderSimple", "\"ckpt_name\":\"sd_xl_base_1.0.safetensors\"");
  node(2, "EmptyLatentImage", "\"width\":1024,\"height\":1024,\"batch_size\":1");
  node(3, "KSampler",
       "\"seed\":156680208700286,\"steps\":30,\"cfg\":6.5,\"sampler_name\":\"dpmpp_2m\",\"scheduler\":\"karras\","
       "\"denoise\":1.0,\"model\":" + Link(4) + ",\"positive\":" + Link(7) + ",\"negative\":" + Link(5) +
       ",\"latent_image\":" + Link(2));
  for (int id = 4; id <= 300; ++id) {
    switch (id % 3) {
      case 0:
        // Each loader takes its model from the next one, 6 from 9 and so on up to 297 from 300;
        // 300 turns to the checkpoint, which ends the chain.
        node(id, "LoraLoader", "\"lora_name\":\"style_" + Id(id) + ".safetensors\",\"strength_model\":0.8,"
                               "\"strength_clip\":0.8,\"model\":" + Link(id == 300 ? 1 : id + 3) + ",\"clip\":" + Link(1));
        break;
      case 1:
        // Adding 4 or 1 to an id with remainder 1 gives remainder 2, a text encoder: the sampler's
        // positive input, node 7, combines 11 and 8.
        node(id, "ConditioningCombine", "\"conditioning_1\":" + Link(id + 4) + ",\"conditioning_2\":" + Link(id + 1));
        break;
      default:
        // The 200 phrases in each encoder make up most of the graph's bytes.
        node(id, "CLIPTextEncode", "\"text\":\"" + Words(id, 200) + "\",\"clip\":" + Link(id - 2));
        break;
    }
  }
  return g + "}";
}

std::string Workflow() {
  std::string w = "{\"last_node_id\":300,\"last_link_id\":900,\"nodes\":[";
  for (int id = 1; id <= 300; ++id) {
    // Id 3 is tested first, because 3 % 3 == 0 would otherwise make it a LoraLoader. From id 3 on
    // the types agree with those in PromptGraph.
    const char* type = id == 3 ? "KSampler" : id % 3 == 2 ? "CLIPTextEncode" : id % 3 == 0 ? "LoraLoader" : "ConditioningCombine";
    if (id > 1) w += ",";
    w += "{\"id\":" + Id(id) + ",\"type\":\"" + type + "\",\"pos\":[" + Id(id * 37 % 2000) + "," + Id(id * 53 % 1500) +
         "],\"size\":{\"0\":400,\"1\":200},\"flags\":{},\"order\":" + Id(id) + ",\"mode\":0,\"inputs\":[";
    for (int k = 0; k < 4; ++k)
      w += std::string(k ? "," : "") + "{\"name\":\"input_" + Id(k) + "\",\"type\":\"CONDITIONING\",\"link\":" +
           Id(id * 3 + k) + ",\"widget\":{\"name\":\"input_" + Id(k) + "\"}}";
    w += "],\"outputs\":[{\"name\":\"CONDITIONING\",\"type\":\"CONDITIONING\",\"links\":[" + Id(id * 3) + "," +
         Id(id * 3 + 1) + "],\"shape\":3,\"slot_index\":0}],\"properties\":{\"Node name for S&R\":\"" + type +
         "\"},\"color\":\"#322\",\"bgcolor\":\"#533\",\"widgets_values\":[";
    // The sampler's values are listed by position and repeat the seed, steps and cfg of node 3 in
    // PromptGraph. Each other node carries 150 phrases whatever its type, which is the bulk of
    // this text.
    if (id == 3) w += "156680208700286,\"randomize\",30,6.5,\"dpmpp_2m\",\"karras\",1";
    else w += "\"" + Words(id, 150) + "\"";
    w += "]}";
  }
  w += "],\"links\":[";
  // The endpoints come from arithmetic, not from the links in PromptGraph. Taking % 300 and adding
  // 1 keeps them within 1 to 300: link 1 runs from node 2 to node 8.
  for (int l = 1; l <= 900; ++l) w += std::string(l > 1 ? "," : "") + "[" + Id(l) + "," + Id(l % 300 + 1) + ",0," + Id((l * 7) % 300 + 1) + ",1,\"CONDITIONING\"]";
  return w + "],\"groups\":[],\"config\":{},\"extra\":{\"ds\":{\"scale\":0.8,\"offset\":[10,20]}},\"version\":0.4}";
}

// Both sampler inputs lead to node 1, whose 300 inputs lead back to it. A walk that neither
// remembered visited nodes nor limited its depth would branch 300 ways at every level.
std::string FanOut() {
  std::string inputs;
  for (int i = 0; i < 300; ++i) inputs += (i ? ",\"conditioning_" : "\"conditioning_") + Id(i) + "\":" + Link(1);
  return "{\"1\":{\"class_type\":\"ConditioningCombine\",\"inputs\":{" + inputs +
         "}},\"3\":{\"class_type\":\"KSampler\",\"inputs\":{\"positive\":" + Link(1) + ",\"negative\":" + Link(1) + "}}}";
}

std::string A1111() {
  std::string t = Words(1, 120) + "\nNegative prompt: " + Words(2, 40) + "\nSteps: 30, Sampler: DPM++ 2M Karras";
  // Pads with whole pairs until the text reaches at least 2048 bytes. The quoted values contain a
  // comma, so splitting at every comma would cut them in two.
  for (int i = 0; t.size() < 2048; ++i) t += ", Key " + Id(i) + ": \"value, " + Id(i) + "\"";
  return t;
}

// The body of a PNG tEXt chunk: keyword, one zero byte, then the text. The text has no terminator;
// its end is known only from the vector's size.
std::vector<std::uint8_t> TextChunk(const char* keyword, const std::string& text) {
  std::vector<std::uint8_t> b(keyword, keyword + std::strlen(keyword));
  b.push_back(0);
  b.insert(b.end(), text.begin(), text.end());
  return b;
}

metadata::SdSources Sources(const std::vector<std::pair<const char*, const std::string*>>& texts) {
  static const std::uint8_t kText[4] = {'t', 'E', 'X', 't'};
  metadata::SdSources s;
  for (const auto& t : texts) {
    // This buffer dies at the end of each round while the sources are resolved later, so
    // TakePngText must keep no pointer into it.
    const std::vector<std::uint8_t> b = TextChunk(t.first, *t.second);
    s.TakePngText(kText, b.data(), b.size());
  }
  return s;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the condition so that the file is closed even after a short write; its
  // result also reports a failed flush.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 200;
  std::string writeDir;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
      // atoi returns 0 for text that is not a number; the clamp to 1 leaves at least one sample
      // for the median.
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--write") && i + 1 < argc) {
      writeDir = argv[++i];
    } else {
      std::fprintf(stderr, "usage: meta_gen_bench [--runs N] [--write FOLDER]\n");
      return 2;
    }
  }
  const std::string prompt = PromptGraph(), workflow = Workflow(), fanOut = FanOut(), a1111 = A1111();
  if (!writeDir.empty())
    return WriteFile(writeDir + "/prompt.json", prompt) && WriteFile(writeDir + "/workflow.json", workflow) ? 0 : 1;

  // The sources are assembled once, outside the timed bodies, so only Resolve and the resetting of
  // its outputs are measured.
  const metadata::SdSources comfy = Sources({{"prompt", &prompt}, {"workflow", &workflow}});
  const metadata::SdSources fan = Sources({{"prompt", &fanOut}});
  const metadata::SdSources plain = Sources({{"parameters", &a1111}});
  ExifInfo info;
  MetaDump dump;
  // An untimed call that fills info for the counts printed next.
  comfy.Resolve(info, nullptr);
  std::printf("ComfyUI: prompt %zu bytes, workflow %zu bytes; %zu prompt characters, %zu rows\n", prompt.size(),
              workflow.size(), info.sdPrompt.size(), info.sdParams.size());
  // Collects the parsed sizes and decides the exit status, so the floor's parses have a result
  // that is used.
  std::size_t sink = 0;
  const double floor = MedianUs(runs, [&] {
    const nlohmann::json a = nlohmann::json::parse(prompt, nullptr, false);
    const nlohmann::json b = nlohmann::json::parse(workflow, nullptr, false);
    sink += a.size() + b.size();
  });
  const double summary = MedianUs(runs, [&] {
    // Reset inside the timed body, so each run starts from an empty result and pays for clearing
    // the last one.
    info = ExifInfo();
    comfy.Resolve(info, nullptr);
  });
  const double dialog = MedianUs(runs, [&] {
    info = ExifInfo();
    dump.Clear();
    comfy.Resolve(info, &dump);
  });
  const double fanUs = MedianUs(runs, [&] {
    info = ExifInfo();
    fan.Resolve(info, nullptr);
  });
  // The smallest text gets ten times the rounds, 2,000 by default.
  const double plainUs = MedianUs(runs * 10, [&] {
    info = ExifInfo();
    plain.Resolve(info, nullptr);
  });
  const double rs = summary / floor, rd = dialog / floor;
  std::printf("%-28s %10s %8s\n", "case", "median_us", "x_floor");
  std::printf("%-28s %10.1f %8s\n", "floor: parse both texts", floor, "1.00");
  std::printf("%-28s %10.1f %8.2f\n", "ComfyUI resolve, summary", summary, rs);
  std::printf("%-28s %10.1f %8.2f\n", "ComfyUI resolve, with dump", dialog, rd);
  std::printf("%-28s %10.1f %8s\n", "fan-out graph resolve", fanUs, "-");
  std::printf("%-28s %10.1f %8s\n", "A1111 2 KB resolve", plainUs, "-");
  // fanUs is in microseconds, so 5000 is the 5 ms goal. A missed goal changes only the printed
  // line, not the exit status.
  const bool met = rs <= 1.3 && rd <= 1.3 && fanUs <= 5000.0;
  std::printf("goals: ComfyUI <= 1.30x floor, fan-out <= 5000 us: %s\n", met ? "met" : "NOT met");
  return sink == 0 ? 1 : 0;
}
