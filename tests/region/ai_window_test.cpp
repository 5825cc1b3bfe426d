// The AI client over the program's own window against a local fake service: the request's
// headers and body, the answer in the result dialog (reused, copied, its minimum size), the
// replies of every refusal as toasts, busy and no-key refusals, the plain-HTTP rule, the proxy
// kept off the loopback exchange, the 1 MiB cap, and shutdown in the middle of a request.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/regsettings.h"
#include "platform/clipboard/clipboard.h"
#include "platform/window/dialog.h"
#include "platform/text/text.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/key_events.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/ai_client.h"
#include "viewer/region/ai_wire.h"
#include "viewer/region/region_actions.h"
#include "viewer/region/region_tools.h"

using foundation::Lang;

namespace {

using testwin::Pump;

// Sets an environment variable for one scope and puts the earlier state back in the destructor,
// telling a variable that was unset from one that was set but empty. Nested instances for the same
// name unwind in reverse order, so an inner scope falls back to the outer value.
struct Env {
  Env(const char* name, const std::string& value) : name_(name) {
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may no longer be valid once the environment changes.
    if (const char* old = std::getenv(name)) had_ = true, old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~Env() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }
  // Holds just the pointer, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// Returns the clipboard's text, or an empty string when the clipboard cannot be opened or holds no
// Unicode text. The handle still belongs to the clipboard, so it is unlocked but not freed, and
// the text is copied out before CloseClipboard.
std::wstring ClipText() {
  if (!OpenClipboard(nullptr)) return {};
  std::wstring out;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    const auto* p = static_cast<const char16_t*>(GlobalLock(h));
    if (p) out = plat::Utf16ToWide(p);
    GlobalUnlock(h);
  }
  CloseClipboard();
  return out;
}

// Reads a control's text through a fixed buffer, so anything past 4095 characters is cut. The test
// with the very long answer asks for the text length instead.
std::wstring ItemText(HWND dialog, int id) {
  wchar_t buf[4096] = {};
  GetDlgItemTextW(dialog, id, buf, 4096);
  return buf;
}

// Ten bytes stand in for a picture, which is why the request's log line reports 0KB. Requests are
// handed a fresh copy, so the table can be compared with what was sent.
const std::vector<std::uint8_t> kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 0xFF, 0xD9};

// Runs the client inside a real viewer window, with the endpoint variable pointing at a fake
// server that belongs to the test. Tests choose a reply with SetReply, start a request, pump
// messages until it has been handled, and then look at the toast, the result dialog and what the
// server received.
class AiWindow : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    // A fatal assertion in the base SetUp ends just that function, so the failure has to be
    // checked here before going on without a usable window.
    if (HasFatalFailure()) return;
    // The key is saved with blanks and a line break around it, so the header check in the first
    // test proves that these are trimmed before sending.
    ASSERT_TRUE(region::ai::SaveApiKey(L"  sk-test-123\r\n"));
  }
  void TearDown() override {
    // Shutdown comes first, so a request still in flight cannot open a new dialog after the old
    // one is destroyed. It also runs after tests that have already shut down, so it must accept
    // having nothing to stop.
    region::ai::Shutdown();
    if (HWND d = region::ai::ResultDialogWindow()) DestroyWindow(d);
    // Saving an empty key leaves the client without one, so the key does not carry over into later
    // tests.
    region::ai::SaveApiKey(L"");
    testwin::ViewerWindowTest::TearDown();
  }
  // Starts a describe request and waits until its result was handled.
  void Ask(int task = 0) {
    // Tasks are 0 for describe, 1 for extract and 2 for translate; the last two arguments are the
    // picture's width and height, logged as 10x20.
    region::ai::StartImageRequest(*ctx, task, std::vector<std::uint8_t>(kJpeg), 10, 20);
    // The assertions return from Ask alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
    // as well.
    ASSERT_TRUE(Pump([] { return !region::ai::IsBusy(); }, std::chrono::seconds(10)));
    // Being idle is not enough, as the outcome may still be waiting to be shown. The wait ends
    // once the "analyzing" toast has been replaced or cleared.
    ASSERT_TRUE(Pump([&] { return ctx->notification.toastText != Lang("Ai.Analyzing"); }, std::chrono::seconds(5)));
  }
  // Must be declared before endpoint, whose initializer asks the server for its address.
  // Destruction runs the other way, so the variable is restored while the server still exists.
  testhttp::FakeHttpServer server;
  Env endpoint{"PELLAVO_AI_ENDPOINT", server.Url("/v1/messages")};
};

