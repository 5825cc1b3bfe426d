// The AI client: one request at a time on its own thread over libcurl's multi interface, so
// that the window's shutdown can stop a request at any point (it sets cancel and wakes the
// thread's poll, which never waits longer than 100 ms). The answer goes back to the window as
// its AI-result message.
#include <curl/curl.h>
#include <openssl/crypto.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "platform/text/text.h"
#include "viewer/foundation/hooks.h"
#include "viewer/foundation/http.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/ai_client.h"
#include "viewer/region/ai_wire.h"
#include "viewer/region/region_actions.h"
#include "viewer/region/region_host.h"
#include "viewer/region/region_tools.h"
#include "viewer/views/notification.h"

using app::AppContext;

namespace region {

using foundation::Lang;
using views::Notification;

}  // namespace region

namespace region::ai {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long kConnectTimeoutMs = 30000;  // resolve and connect together
constexpr long kStallSeconds = 30;         // no progress for this long ends the exchange
constexpr int kPollMs = 100;

// What the worker needs, gathered before the thread starts, error texts included, so RequestThread
// does not look up settings or language strings itself.
struct AiRequest {
  HWND owner = nullptr;
  AiTask task = 0;
  std::vector<std::uint8_t> image;  // JPEG, empty for the text-only translation
  std::wstring key;
  std::wstring model;
  std::wstring endpoint;
  Prompts prompts;
  ErrorTexts errors;
  int width = 0, height = 0;

  AiRequest() = default;
  // The destructor would otherwise suppress the implicit moves. Declaring them also rules out
  // copying, so the request, key included, can only be handed on.
  AiRequest(AiRequest&&) = default;
  AiRequest& operator=(AiRequest&&) = default;
  ~AiRequest() {
    // OPENSSL_cleanse is used because a plain memset before the memory is freed may be optimised
    // away.
    if (!key.empty()) OPENSSL_cleanse(key.data(), key.size() * sizeof(wchar_t));
  }
};

// busy is held from Admit until PostResult, and it is what limits the client to one request. The
// thread object stays joinable after its request has ended, until the next Launch or Shutdown
// joins it.
struct Client {
  std::atomic<bool> busy{false};
  std::atomic<bool> cancel{false};
  std::atomic<bool> postingAllowed{false};
  // The running request's multi handle; shutdown wakes it under the mutex, the thread
  // empties the slot under the mutex before it frees the handle.
  std::mutex mutex;
  CURLM* multi = nullptr;
  std::thread thread;
};

Client& C() {
  static Client client;
  return client;
}

void Toast(AppContext& ctx, const wchar_t* text, unsigned long ms) {
  Notification::Show(region::host::Window(ctx), text, ms, Notification::Ordinary);
}

// A REG_SZ setting under Software\Pellavo; 127 characters or more count as missing.
std::wstring ShortSetting(const wchar_t* name) {
  std::wstring value;
  if (!regsettings::ReadString(name, value) || value.size() >= 127) return {};
  return value;
}

ErrorTexts LookUpErrors() {
  ErrorTexts e;
  e.auth = Lang("Ai.ErrAuth");
  e.rateLimit = Lang("Ai.ErrRateLimit");
  e.badRequest = Lang("Ai.ErrBadRequest");
  e.server = Lang("Ai.ErrServer");
  e.network = Lang("Ai.ErrNetwork");
  e.timeout = Lang("Ai.ErrTimeout");
  e.parse = Lang("Ai.ErrParse");
  return e;
}

// Ends a request. The heap record goes either to the window with the message or is deleted here
// once Shutdown has forbidden posting.
void PostResult(const AiRequest& req, Clock::time_point start, bool ok, std::wstring text) {
  auto* result = new RequestResult;
  result->ok = ok;
  result->task = req.task;
  result->label = req.model;
  result->elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  result->text = std::move(text);
  Client& c = C();
  // Released before the post, so the window can already start another request while it handles
  // this result.
  c.busy.store(false, std::memory_order_release);
  // A failed post frees the record itself.
  if (c.postingAllowed.load())
    region::host::PostAiResult(req.owner, ok, result);
  else delete result;
}

// Shutdown sets cancel before it takes the mutex. So either the flag is seen here and the transfer
// never starts, or Shutdown finds the handle in the slot and wakes it.
bool RegisterMulti(CURLM* multi) {
  Client& c = C();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.cancel.load()) return false;
  c.multi = multi;
  return true;
}

void UnregisterMulti() {
  Client& c = C();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.multi = nullptr;
}

struct BodySink {
  std::string data;
  bool capped = false;
};

