// The slideshow's music tracks: the folder, the scan that pairs its .mp3 files with the
// manifest beside them, and the fetch thread that brings the folder up to the server's
// manifest (new, changed and missing tracks; the local manifest rewritten as a whole).
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/base/perf_log.h"
#include "platform/folders/folders.h"
#include "platform/fs/file_api.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/foundation/hooks.h"
#include "viewer/foundation/http.h"
#include "viewer/output/slideshow.h"

namespace output {

using foundation::HttpDownload;
using foundation::HttpGet;
using nlohmann::json;

namespace {

// Entries beyond this count in the server's manifest are ignored.
constexpr size_t kMaxRemoteTracks = 200;
// 50 MiB, the largest size an entry may declare.
constexpr std::uint64_t kMaxTrackBytes = 52428800;
const char* const kUserAgent = "Pellavo/20100";
const char* const kManifestPath = "/files/pellavo/music/manifest.json";
const char* const kTracksPath = "/files/pellavo/music/";

// Cuts at the last dot only: "a.b.mp3" gives "a.b".
std::wstring Stem(const std::wstring& name) {
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

// The names of the folder's .mp3 files (any letter case), in UTF-16 code unit order.
std::vector<std::wstring> Mp3Names(const std::wstring& folder) {
  std::vector<std::wstring> names;
  // The error code form keeps a missing or unreadable folder from throwing; the list is then empty
  // or ends early.
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(plat::WideToUtf8(folder), ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) continue;
    const std::wstring name = plat::Utf8ToWide(it->path().filename().string());
    if (name.size() >= 4 && SlideshowMusic::LowerText(name.substr(name.size() - 4)) == L".mp3") names.push_back(name);
  }
  // Directory order is unspecified, so sorting makes repeated scans agree.
  std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    return plat::WideToUtf16(a) < plat::WideToUtf16(b);
  });
  return names;
}

