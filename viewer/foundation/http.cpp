/*
 * Runs blocking HTTP GETs through libcurl and delivers an accepted response either into a string
 * or into a file that can be resumed. PerformGet does the network work for both: it checks the URL
 * with CrackUrl, then libcurl calls OnHeader and OnBody, which share one Transfer on the stack.
 * StartIfNeeded judges the status once, before the first body byte reaches the caller's sink.
 * HttpDownload builds on this with a ".part" file and a stored validator, and renames the file to
 * its target name only once it is complete.
 */
#include "viewer/foundation/http.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <mutex>

#include "platform/text/text.h"

namespace foundation {
namespace {

// Callers run on several worker threads, so call_once makes the first one set up libcurl while the
// others wait for it to finish.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Lower(std::string text) {
  // The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
  // 127 would be where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// libcurl passes a header line with its line ending, so "ETag: \"a\"\r\n" must lose the leading
// space and the CRLF before the value can be compared, stored or sent back.
std::string TrimHeaderValue(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return std::string(v);
}

// State of one request, reached by the libcurl callbacks through their user pointer. It lives on
// PerformGet's stack and must outlast curl_easy_perform.
struct Transfer {
  CURL* curl = nullptr;
  ResponseSink* sink = nullptr;
  bool rangeAsked = false;
  bool started = false;
  bool refused = false;  // status not accepted, or the sink said stop
  // Set only together with refused; it tells a rejected status apart from a sink that stopped the
  // transfer.
  bool badStatus = false;
  DWORD status = 0;
  std::string etag;
  std::string lastModified;
};

// Headers of the final response only: a new status line starts a new set.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  // With redirects followed, the headers of each hop come through here. Clearing at the status
  // line keeps a 302's ETag from being taken for the validator of the final 200.
  if (line.rfind("HTTP/", 0) == 0) {
    t->etag.clear();
    t->lastModified.clear();
    return n;
  }
  const size_t colon = line.find(':');
  // Lines without a colon, such as the blank line that ends the headers, are accepted and ignored.
  // Returning anything but n would make libcurl abort the transfer.
  if (colon == std::string_view::npos) return n;
  const std::string name = Lower(std::string(line.substr(0, colon)));
  if (name == "etag") t->etag = TrimHeaderValue(line.substr(colon + 1));
  else if (name == "last-modified") t->lastModified = TrimHeaderValue(line.substr(colon + 1));
  return n;
}

// Decides once whether the response is accepted; later calls repeat that answer. OnBody calls it
// for each piece, and PerformGet calls it after a successful transfer so that an empty body still
// reaches onStart.
bool StartIfNeeded(Transfer& t) {
  if (t.started) return !t.refused;
  t.started = true;
  long code = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
  t.status = static_cast<DWORD>(code);
  // A 206 counts only when a range was asked for, otherwise a fragment would pass for the whole
  // document.
  if (!(code == 200 || (code == 206 && t.rangeAsked))) {
    t.refused = t.badStatus = true;
    return false;
  }
  // Stays -1 when the server sends no Content-Length, as with a chunked response.
  curl_off_t length = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (t.sink->onStart && !t.sink->onStart(t.status, static_cast<std::int64_t>(length))) {
    t.refused = true;
    return false;
  }
  return true;
}

// Returning CURL_WRITEFUNC_ERROR makes curl_easy_perform fail at once. PerformGet then reads the
// flags in Transfer to learn why, since the curl code alone does not tell a bad status from a sink
// that refused.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!StartIfNeeded(*t)) return CURL_WRITEFUNC_ERROR;
  if (n && t->sink->onData && !t->sink->onData(data, n)) {
    t->refused = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

}  // namespace

// Cuts at the first NUL because the result is handed to C interfaces, which would stop there
// anyway; the length checks then see the same text as libcurl.
std::string WideToUtf8(const std::wstring& text) {
  const size_t nul = text.find(L'\0');
  const std::wstring_view v = nul == std::wstring::npos ? std::wstring_view(text) : std::wstring_view(text).substr(0, nul);
  if (v.empty()) return {};
  return plat::WideToUtf8(v);
}

std::wstring Utf8ToWide(const std::string& text) {
  const size_t nul = text.find('\0');
  const std::string_view v = nul == std::string::npos ? std::string_view(text) : std::string_view(text).substr(0, nul);
  if (v.empty()) return {};
  return plat::Utf8ToWide(v);
}

bool IsLocalHost(const std::string& host) { return Lower(host) == "localhost" || host == "127.0.0.1"; }

// Returns false for an unparsable URL, another scheme, an overlong part or plain HTTP to a remote
// host. `out` is reset first but may be partly filled on failure, so read it only after true.
bool CrackUrl(const std::wstring& url, UrlParts& out) {
  out = UrlParts{};
  const std::string utf8 = WideToUtf8(url);
  if (utf8.empty()) return false;
  CURLU* u = curl_url();
  if (!u) return false;
  bool ok = curl_url_set(u, CURLUPART_URL, utf8.c_str(), 0) == CURLUE_OK;
  char* scheme = nullptr;
  char* host = nullptr;
  char* port = nullptr;
  char* path = nullptr;
  char* query = nullptr;
  ok = ok && curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
       curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
       curl_url_get(u, CURLUPART_PATH, &path, 0) == CURLUE_OK;
  if (ok) {
    curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
    curl_url_get(u, CURLUPART_QUERY, &query, 0);
    const std::string s = Lower(scheme);
    out.secure = s == "https";
    out.host = host;
    out.port = port ? static_cast<unsigned>(std::strtoul(port, nullptr, 10)) : (out.secure ? 443u : 80u);
    out.pathAndQuery = path;
    if (query) out.pathAndQuery += std::string("?") + query;
    // The limits are counted in wide characters after conversion; the byte-length test on the host
    // comes first and is at least as strict.
    ok = (s == "https" || s == "http") && !out.host.empty() && out.host.size() <= kMaxHostChars &&
         Utf8ToWide(out.pathAndQuery).size() <= kMaxPathChars && Utf8ToWide(out.host).size() <= kMaxHostChars;
    // Plain HTTP only to the local machine, decided before any connection.
    if (ok && !out.secure && !IsLocalHost(out.host)) ok = false;
  }
  // curl_free accepts null, so this cleanup serves the paths where parsing stopped early too.
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  curl_free(path);
  curl_free(query);
  curl_url_cleanup(u);
  return ok;
}

GetOutcome PerformGet(const std::wstring& url, const std::wstring& userAgent, const RequestOptions& options,
                      ResponseSink& sink, DWORD* status, std::string* validator) {
  // Both outputs are cleared before the URL check, so a Refused result never leaves a value from
  // an earlier call.
  if (status) *status = 0;
  if (validator) validator->clear();
  UrlParts parts;
  if (!CrackUrl(url, parts)) return GetOutcome::Refused;
  GlobalInit();
  CURL* curl = curl_easy_init();
  if (!curl) return GetOutcome::Failed;
  Transfer t;
  t.curl = curl;
  t.sink = &sink;
  t.rangeAsked = options.rangeStart > 0;
  const std::string urlUtf8 = WideToUtf8(url);
  const std::string agent = WideToUtf8(userAgent);
  curl_easy_setopt(curl, CURLOPT_URL, urlUtf8.c_str());
  // Limits the first request to the scheme CrackUrl approved; redirects have their own list below.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, parts.secure ? "https" : "http");
  // Redirects are followed as the platform's client does, but never down to plain HTTP.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // Keeps libcurl from using signals for timeouts, which would be unsafe in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (!agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  // Name resolution and connect share one limit in libcurl; a stalled transfer (no byte for
  // the receive timeout) ends like a receive timeout.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kResolveTimeoutMs + kConnectTimeoutMs));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // libcurl takes whole seconds here, so the division rounds up: 15000 ms gives 15, and 1500 ms
  // gives 2 rather than 1.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>((options.receiveTimeoutMs + 999) / 1000));
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_slist* headers = nullptr;
  if (options.rangeStart > 0) {
    char range[64];
    std::snprintf(range, sizeof(range), "Range: bytes=%llu-", static_cast<unsigned long long>(options.rangeStart));
    // curl_slist_append copies the string, so the local buffer and the temporary below may go
    // away. The list itself must stay alive until the transfer is over.
    headers = curl_slist_append(headers, range);
    if (!options.ifRange.empty()) headers = curl_slist_append(headers, ("If-Range: " + options.ifRange).c_str());
  }
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

  const CURLcode rc = curl_easy_perform(curl);
  GetOutcome outcome = GetOutcome::Completed;
  if (rc == CURLE_OK) {
    // A response without a body reaches no write callback.
    if (!StartIfNeeded(t)) outcome = t.badStatus ? GetOutcome::BadStatus : GetOutcome::Aborted;
  } else if (t.badStatus) {
    // Tested before refused, because a bad status sets both flags and would otherwise be reported
    // as Aborted.
    outcome = GetOutcome::BadStatus;
  } else if (t.refused) {
    outcome = GetOutcome::Aborted;
  } else {
    // The connection may have broken after the status line, so the code is still passed on when
    // there is one; without a response the status stays 0.
    outcome = GetOutcome::Failed;
    long code = 0;
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code > 0) t.status = static_cast<DWORD>(code);
  }
  if (!t.started && t.status == 0) {
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    t.status = static_cast<DWORD>(code);
  }
  if (status) *status = t.status;
  if (validator) {
    // If-Range takes a strong entity tag or a date.
    if (!t.etag.empty() && t.etag.rfind("W/", 0) != 0) *validator = t.etag;
    else *validator = t.lastModified;
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return outcome;
}

std::string HttpGet(const std::string& urlUtf8, const std::string& userAgentUtf8, DWORD* status) {
  std::string body;
  bool tooBig = false;
  foundation::ResponseSink sink;
  sink.onData = [&](const char* data, size_t size) {
    // Checked before appending, so the body never grows past the limit: exactly 262144 bytes pass,
    // and one more stops the transfer.
    if (body.size() + size > foundation::kMaxGetBody) {
      tooBig = true;
      return false;
    }
    body.append(data, size);
    return true;
  };
  foundation::RequestOptions options;
  options.receiveTimeoutMs = foundation::kGetReceiveTimeoutMs;
  const foundation::GetOutcome outcome = foundation::PerformGet(
      foundation::Utf8ToWide(urlUtf8), foundation::Utf8ToWide(userAgentUtf8), options, sink, status, nullptr);
  if (tooBig || outcome == foundation::GetOutcome::Refused || outcome == foundation::GetOutcome::BadStatus ||
      outcome == foundation::GetOutcome::Aborted) {
    return {};
  }
  // A transfer that broke off keeps what arrived, as a partial body.
  return body;
}

namespace {

bool RegularFileSize(const std::string& path, std::uint64_t& size) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

// Returns an empty string for a missing file too, which DownloadOnce treats as having no
// validator. Reads at most 512 bytes, enough for anything WriteSmallFile stores.
std::string ReadSmallFile(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[512];
    const size_t n = std::fread(buf, 1, sizeof(buf), f);
    std::fclose(f);
    text.assign(buf, n);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

void WriteSmallFile(const std::string& path, const std::string& text) {
  // Text that is empty, too long or broken over lines removes the file instead. An old validator
  // must not remain beside a .part from a newer response, and the text is later sent as a single
  // header line.
  if (text.empty() || text.size() > 400 || text.find_first_of("\r\n") != std::string::npos) {
    std::remove(path.c_str());
    return;
  }
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

enum class DownloadStep { Done, Failed, RestartWithoutRange };

// One attempt. Failed leaves the .part and its validator for a later call; RestartWithoutRange is
// returned only after a ranged request and after both were deleted.
DownloadStep DownloadOnce(const std::wstring& url, const std::string& target, const std::string& userAgentUtf8,
                          bool allowResume) {
  const std::string part = target + ".part";
  // The validator of the version the .part holds: a resume asks for the rest of that
  // version only (If-Range); a changed file comes back whole instead of being spliced.
  const std::string validatorPath = part + ".validator";
  std::uint64_t resumeFrom = 0;
  std::string ifRange;
  // Without a validator a resumed file could mix two versions: start again instead.
  if (!(allowResume && RegularFileSize(part, resumeFrom) && resumeFrom > 0 &&
        !(ifRange = ReadSmallFile(validatorPath)).empty())) {
    resumeFrom = 0;
    ifRange.clear();
  }

  FILE* file = nullptr;
  // Starts as the offset the response begins at, then grows with each written piece, so at the end
  // it is the size of the .part. An expected of 0 means the total is unknown and is not checked.
  std::uint64_t base = 0;
  std::uint64_t expected = 0;
  bool writeFailed = false;
  foundation::ResponseSink sink;
  sink.onStart = [&](DWORD status, std::int64_t contentLength) {
    // A server that answers 200 to a range request sends the whole file again.
    base = status == 206 ? resumeFrom : 0;
    // Content-Length covers only the part being sent: resuming at 1000 with 500 bytes to come
    // gives an expected total of 1500.
    expected = contentLength > 0 ? static_cast<std::uint64_t>(contentLength) + base : 0;
    if (contentLength == 0) expected = base;
    // A 206 appends to the bytes already there; a 200 truncates them, since the whole file
    // follows.
    file = std::fopen(part.c_str(), status == 206 ? "ab" : "wb");
    return file != nullptr;
  };
  sink.onData = [&](const char* data, size_t size) {
    if (std::fwrite(data, 1, size, file) != size) {
      writeFailed = true;
      return false;
    }
    base += size;
    return true;
  };
  foundation::RequestOptions options;
  options.receiveTimeoutMs = foundation::kDownloadReceiveTimeoutMs;
  options.rangeStart = resumeFrom;
  options.ifRange = ifRange;
  DWORD status = 0;
  std::string validator;
  const foundation::GetOutcome outcome =
      foundation::PerformGet(url, foundation::Utf8ToWide(userAgentUtf8), options, sink, &status, &validator);
  const bool started = file != nullptr;
  // Closing flushes buffered data, so a full disk may show up only here. It must also happen
  // before the rename.
  const bool closedOk = !file || std::fclose(file) == 0;
  if (outcome == foundation::GetOutcome::BadStatus && status == 416 && resumeFrom > 0) {
    // The .part is not a prefix the server can continue (typically it is already whole):
    // keeping it would fail every later attempt the same way.
    std::remove(part.c_str());
    std::remove(validatorPath.c_str());
    return DownloadStep::RestartWithoutRange;
  }
  // Written even when the transfer broke off, because that is the case the next call resumes. A
  // 206 continues the same version, so its stored validator stays as it is.
  if (started && status == 200) WriteSmallFile(validatorPath, validator);
  if (outcome != foundation::GetOutcome::Completed || writeFailed || !closedOk || !started) return DownloadStep::Failed;
  if (expected != 0 && expected != base) return DownloadStep::Failed;
  // The target name appears only after every check has passed, so an interrupted download never
  // shows up under it.
  if (std::rename(part.c_str(), target.c_str()) != 0) return DownloadStep::Failed;
  std::remove(validatorPath.c_str());
  return DownloadStep::Done;
}

}  // namespace

bool HttpDownload(const std::wstring& url, const std::wstring& targetPath, const std::string& userAgentUtf8) {
  const std::string target = plat::PathToOs(targetPath);
  if (target.empty()) return false;
  DownloadStep step = DownloadOnce(url, target, userAgentUtf8, true);
  // The second attempt sends no range and so cannot ask for another restart; there are at most two
  // requests.
  if (step == DownloadStep::RestartWithoutRange) step = DownloadOnce(url, target, userAgentUtf8, false);
  return step == DownloadStep::Done;
}

}  // namespace foundation
