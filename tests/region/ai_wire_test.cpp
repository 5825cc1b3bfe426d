// The AI service's wire form: language names, prompts, the compact body, base64, the reply's
// reading for every status, UTF-8 cuts on character boundaries and CR LF line breaks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "viewer/region/ai_wire.h"

namespace {

using region::ai::ErrorTexts;
using region::ai::InterpretReply;

// Gives every kind of error its own short marker, so a result shows which text was chosen without
// depending on the language of the interface.
ErrorTexts Errors() {
  ErrorTexts e;
  e.auth = L"AUTH";
  e.rateLimit = L"RATE";
  e.badRequest = L"BAD";
  e.server = L"SERVER";
  e.network = L"NET";
  e.timeout = L"TIME";
  e.parse = L"PARSE";
  return e;
}

// Three ids have English names and an empty id counts as English. Anything else is returned as it
// came, so "KO" and "en-US" are neither folded to another case nor shortened.
TEST(AiWire, LanguageNamesCompareExactly) {
  const struct {
    const wchar_t* id;
    const wchar_t* name;
  } cases[] = {{L"ko", L"Korean"}, {L"en", L"English"}, {L"ja", L"Japanese"}, {L"", L"English"},
               {L"de", L"de"},     {L"KO", L"KO"},      {L"en-US", L"en-US"}};
  for (const auto& c : cases) EXPECT_EQ(region::ai::LanguageName(c.id), c.name) << c.id;
}

TEST(AiWire, PromptsNameTheUiLanguageAndTheTarget) {
  // The two languages differ in these calls, so a prompt that took the wrong one would be caught.
  // Describe and extract use the first, translate the second.
  const region::ai::Prompts d = region::ai::ImagePrompts(0, L"English", L"Japanese");
  EXPECT_EQ(d.system,
            "You are an image analysis assistant inside an image viewer. Describe the given image concisely in "
            "English. Focus on the main subject and notable details. Answer in plain text without markdown.");
  EXPECT_EQ(d.user, "Describe this image.");
  const region::ai::Prompts e = region::ai::ImagePrompts(1, L"Korean", L"Japanese");
  EXPECT_NE(e.system.find("one short sentence in Korean saying there is no text."), std::string::npos);
  EXPECT_EQ(e.user, "Extract all text from this image.");
  const region::ai::Prompts t = region::ai::ImagePrompts(2, L"Korean", L"Japanese");
  EXPECT_NE(t.system.find("translate it into Japanese. For each piece of text output the original line, then \" -> \""),
            std::string::npos);
  // A translation prompt must not mention the interface language at all.
  EXPECT_EQ(t.system.find("Korean"), std::string::npos);
  EXPECT_EQ(t.user, "Translate the text in this image.");
  const region::ai::Prompts x = region::ai::TextPrompts(L"de", L"Hallo\n\uC548\uB155");
  EXPECT_NE(x.system.find("Translate it into de, preserving line breaks."), std::string::npos);
  // The wide text becomes UTF-8: U+C548 turns into the three bytes EC 95 88, and the line feed
  // stays.
  EXPECT_EQ(x.user, "Hallo\n\xEC\x95\x88\xEB\x85\x95");
}

TEST(AiWire, Base64IsStandardAndPadded) {
  const struct {
    // The inputs cover every remainder of three: one byte gives two digits and "==", two bytes
    // give three digits and "=", three bytes need no padding. The last row contains "/", which the
    // URL variant of the alphabet would replace.
    std::string in, out;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xFF\xD8\xFF", "/9j/"}};
  for (const auto& c : cases)
    EXPECT_EQ(region::ai::Base64(reinterpret_cast<const std::uint8_t*>(c.in.data()), c.in.size()), c.out) << c.in;
  // 100 bytes encode to 136 characters, longer than the 64 or 76 at which some encoders break the
  // line.
  const std::string long_(100, 'a');
  EXPECT_EQ(region::ai::Base64(reinterpret_cast<const std::uint8_t*>(long_.data()), long_.size()).find('\n'),
            std::string::npos);
}

TEST(AiWire, BodyIsCompactWithTheImageBlockFirst) {
  region::ai::Prompts p{"sys \xEC\x95\x88", "user"};
  const std::string body = region::ai::BuildBody("m1", p, "QUJD");
  EXPECT_EQ(body,
            "{\"model\":\"m1\",\"max_tokens\":1024,\"system\":\"sys \xEC\x95\x88\",\"messages\":[{\"role\":\"user\","
            "\"content\":[{\"type\":\"image\",\"source\":{\"type\":\"base64\",\"media_type\":\"image/jpeg\","
            "\"data\":\"QUJD\"}},{\"type\":\"text\",\"text\":\"user\"}]}]}");
  // Empty image data means a request with text alone, so the image block is left out entirely.
  const nlohmann::json text = nlohmann::json::parse(region::ai::BuildBody("m1", p, ""));
  ASSERT_EQ(text["messages"][0]["content"].size(), 1u);
  EXPECT_EQ(text["messages"][0]["content"][0]["type"], "text");
}

TEST(AiWire, RepliesByStatus) {
  const std::string msg300(300, 'x');
  // For a 200 the text blocks are joined with a line feed, and a block whose text is not a string
  // is skipped; with no text left, the reply is a parse error. For other statuses the code picks
  // the error text, and a body that cannot be read costs no more than the extra detail. An empty
  // message leaves out the dash too.
  const struct {
    long status;
    std::string body;
    bool ok;
    std::wstring text;
  } cases[] = {
      {200,
       R"({"content":[{"type":"text","text":"first"},{"type":"tool_use","id":"t"},{"type":"text","text":"second"}]})",
       true, L"first\nsecond"},
      {200, R"({"content":[{"type":"tool_use"}]})", false, L"PARSE"},
      {200, R"({"content":"text"})", false, L"PARSE"},
      {200, R"({"content":[{"type":"text","text":5},{"type":"text","text":"b"}]})", true, L"b"},
      {200, "not json", false, L"PARSE"},
      {200, R"({"content":[{"type":"text","text":"cut)", false, L"PARSE"},
      {401, "{}", false, L"AUTH"},
      {403, "", false, L"AUTH"},
      {429, "{}", false, L"RATE"},
      {400, R"({"error":{"message":")" + msg300 + R"("}})", false,
       L"BAD (HTTP 400) \u2014 " + std::wstring(160, L'x')},
      {400, R"({"error":{"message":""}})", false, L"BAD (HTTP 400)"},
      {400, R"({"error":"plain"})", false, L"BAD (HTTP 400)"},
      {404, "<html>not found</html>", false, L"BAD (HTTP 404)"},
      {302, "", false, L"BAD (HTTP 302)"},
      {503, R"({"error":{"message":"overloaded"}})", false, L"SERVER (HTTP 503)"},
      {500, "", false, L"SERVER (HTTP 500)"},
  };
  for (const auto& c : cases) {
    const region::ai::Reply r = InterpretReply(c.status, c.body, Errors());
    EXPECT_EQ(r.ok, c.ok) << c.status << " " << c.body;
    EXPECT_EQ(r.text, c.text) << c.status << " " << c.body;
  }
}

TEST(AiWire, DeepNestingAndHugeBodiesParseWithoutRecursion) {
  // 1048576 opening brackets that are never closed. A reader that called itself once per level
  // could run out of stack; here the result must be an ordinary parse error.
  const std::string deep(1 << 20, '[');
  EXPECT_EQ(InterpretReply(200, deep, Errors()).text, L"PARSE");
  // Valid JSON this time, with 100000 levels under a key the client does not use, so both reading
  // it and releasing it have to cope with the depth.
  std::string nested = R"({"content":[{"type":"text","text":"ok","x":)";
  nested += std::string(100000, '[') + std::string(100000, ']') + "}]}";
  const region::ai::Reply r = InterpretReply(200, nested, Errors());
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.text, L"ok");
  // An error status reads the body as well, to look for a message, so it must survive the same
  // input.
  EXPECT_EQ(InterpretReply(400, deep, Errors()).text, L"BAD (HTTP 400)");
}

TEST(AiWire, ErrorMessagesAreCutOnACharacterBoundary) {
  // 159 ASCII bytes and a three-byte character: the character would straddle byte 160.
  const std::string text = std::string(159, 'a') + "\xEC\x95\x88" + "tail";
  // The limit counts bytes. Byte 160 would be the first of the character's three, so the cut moves
  // back to 159; with a limit of 162 the character fits exactly and is kept.
  EXPECT_EQ(region::ai::CutUtf8(text, 160), std::string(159, 'a'));
  EXPECT_EQ(region::ai::CutUtf8(text, 162), text.substr(0, 162));
  EXPECT_EQ(region::ai::CutUtf8("short", 160), "short");
  // The same text through a whole reply: the toast keeps 159 letters and no broken character.
  const region::ai::Reply r = InterpretReply(400, R"({"error":{"message":")" + text + R"("}})", Errors());
  EXPECT_EQ(r.text, L"BAD (HTTP 400) \u2014 " + std::wstring(159, L'a'));
}

TEST(AiWire, LineFeedsBecomeCrLfOnce) {
  const struct {
    // A line feed that already follows a carriage return is left alone, so converting text twice
    // changes nothing more. A carriage return on its own is not a line break here and stays as it
    // is.
    std::wstring in, out;
  } cases[] = {{L"", L""},
               {L"a\nb", L"a\r\nb"},
               {L"a\r\nb", L"a\r\nb"},
               {L"\n\n", L"\r\n\r\n"},
               {L"a\rb", L"a\rb"},
               {L"x\r\n\ny\n", L"x\r\n\r\ny\r\n"}};
  for (const auto& c : cases) EXPECT_EQ(region::ai::ToCrLf(c.in), c.out);
}

}  // namespace