TEST_F(AiWindow, TheRequestCarriesTheHeadersAndTheCompactBody) {
  // The tool_use block between the two text blocks has no text of its own and must not disturb the
  // answer.
  server.SetReply({200, "application/json",
                   R"({"content":[{"type":"text","text":"first"},{"type":"tool_use","id":"x","input":{}},)"
                   R"({"type":"text","text":"second"}]})",
                   false});
  LogCapture log;
  ASSERT_NO_FATAL_FAILURE(Ask(0));
  const std::vector<testhttp::Request> got = server.Requests();
  ASSERT_EQ(got.size(), 1u);
  const testhttp::Request& r = got[0];
  EXPECT_EQ(r.requestLine, "POST /v1/messages HTTP/1.1");
  EXPECT_TRUE(r.HasHeader("Content-Type: application/json"));
  EXPECT_TRUE(r.HasHeader("anthropic-version: 2023-06-01"));
  EXPECT_TRUE(r.HasHeader("x-api-key: sk-test-123")) << "the key is sent trimmed";
  EXPECT_TRUE(r.HasHeader("User-Agent: Pellavo/1.0"));
  EXPECT_EQ(r.body.find('\n'), std::string::npos) << "compact";
  // With exceptions turned off, a bad body gives a discarded value, which the is_object check
  // turns into a plain test failure.
  const nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
  ASSERT_TRUE(body.is_object());
  EXPECT_EQ(body["model"], "claude-haiku-4-5-20251001");
  EXPECT_EQ(body["max_tokens"], 1024);
  // The expected prompt is built with the same function the wire tests check word for word, so
  // this test covers just that the prompt reaches the body. For task 0 the target language plays
  // no part.
  const region::ai::Prompts want = region::ai::ImagePrompts(0, region::ai::LanguageName(foundation::CurrentId()),
                                                            region::ai::LanguageName(foundation::CurrentId()));
  EXPECT_EQ(body["system"], want.system);
  const nlohmann::json& content = body["messages"][0]["content"];
  EXPECT_EQ(body["messages"][0]["role"], "user");
  // Two blocks are expected in a fixed order: the picture first, then the user's text.
  ASSERT_EQ(content.size(), 2u);
  EXPECT_EQ(content[0]["source"]["data"], region::ai::Base64(kJpeg.data(), kJpeg.size()));
  EXPECT_EQ(content[1]["text"], "Describe this image.");
  // The expected text stops at "endpoint=" because the address that follows contains the server's
  // port.
  EXPECT_TRUE(log.Has("[regionai] request task=describe model=claude-haiku-4-5-20251001 10x20 0KB endpoint="));
  EXPECT_TRUE(log.Has("[regionai] http status=200"));
  EXPECT_FALSE(log.Has("sk-test")) << "the key is never logged";
}

