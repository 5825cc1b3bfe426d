#include "viewer/region/lens_page.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/lens_addresses.h"

namespace region {

using foundation::Lang;

}  // namespace region

namespace region::search {
namespace {

constexpr char kStyle[] =
    "html,body{margin:0;height:100%}body{background:#1e1e1e;color:#eaeaea;font-family:'Malgun Gothic','Meiryo',"
    "system-ui,sans-serif;display:flex;align-items:center;justify-content:center;text-align:center}"
    "p{max-width:34em;font-size:15px;line-height:1.7;padding:0 24px}";

// Decodes the embedded JPEG into a file of the form's input and posts the form; a failure shows
// the template's text (or the exception) in the paragraph.
constexpr char kScript[] =
    "try{var s=atob(\"@\");var b=new Uint8Array(s.length);for(var k=0;k<s.length;k++)b[k]=s.charCodeAt(k);"
    "var d=new DataTransfer();d.items.add(new File([b],\"crop.jpg\",{type:\"image/jpeg\"}));"
    "document.getElementById(\"i\").files=d.files;document.getElementById(\"f\").submit();}"
    "catch(x){var e=document.getElementById(\"e\");var m=document.getElementById(\"m\");"
    "if(e)m.innerHTML=e.innerHTML;else m.textContent=String(x);}";

// A real folder of ours (made now, or already there and not a link).
bool MakePrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

std::uint32_t RandomWord() {
  std::uint32_t v = 0;
  if (getrandom(&v, sizeof v, 0) != static_cast<ssize_t>(sizeof v)) {
    // Only before the pool is ready; O_EXCL turns a repeated name into another try.
    v = static_cast<std::uint32_t>(std::time(nullptr)) ^ static_cast<std::uint32_t>(getpid()) * 2654435761u;
  }
  return v;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string HtmlEscapeUtf8(const std::wstring& text) {
  const std::string utf8 = plat::WideToUtf8(text);
  std::string out;
  out.reserve(utf8.size() + 16);
  for (const char c : utf8) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string PageLanguage(const std::wstring& id) {
  if (id.empty()) return "en";
  std::string out;
  for (const wchar_t c : id) {
    const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-';
    if (!ok) return "en";
    out += static_cast<char>(c);
  }
  return out;
}

std::string Base64(const std::uint8_t* data, std::size_t size) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (i < size) {
    const bool two = i + 1 < size;
    const std::uint32_t v = (data[i] << 16) | (two ? data[i + 1] << 8 : 0);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += two ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string LensPageText(const std::string& base64, const std::string& language, const std::wstring& searching,
                         const std::wstring& jsFail) {
  const std::string title = HtmlEscapeUtf8(searching);
  const std::string fail = HtmlEscapeUtf8(jsFail);
  const std::string script = kScript;
  const std::size_t at = script.find('@');
  std::string page;
  page.reserve(base64.size() + 2048);
  page += "<!DOCTYPE html>\n<html lang=\"" + language + "\">\n<head>\n<meta charset=\"utf-8\">\n";
  page += "<title>" + title + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
  page += "<p id=\"m\">" + title + "</p>\n";
  page += "<template id=\"e\">" + fail + "</template>\n";
  page += "<noscript><p>" + fail + "</p></noscript>\n";
  page += std::string("<form id=\"f\" method=\"post\" enctype=\"multipart/form-data\" action=\"") + kLensUploadBase +
          "/upload?hl=" + language + "\">\n";
  page += "<input type=\"file\" id=\"i\" name=\"encoded_image\">\n</form>\n";
  page += "<script>\n" + script.substr(0, at) + base64 + script.substr(at + 1) + "\n</script>\n";
  page += "</body>\n</html>\n";
  return page;
}

std::wstring LensFolderUnder(const std::vector<std::wstring>& appFolders) {
  for (std::wstring app : appFolders) {
    if (app.empty()) continue;
    while (app.size() > 1 && app.back() == L'/') app.pop_back();
    // The root may be new (a fresh account has no ~/.local/share): the missing folders are made.
    plat::CreateFolders(app);
    if (!MakePrivateFolder(plat::PathToOs(app))) continue;
    const std::wstring lens = app + L"/lens";
    if (MakePrivateFolder(plat::PathToOs(lens))) return lens;
  }
  return {};
}

std::wstring LensFolder() {
  const std::wstring data = plat::LocalAppDataBase();
  return LensFolderUnder({data.empty() ? std::wstring() : data + L"/Pellavo", plat::PrivateRuntimeDir()});
}

bool WriteLensPage(const std::vector<std::uint8_t>& jpeg, const std::wstring& language, std::wstring& pagePath) {
  std::string base64 = Base64(jpeg.data(), jpeg.size());
  while (!base64.empty() && base64.back() == '\0') base64.pop_back();
  if (base64.empty()) return false;
  const std::wstring folder = LensFolder();
  if (folder.empty()) return false;
  const std::string page =
      LensPageText(base64, PageLanguage(language), Lang("Region.BrowserSearching"), Lang("Region.BrowserJsFail"));
  for (int attempt = 0; attempt < 8; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "xqlens-%08x%08x.html", RandomWord(), RandomWord());
    const std::wstring path = folder + L"/" + plat::Utf8ToWide(name);
    const std::string os = plat::PathToOs(path);
    const int fd = open(os.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    const bool written = WriteAll(fd, page);
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
      unlink(os.c_str());
      return false;
    }
    pagePath = path;
    return true;
  }
  return false;
}

int PurgePagesIn(const std::wstring& folder, unsigned graceSeconds, std::time_t now) {
  if (folder.empty()) return 0;
  DIR* dir = opendir(plat::PathToOs(folder).c_str());
  if (!dir) return 0;
  const int fd = dirfd(dir);
  int deleted = 0;
  while (const dirent* e = readdir(dir)) {
    if (fnmatch("xqlens-*.html", e->d_name, FNM_PERIOD) != 0) continue;
    struct stat st {};
    if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
    if (graceSeconds > 0) {
      if (st.st_mtime > now || now - st.st_mtime < static_cast<std::time_t>(graceSeconds)) continue;
    }
    if (unlinkat(fd, e->d_name, 0) == 0) ++deleted;
  }
  closedir(dir);
  return deleted;
}

int PurgeLensPages() { return PurgePagesIn(LensFolder(), 0, std::time(nullptr)); }

int PurgeExpiredLensPages(unsigned graceSeconds) {
  return PurgePagesIn(LensFolder(), graceSeconds, std::time(nullptr));
}

}  // namespace region::search
