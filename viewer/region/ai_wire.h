#pragma once
// The AI service's wire form (the Anthropic Messages API): the prompts of each task, the
// request body, and the reply read into the answer or an error text. Pure functions, used on
// the request thread and by the tests.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace region::ai {

// 0 describe, 1 extract, 2 translate (also the text-only translation).
using AiTask = int;
// "describe", "extract" or "translate" (any other task counts as describe).
const char* TaskName(AiTask task);

// The name of a language id for the prompts: "ko" Korean, "en" and empty English, "ja"
// Japanese, anything else the id itself (compared exactly).
std::wstring LanguageName(const std::wstring& id);

struct Prompts {
  std::string system;  // UTF-8
  std::string user;    // UTF-8
};
// The prompts of an image task; `uiName` names the UI language, `targetName` the translation's.
Prompts ImagePrompts(AiTask task, const std::wstring& uiName, const std::wstring& targetName);
// The prompts of the text-only translation of recognised text.
Prompts TextPrompts(const std::wstring& targetName, const std::wstring& text);

// Standard base64 (RFC 4648, padded, no line breaks).
std::string Base64(const std::uint8_t* data, std::size_t size);

// The compact JSON body: model, max_tokens 1024, system, one user message whose content is
// the image block (when `jpegBase64` is not empty) and the text block.
std::string BuildBody(const std::string& modelUtf8, const Prompts& prompts, const std::string& jpegBase64);

// The error texts, looked up on the UI thread in this order.
struct ErrorTexts {
  std::wstring auth, rateLimit, badRequest, server, network, timeout, parse;
};

struct Reply {
  bool ok = false;
  std::wstring text;  // the answer, or the error text
};
// The reply of a finished exchange: 200 the joined text blocks (else the parse error), 401 and
// 403 auth, 429 rate limit, other statuses below 500 the bad-request text with the status and
// the service's message, 500 and above the server text with the status. Never throws; deep
// nesting, a non-JSON body and members of the wrong type are handled as empty.
Reply InterpretReply(long status, const std::string& body, const ErrorTexts& errors);

// The first `maxBytes` bytes of UTF-8 text, cut back to a character boundary.
std::string CutUtf8(const std::string& text, std::size_t maxBytes);

// A CR before every LF that does not already follow one.
std::wstring ToCrLf(const std::wstring& text);

// The largest reply body read (1 MiB).
inline constexpr std::size_t kMaxReplyBody = 1048576;

}  // namespace region::ai