TEST_F(AiWindow, AnAnswerFillsTheOneResultDialog) {
  server.SetReply({200, "application/json",
                   R"({"content":[{"type":"text","text":"first"},{"type":"tool_use"},{"type":"text","text":"second"}]})",
                   false});
  ASSERT_NO_FATAL_FAILURE(Ask(0));
  HWND dialog = region::ai::ResultDialogWindow();
  ASSERT_NE(dialog, nullptr);
  // The two text blocks are joined with a line feed, which then becomes CR LF for the edit box;
  // the tool_use block leaves no empty line.
  EXPECT_EQ(ItemText(dialog, 3011), L"first\r\nsecond");
  const std::wstring header = ItemText(dialog, 3010);
  // The header ends in the measured time, which differs from run to run, so the test compares the
  // fixed start and the closing "s". The exact format is checked below with a given time: 2340 ms
  // reads "2.3s".
  const std::wstring start = std::wstring(Lang("Ai.TaskDescribe")) + L"  \u00B7  claude-haiku-4-5-20251001  \u00B7  ";
  EXPECT_EQ(header.rfind(start, 0), 0u) << plat::WideToUtf8(header);
  EXPECT_EQ(header.back(), L's');
  EXPECT_EQ(region::ai::ResultHeaderText(0, L"model", 2340),
            std::wstring(Lang("Ai.TaskDescribe")) + L"  \u00B7  model  \u00B7  2.3s");
  EXPECT_EQ(region::ai::ResultHeaderText(1, L"m", 0).rfind(Lang("Ai.TaskExtract"), 0), 0u);
  EXPECT_EQ(region::ai::ResultHeaderText(2, L"m", 0).rfind(Lang("Ai.TaskTranslate"), 0), 0u);

  // Copy puts the whole answer on the clipboard; the dialog stays.
  SendMessageW(dialog, WM_COMMAND, 3012, 0);
  EXPECT_EQ(ClipText(), L"first\r\nsecond");
  EXPECT_EQ(ctx->notification.toastText, Lang("Ai.CopyDone"));
  EXPECT_TRUE(IsWindow(dialog));

  // It cannot be made smaller than its first size; growing it grows the answer box.
  RECT wr{};
  GetWindowRect(dialog, &wr);
  MINMAXINFO info{};
  // Sending the message directly asks the dialog for its limits without a user having to drag the
  // frame.
  SendMessageW(dialog, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // The size it was created with (the frame may still settle by a few pixels once shown).
  EXPECT_NEAR(info.ptMinTrackSize.x, wr.right - wr.left, 8);
  EXPECT_NEAR(info.ptMinTrackSize.y, wr.bottom - wr.top, 8);
  RECT box0{};
  GetWindowRect(GetDlgItem(dialog, 3011), &box0);
  // SWP_NOMOVE makes the two zeros for the position count for nothing; the window grows by 100 by
  // 60 pixels in place.
  SetWindowPos(dialog, nullptr, 0, 0, wr.right - wr.left + 100, wr.bottom - wr.top + 60, SWP_NOMOVE | SWP_NOZORDER);
  // The new layout may arrive after SetWindowPos returns, so messages are pumped until the box is
  // wider. The result is not checked here because the exact comparisons below fail by themselves
  // if nothing changed.
  Pump([&] {
    RECT b{};
    GetWindowRect(GetDlgItem(dialog, 3011), &b);
    return b.right - b.left > box0.right - box0.left;
  });
  RECT box1{};
  GetWindowRect(GetDlgItem(dialog, 3011), &box1);
  // The answer box takes up the whole growth in both directions, 100 across and 60 down.
  EXPECT_EQ(box1.right - box1.left, box0.right - box0.left + 100);
  EXPECT_EQ(box1.bottom - box1.top, box0.bottom - box0.top + 60);

  // A second answer reuses the dialog.
  server.SetReply({200, "application/json", R"({"content":[{"type":"text","text":"third\nline"}]})", false});
  // This asks for another task, so the header has to change along with the text while the window
  // handle stays the same.
  ASSERT_NO_FATAL_FAILURE(Ask(1));
  EXPECT_EQ(region::ai::ResultDialogWindow(), dialog);
  EXPECT_EQ(ItemText(dialog, 3011), L"third\r\nline");
  EXPECT_EQ(ItemText(dialog, 3010).rfind(Lang("Ai.TaskExtract"), 0), 0u);

  // Close destroys it.
  SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(region::ai::ResultDialogWindow(), nullptr);
}

TEST_F(AiWindow, RefusalsAreToastsAndLeaveTheDialogAlone) {
  const std::string msg300(300, 'm');
  const std::wstring bad = Lang("Ai.ErrBadRequest");
  // Each row pairs a reply with the exact toast. Of the 300-character message 160 characters are
  // kept; the HTML and the empty body offer no message, so the toast ends after the status. A 200
  // without any text block counts as unreadable.
  const struct {
    int status;
    const char* type;
    std::string body;
    std::wstring toast;
  } cases[] = {
      {401, "application/json", "{}", Lang("Ai.ErrAuth")},
      {403, "application/json", "{}", Lang("Ai.ErrAuth")},
      {429, "application/json", "{}", Lang("Ai.ErrRateLimit")},
      {400, "application/json", R"({"type":"error","error":{"message":")" + msg300 + R"("}})",
       bad + L" (HTTP 400) \u2014 " + std::wstring(160, L'm')},
      {404, "text/html", "<html>nope</html>", bad + L" (HTTP 404)"},
      {302, "text/html", "", bad + L" (HTTP 302)"},
      {503, "application/json", R"({"error":{"message":"overloaded"}})", std::wstring(Lang("Ai.ErrServer")) + L" (HTTP 503)"},
      {200, "application/json", R"({"content":[{"type":"tool_use"}]})", Lang("Ai.ErrParse")},
  };
  for (const auto& c : cases) {
    server.SetReply({c.status, c.type, c.body, false});
    ASSERT_NO_FATAL_FAILURE(Ask(0));
    EXPECT_EQ(ctx->notification.toastText, c.toast) << c.status;
    // No earlier request in this test succeeded, so a dialog here could only come from the refusal
    // itself.
    EXPECT_EQ(region::ai::ResultDialogWindow(), nullptr) << c.status;
  }
  // One request for every row: a refusal, the 429 and 503 included, is not retried.
  EXPECT_EQ(server.Requests().size(), std::size(cases));
}

TEST_F(AiWindow, BusyAndKeylessRequestsSendNothing) {
  // The last field set to true keeps the exchange open, so the first request is still running when
  // the later calls and Shutdown come.
  server.SetReply({200, "application/json", "", true});
  region::ai::StartImageRequest(*ctx, 0, std::vector<std::uint8_t>(kJpeg), 10, 20);
  // The busy state is set before StartImageRequest returns, without any pumping; the refusals that
  // follow rely on it.
  ASSERT_TRUE(region::ai::IsBusy());
  EXPECT_FALSE(region::ai::WorkerIdle());
  region::ai::StartImageRequest(*ctx, 1, std::vector<std::uint8_t>(kJpeg), 10, 20);
  EXPECT_EQ(ctx->notification.toastText, Lang("Ai.Busy"));
  region::ai::StartTextTranslation(*ctx, L"text");
  EXPECT_EQ(ctx->notification.toastText, Lang("Ai.Busy"));
  // Shutdown must meet a request that has really reached the server, or there would be no
  // connection for the server to see closed.
  ASSERT_TRUE(Pump([&] { return server.Requests().size() == 1; }, std::chrono::seconds(10)));
  // Shutdown in the middle of the request: the connection is dropped and the thread ends.
  const auto t0 = std::chrono::steady_clock::now();
  region::ai::Shutdown();
  // The server gives no answer, so a shutdown that waited for the exchange to finish would overrun
  // this limit.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2)) << "shutdown waits on no time-out";
  EXPECT_FALSE(region::ai::IsBusy());
  EXPECT_TRUE(Pump([&] { return server.ClientClosed() == 1; }, std::chrono::seconds(5)));
  // The condition is never true, so this simply handles messages for 200 ms, giving a late result
  // the chance to show up before the checks.
  testwin::Pump([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(region::ai::ResultDialogWindow(), nullptr);
  EXPECT_EQ(server.Requests().size(), 1u);

  // Without a key nothing is sent.
  region::ai::SaveApiKey(L"");
  // A good reply is prepared on purpose: if a request went out without a key, it would succeed and
  // be noticed.
  server.SetReply({200, "application/json", R"({"content":[{"type":"text","text":"x"}]})", false});
  region::ai::StartImageRequest(*ctx, 0, std::vector<std::uint8_t>(kJpeg), 10, 20);
  EXPECT_FALSE(region::ai::IsBusy());
  EXPECT_EQ(ctx->notification.toastText, Lang("Ai.ErrAuth"));
  region::ai::StartTextTranslation(*ctx, L"text");
  EXPECT_EQ(ctx->notification.toastText, Lang("Ai.ErrAuth"));
  testwin::Pump([] { return false; }, std::chrono::milliseconds(200));
  // The count covers the whole test, so the single connection is the one that Shutdown dropped.
  EXPECT_EQ(server.Connections(), 1);
}

TEST_F(AiWindow, TheTextTranslationSendsOnlyText) {
  server.SetReply({200, "application/json", R"({"content":[{"type":"text","text":"hallo"}]})", false});
  region::ai::StartTextTranslation(*ctx, L"");
  EXPECT_FALSE(region::ai::IsBusy()) << "an empty text does nothing";
  region::ai::StartTextTranslation(*ctx, L"hello\nworld");
  // Ask starts image requests only, so this test waits for the dialog itself to appear.
  ASSERT_TRUE(Pump([] { return region::ai::ResultDialogWindow() != nullptr; }, std::chrono::seconds(10)));
  const nlohmann::json body = nlohmann::json::parse(server.Requests().at(0).body, nullptr, false);
  // One block means that no image block was sent, not even an empty one.
  ASSERT_EQ(body["messages"][0]["content"].size(), 1u);
  // The line feed goes out as it was given; CR LF is used for display, not on the wire.
  EXPECT_EQ(body["messages"][0]["content"][0]["text"], "hello\nworld");
  EXPECT_EQ(ItemText(region::ai::ResultDialogWindow(), 3011), L"hallo");
}

TEST_F(AiWindow, PlainHttpGoesOnlyToThisMachineAndNeverThroughAProxy) {
  {
    // Another host over plain HTTP: refused before any connection.
    Env other("PELLAVO_AI_ENDPOINT", "http://example.com:" + std::to_string(server.Port()) + "/v1/messages");
    LogCapture log;
    ASSERT_NO_FATAL_FAILURE(Ask(0));
    EXPECT_EQ(ctx->notification.toastText, Lang("Ai.ErrNetwork"));
    // The toast is the same as for a failed connection, so the log has to show the difference:
    // neither a network error nor a status was recorded.
    EXPECT_FALSE(log.Has("net err=")) << "no connection was tried";
    EXPECT_FALSE(log.Has("http status="));
  }
  {
    // An address that cannot be read as a URL ends in the same toast as a host that is not
    // allowed.
    Env bad("PELLAVO_AI_ENDPOINT", "not a url");
    ASSERT_NO_FATAL_FAILURE(Ask(0));
    EXPECT_EQ(ctx->notification.toastText, Lang("Ai.ErrNetwork"));
  }
  EXPECT_EQ(server.Connections(), 0);
  // With a proxy set for HTTP, the loopback exchange still goes straight to the service.
  testhttp::FakeHttpServer proxy;
  proxy.SetReply({200, "application/json", R"({"content":[{"type":"text","text":"from the proxy"}]})", false});
  server.SetReply({200, "application/json", R"({"content":[{"type":"text","text":"direct"}]})", false});
  // Lower case, upper case and the catch-all variable are all set, so that whichever spelling is
  // honoured would lead to the proxy.
  Env p1("http_proxy", proxy.Url("")), p2("HTTP_PROXY", proxy.Url("")), p3("ALL_PROXY", proxy.Url(""));
  // The numeric address and the name localhost both count as this machine.
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    Env local("PELLAVO_AI_ENDPOINT", "http://" + host + ":" + std::to_string(server.Port()) + "/v1/messages");
    ASSERT_NO_FATAL_FAILURE(Ask(0));
    ASSERT_NE(region::ai::ResultDialogWindow(), nullptr) << host;
    EXPECT_EQ(ItemText(region::ai::ResultDialogWindow(), 3011), L"direct") << host;
  }
  EXPECT_EQ(proxy.Connections(), 0);
  // The dialog is reused, so on the second pass it already held "direct" from the first. Two
  // requests at the server prove that both hosts were really reached.
  EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(AiWindow, ABodyOverOneMebibyteIsCutAndFailsToParse) {
  // The text alone is 2097152 bytes, twice the cap. The cut falls inside the string, so what
  // remains is not valid JSON and the reply is reported as unreadable instead of being shown in
  // part.
  std::string huge = R"({"content":[{"type":"text","text":")" + std::string(2u << 20, 'a') + R"("}]})";
  server.SetReply({200, "application/json", huge, false});
  ASSERT_NO_FATAL_FAILURE(Ask(0));
  EXPECT_EQ(ctx->notification.toastText, Lang("Ai.ErrParse"));
  // Under the cap the body is read whole.
  std::string fits = R"({"content":[{"type":"text","text":")" + std::string(100000, 'b') + R"("}]})";
  server.SetReply({200, "application/json", fits, false});
  ASSERT_NO_FATAL_FAILURE(Ask(0));
  ASSERT_NE(region::ai::ResultDialogWindow(), nullptr);
  // The box shows the first 65536 characters and an ellipsis.
  EXPECT_EQ(GetWindowTextLengthW(GetDlgItem(region::ai::ResultDialogWindow(), 3011)), 65537);
}

TEST_F(AiWindow, ClosingTheWindowMidRequestEndsTheThreadAndShowsNothing) {
  server.SetReply({200, "application/json", "", true});
  region::ai::StartImageRequest(*ctx, 0, std::vector<std::uint8_t>(kJpeg), 10, 20);
  ASSERT_TRUE(Pump([&] { return server.Requests().size() == 1; }, std::chrono::seconds(10)));
  // Destroying the main window has to stop the request by itself, as the test does not call
  // Shutdown before the checks. The client is expected to be idle as soon as DestroyWindow
  // returns.
  DestroyWindow(hwnd);
  EXPECT_FALSE(region::ai::IsBusy());
  EXPECT_TRUE(Pump([&] { return server.ClientClosed() == 1; }, std::chrono::seconds(5)));
  EXPECT_EQ(region::ai::ResultDialogWindow(), nullptr);
}

TEST_F(AiWindow, TheDialogMapShowsDialog209AndTabAndEscWork) {
  const std::string map = testenv::MakeTempDir("ai-dialog-map") + "/map.txt";
  // Both variables are set before the request, so they are in place when the dialog is created.
  Env hooks("PELLAVO_TEST_HOOKS", "1"), mapFile("PELLAVO_TEST_DIALOG_MAP", map);
  server.SetReply({200, "application/json", R"({"content":[{"type":"text","text":"one\ntwo"}]})", false});
  ASSERT_NO_FATAL_FAILURE(Ask(0));
  HWND dialog = region::ai::ResultDialogWindow();
  ASSERT_NE(dialog, nullptr);
  // Opens the file afresh on each call, so the wait below sees new content; a file that does not
  // exist yet reads as empty.
  auto read = [&] {
    std::ifstream f(map);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  };
  // The map is written some time after the dialog appears, so the line for the answer box serves
  // as the sign that it is there.
  ASSERT_TRUE(Pump([&] { return read().find("ctl\t209\t3011\t") != std::string::npos; }, std::chrono::seconds(5)))
      << read();
  const std::string text = read();
  EXPECT_NE(text.find("dialog\t209\t"), std::string::npos) << text;
  EXPECT_NE(text.find(plat::WideToUtf8(Lang("Ai.ResultTitle"))), std::string::npos) << text;
  EXPECT_NE(text.find("ctl\t209\t3010\tSTATIC\t"), std::string::npos) << text;
  EXPECT_NE(text.find("ctl\t209\t3012\tBUTTON\t"), std::string::npos) << text;
  EXPECT_NE(text.find(plat::WideToUtf8(Lang("Ai.ResultCopy"))), std::string::npos) << text;
  // Control 2 is IDCANCEL, the Close button.
  EXPECT_NE(text.find("ctl\t209\t2\tBUTTON\t"), std::string::npos) << text;
  // Tab goes from the read-only answer to Copy and on to Close.
  SetFocus(GetDlgItem(dialog, 3011));
  // The Tab checks mean nothing unless focus really starts in the answer box, so the test stops
  // here if it does not.
  ASSERT_EQ(GetFocus(), GetDlgItem(dialog, 3011));
  testenv::SendToolkitKey(GetDlgItem(dialog, 3011), testenv::kKeyTab, testenv::kNoModifier);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 3012));
  testenv::SendToolkitKey(GetDlgItem(dialog, 3012), testenv::kKeyTab, testenv::kNoModifier);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDCANCEL));
  // Esc on the dialog closes it.
  testenv::SendToolkitKey(GetDlgItem(dialog, 3011), testenv::kKeyEscape, testenv::kNoModifier);
  EXPECT_TRUE(Pump([&] { return !IsWindow(dialog); }, std::chrono::seconds(2)));
  EXPECT_EQ(region::ai::ResultDialogWindow(), nullptr);
}

