#include "viewer/options/update_answer.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/text/text.h"

namespace options {
namespace {

using json = nlohmann::json;

struct Refused {};

// A number that fits 0..max; a fraction is dropped.
std::uint64_t NumberOf(const json& v, std::uint64_t max) {
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n > max) throw Refused{};
    return n;
  }
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    if (n < 0 || static_cast<std::uint64_t>(n) > max) throw Refused{};
    return static_cast<std::uint64_t>(n);
  }
  const double d = v.get<double>();
  if (!std::isfinite(d) || d < 0 || d >= 18446744073709551616.0) throw Refused{};
  const auto n = static_cast<std::uint64_t>(d);
  if (n > max) throw Refused{};
  return n;
}

void ReadBool(const json& o, const char* key, bool& out) {
  const auto it = o.find(key);
  if (it == o.end()) return;
  if (!it->is_boolean()) throw Refused{};
  out = it->get<bool>();
}

// A 32-bit field: a number or a boolean.
void ReadVersion(const json& o, const char* key, DWORD& out) {
  const auto it = o.find(key);
  if (it == o.end()) return;
  if (it->is_boolean()) out = it->get<bool>() ? 1 : 0;
  else if (it->is_number()) out = static_cast<DWORD>(NumberOf(*it, std::numeric_limits<std::uint32_t>::max()));
  else throw Refused{};
}

void ReadSize(const json& o, const char* key, std::uint64_t& out) {
  const auto it = o.find(key);
  if (it == o.end()) return;
  if (!it->is_number()) throw Refused{};
  out = NumberOf(*it, std::numeric_limits<std::uint64_t>::max());
}

void ReadText(const json& o, const char* key, std::wstring& out) {
  const auto it = o.find(key);
  if (it == o.end()) return;
  if (!it->is_string()) throw Refused{};
  out = plat::Utf8ToWide(it->get_ref<const std::string&>());
}

}  // namespace

bool Parse(const std::string& body, UpdateAnswer& out) {
  // The depth is checked while parsing, so a hostile nesting never builds its tree.
  bool tooDeep = false;
  json::parser_callback_t depthGuard = [&tooDeep](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= kMaxDepth)
      tooDeep = true;
    return !tooDeep;
  };
  json root;
  try {
    root = json::parse(body, depthGuard, true, false);
  } catch (const json::exception&) {
    return false;
  }
  if (tooDeep || !root.is_object()) return false;
  const auto result = root.find("result");
  if (result == root.end() || !result->is_string() || result->get_ref<const std::string&>() != "success") return false;
  const auto data = root.find("data");
  if (data == root.end() || !data->is_object()) return false;
  UpdateAnswer a;
  try {
    const json& d = *data;
    ReadBool(d, "update_available", a.updateAvailable);
    ReadBool(d, "force_update", a.forceUpdate);
    ReadVersion(d, "latest_version", a.latestVersion);
    ReadVersion(d, "min_version", a.minVersion);
    ReadText(d, "download_url", a.downloadUrl);
    ReadSize(d, "download_filesize", a.downloadSize);
    ReadText(d, "download_save_as", a.saveAs);
    ReadText(d, "run_cmd", a.runCmd);
    ReadText(d, "run_arg", a.runArg);
    ReadText(d, "release_date", a.releaseDate);
    ReadText(d, "release_notes", a.releaseNotes);
    const auto files = d.find("files");
    if (files != d.end() && files->is_array()) {
      for (const json& e : *files) {
        if (!e.is_object()) return false;
        UpdateFile f;
        ReadText(e, "name", f.name);
        ReadVersion(e, "version", f.version);
        ReadText(e, "download_url", f.downloadUrl);
        ReadSize(e, "download_filesize", f.downloadSize);
        ReadText(e, "download_save_as", f.saveAs);
        ReadText(e, "run_cmd", f.runCmd);
        ReadText(e, "run_arg", f.runArg);
        a.files.push_back(std::move(f));
      }
    }
  } catch (const Refused&) {
    return false;
  } catch (const json::exception&) {
    return false;
  }
  out = std::move(a);
  return true;
}

}  // namespace options