// Returning a count other than n makes libcurl end the transfer with CURLE_WRITE_ERROR. The capped
// flag lets RequestThread tell the size limit from other write errors.
size_t OnBody(char* ptr, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t n = size * count;
  if (C().cancel.load()) return 0;
  // The chunk that would cross the limit is dropped whole, so the kept data may end a little below
  // it.
  if (sink->data.size() + n > kMaxReplyBody) {
    sink->capped = true;
    return 0;  // stops the transfer: nothing beyond the cap is read
  }
  sink->data.append(ptr, n);
  return n;
}

// Frees a header list after overwriting its lines (one holds the key).
void FreeHeaders(curl_slist* headers) {
  for (curl_slist* h = headers; h; h = h->next) {
    if (h->data) OPENSSL_cleanse(h->data, std::char_traits<char>::length(h->data));
  }
  curl_slist_free_all(headers);
}

void EnsureCurl() {
  // curl_global_init must run once before other libcurl use, and a new thread is started for each
  // request.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Every way out calls PostResult exactly once. A return without it would leave busy set and turn
// away later requests.
void RequestThread(AiRequest req) {
  const Clock::time_point start = Clock::now();
  std::string imageBase64;
  if (!req.image.empty()) {
    imageBase64 = Base64(req.image.data(), req.image.size());
    // An image that could not be encoded is an error; going on would send the request as if it had
    // no picture.
    if (imageBase64.empty()) {
      PostResult(req, start, false, req.errors.parse);
      return;
    }
  }
  const std::string body = BuildBody(plat::WideToUtf8(req.model), req.prompts, imageBase64);
  imageBase64.clear();
  foundation::UrlParts parts;
  // The key never leaves the machine over plain HTTP: CrackUrl takes https, or http only to
  // localhost and 127.0.0.1, before any connection is made.
  if (!foundation::CrackUrl(req.endpoint, parts)) {
    PostResult(req, start, false, req.errors.network);
    return;
  }
  EnsureCurl();
  CURL* easy = curl_easy_init();
  CURLM* multi = easy ? curl_multi_init() : nullptr;
  if (!easy || !multi) {
    if (easy) curl_easy_cleanup(easy);
    PostResult(req, start, false, req.errors.network);
    return;
  }
  const std::string url = plat::WideToUtf8(req.endpoint);
  BodySink sink;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, parts.secure ? "https" : "http");
  // A redirect is not followed, so the key header is not sent on to another address. The 3xx
  // status reaches InterpretReply like any other.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "Pellavo/1.0");
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // A proxy (http_proxy and the like) is used only for HTTPS, where it sees a tunnel; the
  // plain-HTTP exchange with this machine goes straight to it.
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  if (!parts.secure) curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  // Less than 1 byte per second for 30 seconds ends the transfer as CURLE_OPERATION_TIMEDOUT.
  // There is no limit on the total time, so a long answer may continue as long as data flows.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  // libcurl keeps this pointer without copying the data, so body must stay unchanged until the
  // transfer is over.
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  headers = curl_slist_append(headers, "anthropic-version: 2023-06-01");
  {
    std::string keyLine = "x-api-key: " + plat::WideToUtf8(req.key);
    // curl_slist_append copies the line, so keyLine can be wiped at once; the copy remains in the
    // list until FreeHeaders.
    headers = curl_slist_append(headers, keyLine.c_str());
    OPENSSL_cleanse(keyLine.data(), keyLine.size());
  }
  // A header name without a value removes the header, so libcurl does not wait for a 100-continue
  // answer before sending a large body.
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_multi_add_handle(multi, easy);

  // Stays in place if registration is refused or the loop ends before the transfer does, so
  // neither case can pass for success.
  CURLcode outcome = CURLE_ABORTED_BY_CALLBACK;
  Client& c = C();
  if (RegisterMulti(multi)) {
    int running = 1;
    while (!c.cancel.load()) {
      if (curl_multi_perform(multi, &running) != CURLM_OK) break;
      if (running == 0) break;
      // Returns on socket activity, on the wakeup from Shutdown or after 100 ms, and the loop then
      // checks cancel again.
      curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
    int left = 0;
    // The message has to be read before the easy handle is removed, because its data does not
    // survive that.
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) outcome = msg->data.result;
    }
    // Must come before curl_multi_cleanup; until the slot is empty, Shutdown may still use the
    // handle.
    UnregisterMulti();
  }
  long status = 0;
  // Read while the easy handle exists; the status stays 0 if no response came.
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  // The easy handle refers to this list, so it is freed after the handle.
  FreeHeaders(headers);

  if (c.cancel.load()) {
    PostResult(req, start, false, req.errors.network);
    return;
  }
  // A reply cut at the limit still goes to InterpretReply with its status and the part that was
  // kept.
  const bool cutAtCap = outcome == CURLE_WRITE_ERROR && sink.capped;
  if (outcome != CURLE_OK && !cutAtCap) {
    perf::Log("regionai", "net err=%d", static_cast<int>(outcome));
    PostResult(req, start, false, outcome == CURLE_OPERATION_TIMEDOUT ? req.errors.timeout : req.errors.network);
    return;
  }
  perf::Log("regionai", "http status=%lu", static_cast<unsigned long>(status));
  Reply reply = InterpretReply(status, sink.data, req.errors);
  PostResult(req, start, reply.ok, std::move(reply.text));
}

