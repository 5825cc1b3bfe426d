/*
 * Turns ComfyUI's JSON texts into a prompt, a negative prompt and parameter rows. The executed
 * graph is tried first: a sampler node is picked, its positive and negative inputs are traced back
 * through links to the text that feeds them, and loader and latent size nodes add further rows.
 * Only when that answers false is the editor's workflow read, where texts and settings are taken
 * by their position in the widget lists.
 */
#include "viewer/metadata/read/comfyui_graph.h"

#include <string_view>

#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/read/sd_sources.h"

namespace metadata {
namespace {

bool Contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

// The state of one trace. The visit count is shared by all branches of the recursion, so a graph
// that fans out widely is stopped as surely as one that loops. The graph is held by reference and
// must outlive the tracer.
struct Tracer {
  const json& graph;
  int visits = 0;

  // Depth-first search in which the first non-empty text wins. Called with depth 0, it enters
  // nodes at depths 0 to 4 and gives empty at 5.
  std::wstring Trace(const json& value, int depth) {
    if (depth >= kComfyTraceDepth || visits >= kComfyTraceVisits) return {};
    if (value.is_string()) return JsonText(value);
    if (!IsJsonLink(value) || !graph.is_object()) return {};
    // Counted before the lookup, so a link to a missing node uses up budget too.
    ++visits;
    // get_ptr gives null for a value that is not a string, so this dereference relies on
    // IsJsonLink passing only links with a string id.
    const auto node = graph.find(*value.front().get_ptr<const json::string_t*>());
    if (node == graph.end()) return {};
    const json* inputs = JsonMember(*node, "inputs");
    if (!inputs || !inputs->is_object()) return {};
    for (const char* key : {"text", "text_g", "text_l", "wildcard_text", "populated_text"}) {
      const json* v = JsonMember(*inputs, key);
      if (!v) continue;
      // A string ends the search at this node whatever it holds, while a link that traces to
      // nothing lets the next key have its turn.
      if (v->is_string()) return JsonText(*v);
      if (v->is_array()) {
        std::wstring text = Trace(*v, depth + 1);
        if (!text.empty()) return text;
      }
    }
    // A link one level down would give empty: the last level reads only its own strings.
    if (depth + 1 >= kComfyTraceDepth) return {};
    for (auto it = inputs->begin(); it != inputs->end(); ++it) {
      const std::string& key = it.key();
      // The substring test takes in names such as conditioning_1 and conditioning_to; positive and
      // negative must match whole.
      if (!IsJsonLink(*it) || !(Contains(key, "conditioning") || key == "positive" || key == "negative")) continue;
      std::wstring text = Trace(*it, depth + 1);
      if (!text.empty()) return text;
      // With the budget spent, each further link would come back empty at once.
      if (visits >= kComfyTraceVisits) return {};
    }
    return {};
  }
};

// The substring covers KSampler and KSamplerAdvanced as well as custom nodes that carry the name;
// the other two types must match exactly.
bool IsSampler(const std::string& type) {
  return Contains(type, "KSampler") || type == "SamplerCustom" || type == "SamplerCustomAdvanced";
}

bool ReadPromptGraph(const std::string& text, ExifInfo& out) {
  const json root = ParseSdJson(text);
  if (!root.is_object() || root.empty()) return false;
  const json* candidate = nullptr;
  for (const json& node : root) {
    if (!node.is_object() || !IsSampler(ComfyClassType(node))) continue;
    const json* inputs = JsonMember(node, "inputs");
    if (!inputs || !inputs->is_object()) continue;
    // The first sampler with inputs is the fallback. A later one that has a "positive" input
    // replaces it and ends the search, so a SamplerCustomAdvanced without that input gives way to
    // a KSampler further on.
    if (!candidate) candidate = inputs;
    if (inputs->contains("positive")) {
      candidate = inputs;
      break;
    }
  }
  std::wstring prompt, negative;
  if (candidate) {
    if (const json* v = JsonMember(*candidate, "positive")) prompt = TraceComfyText(root, *v, 0);
    if (const json* v = JsonMember(*candidate, "negative")) negative = TraceComfyText(root, *v, 0);
    out.AddSdParam(L"Sampler", JsonFirstText(*candidate, {"sampler_name"}));
    out.AddSdParam(L"Scheduler", JsonFirstText(*candidate, {"scheduler"}));
    out.AddSdParam(L"Seed", JsonFirstText(*candidate, {"seed", "noise_seed"}));
    out.AddSdParam(L"Steps", JsonFirstText(*candidate, {"steps"}));
    out.AddSdParam(L"CFG scale", JsonFirstText(*candidate, {"cfg"}));
    out.AddSdParam(L"Denoise", JsonFirstText(*candidate, {"denoise"}));
  }
  // This pass covers the whole graph, not only what the chosen sampler links to, and runs even
  // when no sampler was found.
  for (const json& node : root) {
    const json* inputs = JsonMember(node, "inputs");
    if (!inputs || !inputs->is_object()) continue;
    const std::string type = ComfyClassType(node);
    if (Contains(type, "CheckpointLoader")) out.AddSdParam(L"Model", JsonFirstText(*inputs, {"ckpt_name"}));
    else if (Contains(type, "UNETLoader") || Contains(type, "UnetLoader"))
      out.AddSdParam(L"Model", JsonFirstText(*inputs, {"unet_name"}));
    else if (Contains(type, "EmptyLatentImage") || Contains(type, "EmptySD3LatentImage")) out.AddSdSize(*inputs);
  }
  return out.SetSdResult(L"ComfyUI", std::move(prompt), std::move(negative));
}

std::string WorkflowType(const json& node) {
  const json* type = JsonMember(node, "type");
  return type && type->is_string() ? *type->get_ptr<const json::string_t*>() : std::string();
}

// KSampler's widgets from `offset`: seed, seed control, steps, CFG scale, sampler, scheduler.
void AddSamplerWidgets(const json& widgets, std::size_t offset, ExifInfo& out) {
  // Null past the end of the list, so a short list loses only its later rows. The type test on
  // each widget then drops a value that does not suit its place.
  auto at = [&](std::size_t i) -> const json* { return offset + i < widgets.size() ? &widgets[offset + i] : nullptr; };
  if (const json* v = at(0); v && v->is_number()) out.AddSdParam(L"Seed", JsonText(*v));
  if (const json* v = at(2); v && v->is_number_integer()) out.AddSdParam(L"Steps", JsonText(*v));
  if (const json* v = at(3); v && v->is_number()) out.AddSdParam(L"CFG scale", JsonText(*v));
  if (const json* v = at(4); v && v->is_string()) out.AddSdParam(L"Sampler", JsonText(*v));
  if (const json* v = at(5); v && v->is_string()) out.AddSdParam(L"Scheduler", JsonText(*v));
}

// Links are not followed here: the first non-empty CLIPTextEncode text in array order becomes the
// prompt and the second the negative prompt.
bool ReadWorkflow(const std::string& text, ExifInfo& out) {
  const json root = ParseSdJson(text);
  const json* nodes = JsonMember(root, "nodes");
  if (!nodes || !nodes->is_array()) return false;
  std::wstring texts[2];
  std::size_t collected = 0;
  for (const json& node : *nodes) {
    if (!node.is_object()) continue;
    const json* widgets = JsonMember(node, "widgets_values");
    if (!widgets || !widgets->is_array() || widgets->empty()) continue;
    const std::string type = WorkflowType(node);
    const json& first = widgets->front();
    if (Contains(type, "CLIPTextEncode")) {
      if (first.is_string() && collected < 2) {
        std::wstring t = JsonText(first);
        if (!t.empty()) texts[collected++] = std::move(t);
      }
    } else if (Contains(type, "CheckpointLoader")) {
      if (first.is_string()) out.AddSdParam(L"Model", JsonText(first));
    } else if (type == "KSampler") {
      AddSamplerWidgets(*widgets, 0, out);
    } else if (type == "KSamplerAdvanced") {
      // One widget precedes the seed here, so seed is read at index 1, steps at 3 and CFG scale at
      // 4.
      AddSamplerWidgets(*widgets, 1, out);
    }
  }
  return out.SetSdResult(L"ComfyUI", std::move(texts[0]), std::move(texts[1]));
}

}  // namespace

std::string ComfyClassType(const json& node) {
  const json* type = JsonMember(node, "class_type");
  return type && type->is_string() ? *type->get_ptr<const json::string_t*>() : std::string();
}

// Each call starts a new visit count, so the positive and negative traces do not share a budget.
std::wstring TraceComfyText(const json& graph, const json& value, int depth) {
  Tracer tracer{graph};
  return tracer.Trace(value, depth);
}

bool SdSources::ReadComfyUI(ExifInfo& out) const {
  return ReadPromptGraph(Text(kPrompt), out) || ReadWorkflow(Text(kWorkflow), out);
}

}  // namespace metadata
