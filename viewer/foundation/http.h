#pragma once
// Two blocking HTTP GETs for worker threads: a small document into memory and a file
// download that resumes through "<target>.part". HTTPS only; plain HTTP only to the local
// machine ("localhost" in any case, or exactly "127.0.0.1"). Failures are return values.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/win/types.h"

namespace foundation {

// Timeouts in milliseconds.
constexpr DWORD kResolveTimeoutMs = 15000;
constexpr DWORD kConnectTimeoutMs = 15000;
constexpr DWORD kSendTimeoutMs = 15000;
constexpr DWORD kGetReceiveTimeoutMs = 15000;
constexpr DWORD kDownloadReceiveTimeoutMs = 120000;
// Largest body HttpGet returns.
constexpr size_t kMaxGetBody = 262144;
// Longest host name and path with query a URL may have (characters, NUL not counted).
constexpr size_t kMaxHostChars = 255;
constexpr size_t kMaxPathChars = 2047;

// UTF-8 of the text up to its first NUL, and back; empty for empty input or a failure.
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);

struct UrlParts {
  bool secure = false;
  std::string host;
  unsigned port = 0;
  std::string pathAndQuery;
};
// Splits an http or https URL and applies the limits and the local-only rule for plain HTTP.
bool CrackUrl(const std::wstring& url, UrlParts& out);
bool IsLocalHost(const std::string& host);

// What a GET hands its caller once the response headers are in, then piece by piece.
struct ResponseSink {
  // Status (200, or 206 for a range) and Content-Length (-1 when unknown); false aborts.
  std::function<bool(DWORD status, std::int64_t contentLength)> onStart;
  std::function<bool(const char* data, size_t size)> onData;
};

struct RequestOptions {
  DWORD receiveTimeoutMs = kGetReceiveTimeoutMs;
  std::uint64_t rangeStart = 0;
  // The validator of the partial file ("If-Range"); only with rangeStart.
  std::string ifRange;
};

enum class GetOutcome { Completed, Refused, BadStatus, Aborted, Failed };

// The one request routine: validates the URL before any network activity, sends the GET
// and streams an accepted response (200, or 206 when a range was asked) into the sink.
// `status` gets the HTTP status once a response arrived, else 0; `validator` the response's
// strong ETag or else its Last-Modified.
GetOutcome PerformGet(const std::wstring& url, const std::wstring& userAgent, const RequestOptions& options,
                      ResponseSink& sink, DWORD* status, std::string* validator);

// A small document (at most 256 KiB); empty on any failure, also for a bigger body.
std::string HttpGet(const std::string& urlUtf8, const std::string& userAgentUtf8, DWORD* status);
// True when the complete file is at targetPath. An interrupted download leaves
// targetPath + ".part", which the next call resumes when the server still has that version.
bool HttpDownload(const std::wstring& url, const std::wstring& targetPath, const std::string& userAgentUtf8);

}  // namespace foundation