// Admits a request: busy taken, the key loaded; false (busy released) after its toast.
bool Admit(AppContext& ctx, AiTask task, AiRequest& req) {
  Client& c = C();
  // exchange tests and takes the flag in one step, so two callers cannot both get in. On refusal
  // the flag belongs to the running request and must not be cleared here.
  if (c.busy.exchange(true)) {
    Toast(ctx, Lang("Ai.Busy"), 2500);
    return false;
  }
  req.owner = region::host::Window(ctx);
  req.task = task;
  req.key = LoadApiKey();
  req.model = ShortSetting(L"AiModel");
  if (req.model.empty()) req.model = kDefaultModel;
  const char* endpoint = foundation::HookText(foundation::Hook::AiEndpoint);
  req.endpoint = endpoint && *endpoint ? plat::Utf8ToWide(endpoint) : std::wstring(kDefaultEndpoint);
  req.errors = LookUpErrors();
  if (req.key.empty()) {
    // No thread will start for this request, so no PostResult would release the flag.
    c.busy.store(false);
    Toast(ctx, Lang("Ai.ErrAuth"), 3500);
    return false;
  }
  return true;
}

std::wstring TargetLanguageName() {
  std::wstring target = ShortSetting(L"AiTargetLang");
  // Without a stored target, translation goes to the language of the interface.
  if (target.empty()) target = foundation::CurrentId();
  return LanguageName(target);
}

void Launch(AiRequest&& req) {
  Client& c = C();
  // The previous request has released busy, but its thread may still be finishing. Assigning to a
  // joinable std::thread would terminate the program.
  if (c.thread.joinable()) c.thread.join();
  c.postingAllowed.store(true);
  // Cleared before the thread starts, because RegisterMulti refuses a request while cancel is set.
  c.cancel.store(false);
  try {
    c.thread = std::thread(RequestThread, std::move(req));
  } catch (const std::system_error& e) {
    // The thread never ran, so busy is released here instead of in PostResult.
    c.busy.store(false);
    perf::Log("regionai", "thread start failed: %s", e.what());
  }
}

}  // namespace

bool IsBusy() { return C().busy.load(); }
// Idle means that no request is admitted; the last thread may still be returning or waiting to be
// joined.
bool WorkerIdle() { return !C().busy.load(); }

void StartImageRequest(AppContext& ctx, int task, std::vector<std::uint8_t>&& jpeg, int width, int height) {
  // Taken over before Admit, so the caller's buffer is emptied even when the request is refused.
  std::vector<std::uint8_t> image = std::move(jpeg);
  AiRequest req;
  if (!Admit(ctx, task, req)) return;
  req.image = std::move(image);
  req.width = width;
  req.height = height;
  req.prompts = ImagePrompts(task, LanguageName(foundation::CurrentId()), TargetLanguageName());
  Toast(ctx, Lang("Ai.Analyzing"), 30000);
  // Logged before Launch, which moves req away. The size is rounded down: 2047 bytes show as 1KB.
  perf::Log("regionai", "request task=%s model=%ls %dx%d %zuKB endpoint=%ls", TaskName(task), req.model.c_str(), width,
            height, req.image.size() / 1024, req.endpoint.c_str());
  Launch(std::move(req));
}

void StartTextTranslation(AppContext& ctx, std::wstring text) {
  if (text.empty()) return;
  AiRequest req;
  if (!Admit(ctx, 2, req)) return;
  req.prompts = TextPrompts(TargetLanguageName(), text);
  Toast(ctx, Lang("Ai.Analyzing"), 30000);
  // Logs the length of the text, not the text itself.
  perf::Log("regionai", "request task=translate-text model=%ls chars=%zu", req.model.c_str(), text.size());
  Launch(std::move(req));
}

// Posting is forbidden first, so a request ending now deletes its result instead of sending it to
// a closing window. Then cancel is set, the poll is woken and the thread joined; waking before
// cancel is set could let the loop go back to sleep.
void Shutdown() {
  Client& c = C();
  c.postingAllowed.store(false);
  c.cancel.store(true);
  {
    // Holding the mutex keeps the thread from freeing the handle during the wakeup, a call libcurl
    // allows from another thread.
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.multi) curl_multi_wakeup(c.multi);
  }
  if (c.thread.joinable()) {
    const Clock::time_point t0 = Clock::now();
    c.thread.join();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (ms > 1.0) perf::Log("regionai", "shutdown join %.0fms (cancelled)", ms);
  }
  c.busy.store(false);
}

}  // namespace region::ai
