// The AI service's wire form: prompts, body, base64 and the reading of a reply.
#include "viewer/region/ai_wire.h"

#include <openssl/evp.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "platform/text/text.h"

namespace region::ai {
namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

// Only the reply's top members and the elements of "content" (or "error") are read, so
// anything nested deeper is dropped while parsing; the parser itself keeps no recursion.
constexpr int kKeptDepth = 4;

// The callback's depth is 0 for the root, 1 for "content" or "error" and 2 for a content element,
// so containers starting at depth 4 or more are dropped. With exceptions off, malformed input
// gives a discarded value, which is not an object and so makes Member return null.
json ParseReply(const std::string& body) {
  const json::parser_callback_t keep = [](int depth, json::parse_event_t event, json&) {
    if (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start)
      return depth < kKeptDepth;
    return true;
  };
  return json::parse(body, keep, false);
}

// The pointer leads into `object` and lasts only as long as that document does, so callers keep
// the parsed reply in a local while they use it.
const json* Member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A member that is missing or not a string is an empty string.
std::string StringMember(const json& object, const char* key) {
  const json* value = Member(object, key);
  return value && value->is_string() ? value->get_ref<const std::string&>() : std::string();
}

std::wstring WithStatus(const std::wstring& text, long status) {
  char number[32];
  std::snprintf(number, sizeof number, " (HTTP %lu)", static_cast<unsigned long>(status));
  return text + plat::Utf8ToWide(number);
}

}  // namespace

const char* TaskName(AiTask task) {
  return task == 1 ? "extract" : task == 2 ? "translate" : "describe";
}

// Matching is on the whole id: "en-US" is not "en" and goes into the prompt unchanged.
std::wstring LanguageName(const std::wstring& id) {
  if (id == L"ko") return L"Korean";
  if (id == L"en" || id.empty()) return L"English";
  if (id == L"ja") return L"Japanese";
  return id;
}

// Extract uses `uiName` just for its no-text sentence and describe for the whole answer; translate
// takes `targetName` for both and leaves `uiName` unused.
Prompts ImagePrompts(AiTask task, const std::wstring& uiName, const std::wstring& targetName) {
  const std::string u = plat::WideToUtf8(uiName), t = plat::WideToUtf8(targetName);
  Prompts p;
  if (task == 1) {
    p.system =
        "You are an OCR assistant inside an image viewer. Extract ALL visible text from the image exactly as "
        "written, preserving the original language, line breaks, and reading order. Output only the extracted "
        "text with no commentary and no markdown. If no text is visible, reply with one short sentence in " +
        u + " saying there is no text.";
    p.user = "Extract all text from this image.";
  } else if (task == 2) {
    p.system =
        "You are a translation assistant inside an image viewer. Extract all visible text from the image and "
        "translate it into " +
        t +
        ". For each piece of text output the original line, then \" -> \", then the translation. Preserve "
        "reading order. Plain text only, no markdown. If no text is visible, reply with one short sentence in " +
        t + " saying there is no text.";
    p.user = "Translate the text in this image.";
  } else {
    p.system = "You are an image analysis assistant inside an image viewer. Describe the given image concisely in " +
               u + ". Focus on the main subject and notable details. Answer in plain text without markdown.";
    p.user = "Describe this image.";
  }
  return p;
}

Prompts TextPrompts(const std::wstring& targetName, const std::wstring& text) {
  Prompts p;
  p.system =
      "You are a translation assistant inside an image viewer. The user gives you text extracted from an image "
      "by OCR (it may contain minor recognition errors). Translate it into " +
      plat::WideToUtf8(targetName) +
      ", preserving line breaks. Output only the translation as plain text without markdown or commentary.";
  p.user = plat::WideToUtf8(text);
  return p;
}

std::string Base64(const std::uint8_t* data, std::size_t size) {
  // EVP_EncodeBlock takes and returns an int: at 1 << 30 bytes the output is 1431655768
  // characters, still below the int limit. Callers see an empty string for refused or empty input.
  if (!data || size == 0 || size > (static_cast<std::size_t>(1) << 30)) return {};
  // Four characters per started group of three bytes, plus the NUL that EVP_EncodeBlock writes: 5
  // bytes need 4 * 2 + 1 = 9, and the resize below cuts that to 8.
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
  if (n <= 0) return {};
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string BuildBody(const std::string& modelUtf8, const Prompts& prompts, const std::string& jpegBase64) {
  // ordered_json keeps the members in the order written here; plain json would sort them by name.
  ordered content = ordered::array();
  if (!jpegBase64.empty()) {
    content.push_back(ordered{{"type", "image"},
                              {"source", ordered{{"type", "base64"}, {"media_type", "image/jpeg"}, {"data", jpegBase64}}}});
  }
  content.push_back(ordered{{"type", "text"}, {"text", prompts.user}});
  ordered body{{"model", modelUtf8},
               {"max_tokens", 1024},
               {"system", prompts.system},
               {"messages", ordered::array({ordered{{"role", "user"}, {"content", std::move(content)}}})}};
  // Invalid UTF-8 in a prompt or model name is replaced by U+FFFD; the default handler would
  // throw.
  return body.dump(-1, ' ', false, ordered::error_handler_t::replace);
}

std::string CutUtf8(const std::string& text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // Reading text[end] below is within bounds because the text is longer than maxBytes. Cutting 61
  // C3 A9 at 2 finds A9, steps back to C3 and keeps just 61.
  std::size_t end = maxBytes;
  // Back over continuation bytes to the lead byte of the character the cut would split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

Reply InterpretReply(long status, const std::string& body, const ErrorTexts& errors) {
  Reply r;
  if (status == 200) {
    const json doc = ParseReply(body);
    std::string answer;
    if (const json* content = Member(doc, "content"); content && content->is_array()) {
      for (const json& element : *content) {
        if (!element.is_object() || StringMember(element, "type") != "text") continue;
        if (!answer.empty()) answer += '\n';
        answer += StringMember(element, "text");
      }
    }
    // A 200 reply with no text block, or only empty ones, is a failure too, so `ok` is set only
    // when some answer was found.
    if (answer.empty()) {
      r.text = errors.parse;
    } else {
      r.ok = true;
      r.text = plat::Utf8ToWide(answer);
    }
    return r;
  }
  if (status == 401 || status == 403) {
    r.text = errors.auth;
  } else if (status == 429) {
    r.text = errors.rateLimit;
  } else if (status < 500) {
    // The statuses with their own text have to be tested first; this branch takes what remains
    // below 500, such as 400 or 404.
    r.text = WithStatus(errors.badRequest, status);
    const json doc = ParseReply(body);
    if (const json* error = Member(doc, "error"); error && error->is_object()) {
      const std::string message = StringMember(*error, "message");
      // 160 counts bytes, not characters, and CutUtf8 keeps the last character whole before the
      // conversion.
      if (!message.empty()) r.text += L" \u2014 " + plat::Utf8ToWide(CutUtf8(message, 160));
    }
  } else {
    r.text = WithStatus(errors.server, status);
  }
  return r;
}

std::wstring ToCrLf(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The source is checked, not the output, so an existing CR LF passes unchanged and a second
    // run adds nothing: "a\nb\r\nc" becomes "a\r\nb\r\nc".
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
    out += text[i];
  }
  return out;
}

}  // namespace region::ai