TEST_F(AiWindow, ModelAndTargetLanguageComeFromTheSettings) {
  server.SetReply({200, "application/json", R"({"content":[{"type":"text","text":"x"}]})", false});
  // The settings are written while the window is already open, so the client has to pick them up
  // at the next request.
  ASSERT_TRUE(regsettings::WriteString(L"AiModel", L"my-model"));
  ASSERT_TRUE(regsettings::WriteString(L"AiTargetLang", L"ja"));
  ASSERT_NO_FATAL_FAILURE(Ask(2));
  ASSERT_NO_FATAL_FAILURE(Ask(0));
  // A value of 127 characters or more counts as missing.
  ASSERT_TRUE(regsettings::WriteString(L"AiModel", std::wstring(127, L'm')));
  ASSERT_NO_FATAL_FAILURE(Ask(0));
  const wchar_t* const names[] = {L"AiModel", L"AiTargetLang"};
  // The values are removed before the checks below, so that a failing check cannot leave them
  // behind for other tests.
  regsettings::DeleteMatchingValues(regsettings::kProductKey, names, 2, nullptr, 0, nullptr);
  const std::vector<testhttp::Request> got = server.Requests();
  ASSERT_EQ(got.size(), 3u);
  // The server keeps requests in order of arrival: translate, describe, then describe with the
  // overlong model name.
  const nlohmann::json translate = nlohmann::json::parse(got[0].body, nullptr, false);
  const nlohmann::json describe = nlohmann::json::parse(got[1].body, nullptr, false);
  const nlohmann::json fallback = nlohmann::json::parse(got[2].body, nullptr, false);
  EXPECT_EQ(translate["model"], "my-model");
  EXPECT_NE(translate["system"].get<std::string>().find("translate it into Japanese."), std::string::npos);
  const std::string ui = plat::WideToUtf8(region::ai::LanguageName(foundation::CurrentId()));
  // The target language is still "ja" for this request, yet the describe prompt does not follow
  // it.
  EXPECT_NE(describe["system"].get<std::string>().find("concisely in " + ui + "."), std::string::npos)
      << "describe keeps the UI language";
  EXPECT_EQ(fallback["model"], "claude-haiku-4-5-20251001");
}

}  // namespace
