// The JSON forms of NovelAI, InvokeAI (current and older), Fooocus and SwarmUI. Each reader
// parses its slot once, reads values only through the typed lookups of sd_json.h and hands
// its texts to SetSdResult, so a form it does not recognise leaves the record as it was.
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/read/a1111_text.h"
#include "viewer/metadata/read/meta_text.h"
#include "viewer/metadata/read/sd_json.h"
#include "viewer/metadata/read/sd_sources.h"

namespace metadata {
namespace {

// Width and height from the first two runs of decimal digits of a text such as
// "(1024, 1024)" or "1024×1024", each at most six digits.
void AddResolution(const std::wstring& text, ExifInfo& out) {
  // The index current is -1 until the first digit. In "(1024, 768)" the 1 raises it to 0, the
  // comma ends that run, the 7 raises it to 1, and the closing bracket stops the scan.
  std::wstring numbers[2];
  int current = -1;
  bool inRun = false;
  for (wchar_t c : text) {
    const bool digit = c >= L'0' && c <= L'9';
    if (digit) {
      if (!inRun) {
        if (current == 1) break;
        ++current;
        inRun = true;
      }
      // Digits past the sixth are dropped but still belong to the run, so "12345678" reads as
      // "123456" and does not spill into the second number.
      if (numbers[current].size() < 6) numbers[current] += c;
    } else {
      inRun = false;
      if (current == 1) break;
    }
  }
  // With fewer than two runs, as in "1024", no size is added.
  if (!numbers[0].empty() && !numbers[1].empty()) out.AddSdParam(L"Size", numbers[0] + L"x" + numbers[1]);
}

}  // namespace

bool SdSources::ReadNovelAI(ExifInfo& out) const {
  const json root = ParseSdJson(Text(kComment));
  std::wstring prompt, negative;
  // A Comment that is missing or not valid JSON is no failure here: the prompt stays empty and the
  // Description text below can still supply it.
  if (root.is_object()) {
    prompt = JsonFirstText(root, {"prompt"});
    negative = JsonFirstText(root, {"uc"});
    out.AddSdParam(L"Sampler", JsonFirstText(root, {"sampler"}));
    out.AddSdParam(L"Seed", JsonFirstText(root, {"seed"}));
    out.AddSdParam(L"Steps", JsonFirstText(root, {"steps"}));
    out.AddSdParam(L"CFG scale", JsonFirstText(root, {"scale"}));
    out.AddSdSize(root);
  }
  const std::string& description = Text(kDescription);
  // The Description only stands in for a missing prompt; it never replaces the one from the JSON.
  if (prompt.empty() && !description.empty()) prompt = TextFromBytes(description.data(), description.size());
  const std::string& source = Text(kSource);
  if (!source.empty()) out.AddSdParam(L"Model", TextFromBytes(source.data(), source.size()));
  return out.SetSdResult(L"NovelAI", std::move(prompt), std::move(negative));
}

bool SdSources::ReadInvokeAI(ExifInfo& out) const {
  const json root = ParseSdJson(Text(kInvokeAI));
  if (!root.is_object()) return false;
  // Keys are listed in order of preference: "prompt" is read only when "positive_prompt" is absent
  // or has no text.
  std::wstring prompt = JsonFirstText(root, {"positive_prompt", "prompt"});
  std::wstring negative = JsonFirstText(root, {"negative_prompt"});
  // The model is either an object or a plain value. From an object the first non-empty of name,
  // model_name and key is taken, so the key shows only when there is no name.
  if (const json* model = JsonMember(root, "model"))
    out.AddSdParam(L"Model", model->is_object() ? JsonFirstText(*model, {"name", "model_name", "key"}) : JsonText(*model));
  out.AddSdParam(L"Sampler", JsonFirstText(root, {"scheduler", "sampler"}));
  out.AddSdParam(L"Seed", JsonFirstText(root, {"seed"}));
  out.AddSdParam(L"Steps", JsonFirstText(root, {"steps"}));
  out.AddSdParam(L"CFG scale", JsonFirstText(root, {"cfg_scale"}));
  out.AddSdSize(root);
  return out.SetSdResult(L"InvokeAI", std::move(prompt), std::move(negative));
}

bool SdSources::ReadInvokeAILegacy(ExifInfo& out) const {
  const json root = ParseSdJson(Text(kSdMetadata));
  if (!root.is_object()) return false;
  const json* image = JsonMember(root, "image");
  // The settings sit in a nested "image" object or directly at the top. The reference points into
  // root either way, so root must stay alive and unchanged while node is used.
  const json& node = image && image->is_object() ? *image : root;
  std::wstring prompt;
  if (const json* p = JsonMember(node, "prompt")) {
    // A prompt may be a list of objects, of which only the first is used: [{"prompt": "a cat"},
    // {"prompt": "a dog"}] gives "a cat". A list of plain strings goes to JsonText and gives
    // empty.
    if (p->is_array() && !p->empty() && p->front().is_object()) prompt = JsonFirstText(p->front(), {"prompt"});
    else prompt = JsonText(*p);
  }
  // The model is looked up in root, not in node, because it stands beside the "image" object
  // rather than inside it.
  out.AddSdParam(L"Model", JsonFirstText(root, {"model_weights", "model"}));
  out.AddSdParam(L"Sampler", JsonFirstText(node, {"sampler"}));
  out.AddSdParam(L"Seed", JsonFirstText(node, {"seed"}));
  out.AddSdParam(L"Steps", JsonFirstText(node, {"steps"}));
  out.AddSdParam(L"CFG scale", JsonFirstText(node, {"cfg_scale"}));
  out.AddSdSize(node);
  return out.SetSdResult(L"InvokeAI", std::move(prompt), std::wstring());
}

bool SdSources::ReadFooocus(ExifInfo& out) const {
  const std::string& scheme = Text(kFooocusScheme);
  // Only the first five characters are compared, so longer scheme names with this start also
  // match. An empty or shorter scheme is unequal and goes on to the JSON form.
  if (scheme.compare(0, 5, "a1111") == 0) {
    const std::string& parameters = Text(kParameters);
    if (parameters.empty()) return false;
    out.sdParametersText = TextFromBytes(parameters.data(), parameters.size());
    if (!ParseA1111Text(out.sdParametersText, out)) return false;
    // Set after the parse, so this name replaces any tool name stored before it.
    out.sdTool = L"Fooocus";
    return true;
  }
  const json root = ParseSdJson(Text(kComment));
  if (!root.is_object()) return false;
  std::wstring prompt = JsonFirstText(root, {"prompt"});
  std::wstring negative = JsonFirstText(root, {"negative_prompt"});
  out.AddSdParam(L"Model", JsonFirstText(root, {"base_model", "base_model_name"}));
  out.AddSdParam(L"Sampler", JsonFirstText(root, {"sampler_name", "sampler"}));
  out.AddSdParam(L"Scheduler", JsonFirstText(root, {"scheduler_name", "scheduler"}));
  out.AddSdParam(L"Seed", JsonFirstText(root, {"seed"}));
  out.AddSdParam(L"Steps", JsonFirstText(root, {"steps"}));
  out.AddSdParam(L"CFG scale", JsonFirstText(root, {"guidance_scale", "cfg"}));
  const std::wstring resolution = JsonFirstText(root, {"resolution"});
  // The resolution text takes precedence, and width and height are read only when it is empty. A
  // resolution stored as a JSON array counts as empty, since JsonText gives no text for arrays.
  if (!resolution.empty()) AddResolution(resolution, out);
  else out.AddSdSize(root);
  return out.SetSdResult(L"Fooocus", std::move(prompt), std::move(negative));
}

// Takes the text itself instead of reading a slot, so the caller decides where the JSON comes
// from. Empty, oversized or invalid text returns false before the record is touched.
bool ReadSwarmUI(const std::string& text, ExifInfo& out) {
  const json root = ParseSdJson(text);
  if (!root.is_object()) return false;
  const json* params = JsonMember(root, "sui_image_params");
  // When "sui_image_params" is missing or is not an object, the same keys are looked up at the top
  // level.
  const json& node = params && params->is_object() ? *params : root;
  std::wstring prompt = JsonFirstText(node, {"prompt"});
  // The spelling without underscores is tried first here and for the CFG scale, the other one only
  // when that gives no text.
  std::wstring negative = JsonFirstText(node, {"negativeprompt", "negative_prompt"});
  out.AddSdParam(L"Model", JsonFirstText(node, {"model"}));
  out.AddSdParam(L"Sampler", JsonFirstText(node, {"sampler", "comfyuisampler"}));
  out.AddSdParam(L"Scheduler", JsonFirstText(node, {"scheduler", "comfyuischeduler"}));
  out.AddSdParam(L"Seed", JsonFirstText(node, {"seed"}));
  out.AddSdParam(L"Steps", JsonFirstText(node, {"steps"}));
  out.AddSdParam(L"CFG scale", JsonFirstText(node, {"cfgscale", "cfg_scale"}));
  out.AddSdSize(node);
  return out.SetSdResult(L"SwarmUI", std::move(prompt), std::move(negative));
}

}  // namespace metadata
