// libcurl, loaded at the first request (the update check, the AI services, the visual
// search) instead of at the start of the viewer: with TLS, HTTP/2, IDN, SSH, LDAP and
// Kerberos beneath it, it is some twenty libraries that showing a picture never needs.
// Without the library no handle is made and every call answers as curl does when it cannot
// start (CURLE_FAILED_INIT, out of memory), so the request reports its failure.
#include <curl/curl.h>

#include <cstdarg>

#include "platform/sys/lazy_entry.h"

namespace foundation {

LAZY_LIBRARY(Curl, "libcurl.so.4")

extern "C" {

FORWARD_ENTRY(Curl, CURLcode, curl_global_init, (long flags), (flags), CURLE_FAILED_INIT)
FORWARD_ENTRY(Curl, CURL*, curl_easy_init, (void), (), nullptr)
FORWARD_ENTRY(Curl, CURLcode, curl_easy_perform, (CURL * curl), (curl), CURLE_FAILED_INIT)
FORWARD_VOID_ENTRY(Curl, curl_easy_cleanup, (CURL * curl), (curl))
FORWARD_VOID_ENTRY(Curl, curl_free, (void* p), (p))
FORWARD_ENTRY(Curl, curl_slist*, curl_slist_append, (curl_slist * list, const char* data), (list, data), nullptr)
FORWARD_VOID_ENTRY(Curl, curl_slist_free_all, (curl_slist * list), (list))

// The option's value is read as its type, which the option's number range names, and handed
// on as that type.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  LAZY_ENTRY(Curl, curl_easy_setopt);
  if (!entry) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, option);
  CURLcode result;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    result = entry(curl, option, va_arg(ap, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    result = entry(curl, option, va_arg(ap, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    result = entry(curl, option, va_arg(ap, void (*)()));
  } else if (option < CURLOPTTYPE_BLOB) {
    result = entry(curl, option, va_arg(ap, curl_off_t));
  } else {
    result = entry(curl, option, va_arg(ap, void*));
  }
  va_end(ap);
  return result;
}

// Every information item is written through a pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  LAZY_ENTRY(Curl, curl_easy_getinfo);
  if (!entry) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, info);
  void* out = va_arg(ap, void*);
  va_end(ap);
  return entry(curl, info, out);
}

FORWARD_ENTRY(Curl, CURLM*, curl_multi_init, (void), (), nullptr)
FORWARD_ENTRY(Curl, CURLMcode, curl_multi_add_handle, (CURLM * multi, CURL* curl), (multi, curl), CURLM_OUT_OF_MEMORY)
FORWARD_ENTRY(Curl, CURLMcode, curl_multi_remove_handle, (CURLM * multi, CURL* curl), (multi, curl),
              CURLM_OUT_OF_MEMORY)
FORWARD_ENTRY(Curl, CURLMcode, curl_multi_perform, (CURLM * multi, int* running), (multi, running),
              CURLM_OUT_OF_MEMORY)
FORWARD_ENTRY(Curl, CURLMcode, curl_multi_poll,
              (CURLM * multi, curl_waitfd extra[], unsigned int count, int timeoutMs, int* ret),
              (multi, extra, count, timeoutMs, ret), CURLM_OUT_OF_MEMORY)
FORWARD_ENTRY(Curl, CURLMcode, curl_multi_wakeup, (CURLM * multi), (multi), CURLM_OUT_OF_MEMORY)
FORWARD_ENTRY(Curl, CURLMsg*, curl_multi_info_read, (CURLM * multi, int* queued), (multi, queued), nullptr)
FORWARD_ENTRY(Curl, CURLMcode, curl_multi_cleanup, (CURLM * multi), (multi), CURLM_OUT_OF_MEMORY)

FORWARD_ENTRY(Curl, CURLU*, curl_url, (void), (), nullptr)
FORWARD_VOID_ENTRY(Curl, curl_url_cleanup, (CURLU * url), (url))
FORWARD_ENTRY(Curl, CURLUcode, curl_url_get, (CURLU * url, CURLUPart what, char** part, unsigned int flags),
              (url, what, part, flags), CURLUE_OUT_OF_MEMORY)
FORWARD_ENTRY(Curl, CURLUcode, curl_url_set, (CURLU * url, CURLUPart what, const char* part, unsigned int flags),
              (url, what, part, flags), CURLUE_OUT_OF_MEMORY)
}

}  // namespace foundation