// Gives -1 for a missing file or anything but a regular one, so an empty file (0) still counts as
// existing.
std::int64_t FileSize(const std::wstring& path) {
  struct stat st {};
  if (stat(plat::WideToUtf8(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool FileExists(const std::wstring& path) { return FileSize(path) >= 0; }

void PostResult(WPARAM success, LPARAM value) {
  // Null once the destructor has cleared it; the result is then dropped.
  HWND window = SlideshowMusic::Fetch().notifyWindow.load();
  if (window) PostMessageW(window, kMsgMusicFetchDone, success, value);
}

// Why a remote entry cannot be fetched, or null.
const char* SkipReason(const json& entry) {
  // Missing fields and fields of the wrong type read as empty or 0, so they fall under the same
  // tests as bad values. An entry without an id is reported as "file" too.
  const std::wstring file = plat::Utf8ToWide(SlideshowMusic::StringField(entry, "file"));
  if (SlideshowMusic::StringField(entry, "id").empty()) return "file";
  // The name is joined to both the folder path and the download URL, so separators and ".." are
  // refused. Five characters is the shortest name with something before ".mp3".
  if (file.size() < 5 || file.find(L'/') != std::wstring::npos || file.find(L'\\') != std::wstring::npos ||
      file.find(L"..") != std::wstring::npos || SlideshowMusic::LowerText(file.substr(file.size() - 4)) != L".mp3")
    return "file";
  if (SlideshowMusic::StringField(entry, "license").empty() || SlideshowMusic::StringField(entry, "sourceUrl").empty())
    return "license";
  const std::uint64_t bytes = SlideshowMusic::NumberField(entry, "bytes");
  // This range also lets FetchEntry cast the size to a signed number without loss.
  if (bytes == 0 || bytes > kMaxTrackBytes) return "bytes";
  return nullptr;
}

// The local manifest, whole: through a temporary file, flushed, then one rename.
bool WriteManifest(const std::wstring& folder, const json& doc) {
  // The temporary file sits in the same folder, so the move is a plain rename and readers see
  // either the old manifest or the new one.
  const std::wstring target = folder + L"/manifest.json";
  const std::wstring temp = target + L".tmp";
  // Invalid UTF-8 in a server string is replaced; the default handler would throw.
  const std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace);
  FILE* f = std::fopen(plat::WideToUtf8(temp).c_str(), "wb");
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0 &&
            fsync(fileno(f)) == 0;
  // The file is closed even after a failed write, and a failing close counts as a failure too. The
  // old manifest then stays as it was.
  if (f) ok = std::fclose(f) == 0 && ok;
  if (ok) ok = MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  if (!ok) DeleteFileW(temp.c_str());
  return ok;
}

// One valid remote entry: null when its file is in place afterwards (kept or fetched), else
// why not ("get", "size", "move").
const char* FetchEntry(const json& entry, const std::wstring& folder, const std::wstring& base, const json& cache) {
  const std::string id = SlideshowMusic::StringField(entry, "id");
  const std::wstring file = plat::Utf8ToWide(SlideshowMusic::StringField(entry, "file"));
  const std::uint64_t bytes = SlideshowMusic::NumberField(entry, "bytes");
  const std::uint64_t version = SlideshowMusic::NumberField(entry, "version");
  const std::wstring local = folder + L"/" + file;
  const json* cached = SlideshowMusic::FindCachedTrack(cache, id);
  const std::uint64_t cachedVersion = cached ? SlideshowMusic::NumberField(*cached, "version") : 0;
  // Both size and version must fit. With version 2 cached, a remote version 3 is fetched again
  // even at equal size. A track missing from the cache counts as version 0, so its file is kept
  // only if the entry's version is 0 as well.
  if (FileSize(local) == static_cast<std::int64_t>(bytes) && cachedVersion >= version) return nullptr;
  // The download goes to a temporary name, and the old track is replaced only after the size has
  // been checked.
  const std::wstring temp = local + L".tmp";
  if (!HttpDownload(base + plat::Utf8ToWide(kTracksPath) + file, temp, kUserAgent)) {
    // Clears both temporary names, so a broken download leaves nothing behind under either.
    DeleteFileW((temp + L".part").c_str());
    DeleteFileW(temp.c_str());
    return "get";
  }
  if (FileSize(temp) != static_cast<std::int64_t>(bytes)) {
    DeleteFileW(temp.c_str());
    return "size";
  }
  if (!MoveFileExW(temp.c_str(), local.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(temp.c_str());
    return "move";
  }
  return nullptr;
}

}  // namespace

// Works character by character with the C locale's rules, so the length does not change and the
// folding of letters outside ASCII depends on that locale.
std::wstring SlideshowMusic::LowerText(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

// The type is checked first because get() throws on a mismatch; callers cannot tell a missing
// field from an empty one.
std::string SlideshowMusic::StringField(const json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Reads leniently: true gives 1, 2.9 gives 2, and -5, a string or a missing key gives 0.
std::uint64_t SlideshowMusic::NumberField(const json& object, const char* key) {
  if (!object.is_object()) return 0;
  const auto it = object.find(key);
  if (it == object.end()) return 0;
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  // Tested before the signed case, since is_number_integer also holds for unsigned values and
  // large ones would turn negative.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer()) return it->get<std::int64_t>() < 0 ? 0 : static_cast<std::uint64_t>(it->get<std::int64_t>());
  if (it->is_number_float()) {
    const double v = it->get<double>();
    // The upper limit lies just below 2^64, beyond which the cast would be undefined.
    return v > 0 && v < 1.8e19 ? static_cast<std::uint64_t>(v) : 0;
  }
  return 0;
}

// Looks for the key only; its value need not be an array.
bool SlideshowMusic::ManifestHasTracks(const json& doc) { return doc.is_object() && doc.contains("tracks"); }

// Empty when there is no base folder, which callers have to check before they append a file name.
std::wstring SlideshowMusic::TracksFolder() {
  const std::wstring base = plat::LocalAppDataBase();
  return base.empty() ? std::wstring() : base + L"/Pellavo/music";
}

std::wstring SlideshowMusic::SourceHost(const std::wstring& url) {
  std::wstring host = url;
  const size_t scheme = host.find(L"://");
  if (host.size() > 2 && scheme != std::wstring::npos) host = host.substr(scheme + 3);
  const size_t end = host.find_first_of(L"/?#");
  return end == std::wstring::npos ? host : host.substr(0, end);
}

// The result says only that the file could be opened. Bad JSON still returns true and leaves out
// discarded, so callers test that themselves.
bool SlideshowMusic::ReadJsonFile(const std::wstring& path, json& out) {
  std::ifstream f(plat::WideToUtf8(path), std::ios::binary);
  if (!f) return false;
  std::stringstream ss;
  ss << f.rdbuf();
  std::string text = ss.str();
  // Drops a UTF-8 byte order mark before parsing.
  if (text.size() > 2 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  out = json::parse(text, nullptr, false, false);
  return true;
}

// A non-empty hook text takes the place of the default. Trailing slashes go because the paths
// appended to it begin with one.
std::wstring SlideshowMusic::ManifestBaseUrl() {
  const char* env = foundation::HookText(foundation::Hook::MusicBaseUrl);
  std::wstring base = env && *env ? plat::Utf8ToWide(env) : plat::Utf8ToWide(kDefaultMusicBaseUrl);
  while (!base.empty() && base.back() == L'/') base.pop_back();
  return base;
}

// The pointer leads into cache and is good only while cache lives unchanged. A discarded or
// misshapen cache simply finds nothing, and of entries with the same id the first wins.
const json* SlideshowMusic::FindCachedTrack(const json& cache, const std::string& id) {
  if (!cache.is_object()) return nullptr;
  const auto tracks = cache.find("tracks");
  if (tracks == cache.end() || !tracks->is_array()) return nullptr;
  for (const json& t : *tracks)
    if (t.is_object() && StringField(t, "id") == id) return &t;
  return nullptr;
}

void SlideshowMusic::KeepCachedTrack(const json& cache, const std::wstring& folder, json& kept, const std::string& id) {
  const json* cached = FindCachedTrack(cache, id);
  if (!cached) return;
  const std::wstring file = plat::Utf8ToWide(StringField(*cached, "file"));
  // The entry is carried over only while its file still exists, so the new manifest does not list
  // a track that is gone.
  if (!file.empty() && file.find(L'/') == std::wstring::npos && FileExists(folder + L"/" + file)) kept.push_back(*cached);
}

// Tracks named in the manifest come first, in its order, then the remaining files by name. With a,
// b and c.mp3 on disk and a manifest of c and a, the result is c, a, b.
std::vector<MusicTrack> SlideshowMusic::ScanTracks() {
  std::vector<MusicTrack> tracks;
  const std::wstring folder = TracksFolder();
  if (folder.empty()) return tracks;
  std::vector<std::wstring> names = Mp3Names(folder);
  if (names.empty()) return tracks;
  std::vector<bool> taken(names.size(), false);
  json manifest;
  // A missing manifest is normal and not logged. After a parse failure the files are still listed,
  // under their stems.
  if (ReadJsonFile(folder + L"/manifest.json", manifest) && manifest.is_discarded())
    perf::Log("slideshow", "music manifest fail (parse)");
  if (manifest.is_object() && manifest.contains("tracks") && manifest["tracks"].is_array()) {
    for (const json& entry : manifest["tracks"]) {
      if (!entry.is_object()) continue;
      const std::wstring file = LowerText(plat::Utf8ToWide(StringField(entry, "file")));
      if (file.empty()) continue;
      for (size_t i = 0; i < names.size(); ++i) {
        // Names match without regard to case. A file already taken is passed over, so a repeated
        // manifest entry does not list it twice.
        if (taken[i] || LowerText(names[i]) != file) continue;
        taken[i] = true;
        const std::wstring stem = Stem(names[i]);
        const std::wstring id = plat::Utf8ToWide(StringField(entry, "id"));
        const std::wstring title = plat::Utf8ToWide(StringField(entry, "title"));
        tracks.push_back({folder + L"/" + names[i], id.empty() ? stem : id, title.empty() ? stem : title,
                          plat::Utf8ToWide(StringField(entry, "license")),
                          SourceHost(plat::Utf8ToWide(StringField(entry, "sourceUrl")))});
        break;
      }
    }
  }
  // Files the manifest does not name use their stem as both id and title, with no license or
  // source.
  for (size_t i = 0; i < names.size(); ++i) {
    if (taken[i]) continue;
    const std::wstring stem = Stem(names[i]);
    tracks.push_back({folder + L"/" + names[i], stem, stem, L"", L""});
  }
  return tracks;
}

// Reads the server's manifest, brings each entry's file up to date, then rewrites the local
// manifest and posts the counts. Failures before the entry loop post 0 and leave the local
// manifest alone.
int SlideshowMusic::FetchThreadMain() {
  // The state outlives the program's record when the exit stops waiting for this thread.
  const std::shared_ptr<MusicFetchState> keep = FetchShared();
  MusicFetchState& state = *keep;
  // One fetch at a time: a second thread would write the same temporary names.
  bool expected = false;
  // The loser returns without finish, which would release the claim held by the fetch still at
  // work.
  if (!state.claimed.compare_exchange_strong(expected, true)) {
    perf::Log("slideshow", "music fetch busy");
    return 0;
  }
  // Every return after the claim has to call this, or later fetches would find it busy and the
  // destructor would wait its full time.
  const auto finish = [&state] {
    state.claimed = false;
    state.running = false;
  };
  const std::wstring folder = TracksFolder();
  const std::wstring base = ManifestBaseUrl();
  DWORD status = 0;
  const std::string body = HttpGet(plat::WideToUtf8(base) + kManifestPath, kUserAgent, &status);
  if (body.empty()) {
    perf::Log("slideshow", "music manifest fail %lu", static_cast<unsigned long>(status));
    // The HTTP status travels as the value; the other failures post 0 there.
    PostResult(0, static_cast<LPARAM>(status));
    finish();
    return 0;
  }
  const json remote = json::parse(body, nullptr, false, false);
  // A missing manifestVersion reads as 0 and is refused as well.
  if (remote.is_discarded() || !remote.is_object() || NumberField(remote, "manifestVersion") < 1 ||
      !remote.contains("tracks") || !remote["tracks"].is_array()) {
    perf::Log("slideshow", "music manifest fail parse");
    PostResult(0, 0);
    finish();
    return 0;
  }
  json cache;
  if (!ReadJsonFile(folder + L"/manifest.json", cache)) cache = json(json::value_t::discarded);
  // An empty folder name takes the failure path through -1, while a directory that exists already
  // is fine.
  const int dir = folder.empty() ? -1 : SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  if (dir != 0 && dir != ERROR_FILE_EXISTS && dir != ERROR_ALREADY_EXISTS) {
    perf::Log("slideshow", "music fetch fail (dir)");
    PostResult(0, 0);
    finish();
    return 0;
  }
  size_t ok = 0, skipped = 0, seen = 0;
  json kept = json::array();
  for (const json& entry : remote["tracks"]) {
    // Entries 1 to 200 are handled and the 201st ends the loop; malformed ones count too.
    if (++seen > kMaxRemoteTracks) break;
    // Looked at between entries, so a download under way is finished first. A cancelled fetch
    // neither rewrites the manifest nor posts a result.
    if (state.cancel) {
      finish();
      return 0;
    }
    if (!entry.is_object()) {
      ++skipped;
      continue;
    }
    const char* invalid = SkipReason(entry);
    // Refused and failed stay apart because only a failed entry falls back on its cached one; a
    // refused entry is left out of the new manifest.
    const char* failed = invalid ? nullptr : FetchEntry(entry, folder, base, cache);
    if (!invalid && !failed) {
      ++ok;
      // The remote entry is kept whole, since its version is what the next fetch compares against.
      kept.push_back(entry);
      continue;
    }
    ++skipped;
    perf::Log("slideshow", "music fetch skip %s (%s)", StringField(entry, "file").c_str(), invalid ? invalid : failed);
    // A failed download keeps the file fetched before, and its entry.
    if (failed) KeepCachedTrack(cache, folder, kept, StringField(entry, "id"));
  }
  // Catches a cancel that came during the last entry.
  if (state.cancel) {
    finish();
    return 0;
  }
  // Tracks the server no longer lists drop out here, but their files are not deleted, and
  // ScanTracks goes on listing them by stem.
  const json local = {{"manifestVersion", NumberField(remote, "manifestVersion")}, {"tracks", kept}};
  if (!WriteManifest(folder, local)) perf::Log("slideshow", "music fetch cache write fail");
  perf::Log("slideshow", "music fetch ok=%zu skip=%zu", ok, skipped);
  // Both counts in one value, skipped in the upper 16 bits and fetched or kept in the lower: 3 in
  // place and 2 skipped give 0x20003.
  PostResult(1, static_cast<LPARAM>(((skipped & 0xFFFF) << 16) | (ok & 0xFFFF)));
  finish();
  return 0;
}

}  // namespace output
