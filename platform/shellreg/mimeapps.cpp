#include "platform/shellreg/mimeapps.h"

#include <map>

#include "platform/shellreg/key_file.h"
#include "platform/shellreg/xdg_files.h"

namespace shellreg {
namespace {

constexpr const char* kDefaults = "Default Applications";

struct Layout {
  std::map<std::string, size_t> lastLine;  // type → index of its last line in a defaults group
  size_t lastGroupHeader = std::string::npos;
  size_t lastGroupEnd = std::string::npos;  // index after the last non-blank line of that group
};

bool Blank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

Layout Scan(const std::vector<KeyLine>& lines) {
  Layout layout;
  bool inDefaults = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string group, key, value;
    if (GroupHeader(lines[i].text, group)) {
      inDefaults = group == kDefaults;
      if (inDefaults) {
        layout.lastGroupHeader = i;
        layout.lastGroupEnd = i + 1;
      }
      continue;
    }
    if (!inDefaults) continue;
    if (!Blank(lines[i].text)) layout.lastGroupEnd = i + 1;
    if (SplitEntry(lines[i].text, key, value)) layout.lastLine[key] = i;
  }
  return layout;
}

std::string LineEndOf(const std::vector<KeyLine>& lines) {
  for (const KeyLine& l : lines)
    if (!l.end.empty()) return l.end;
  return "\n";
}

// Inserts a line at `at`; a line put after a last line without an end takes over its missing end.
void InsertLine(std::vector<KeyLine>& lines, size_t at, const std::string& text, const std::string& end) {
  KeyLine line{text, end};
  if (at == lines.size() && at > 0 && lines[at - 1].end.empty()) {
    lines[at - 1].end = end;
    line.end.clear();
  }
  lines.insert(lines.begin() + static_cast<long>(at), line);
}

void EraseLine(std::vector<KeyLine>& lines, size_t at) {
  const bool lastWithoutEnd = at + 1 == lines.size() && lines[at].end.empty();
  lines.erase(lines.begin() + static_cast<long>(at));
  if (lastWithoutEnd && !lines.empty()) lines.back().end.clear();
}

bool Load(const std::string& path, std::vector<KeyLine>& lines, bool& existed) {
  std::string bytes;
  const ReadResult r = ReadSmallFile(path, bytes);
  existed = r == ReadResult::kOk;
  if (r != ReadResult::kOk && r != ReadResult::kMissing) return false;
  lines = SplitLines(bytes);
  return true;
}

std::string FirstItem(const std::string& line) {
  std::string key, value;
  if (!SplitEntry(line, key, value)) return {};
  const std::vector<std::string> items = SplitList(value);
  return items.empty() ? std::string() : items.front();
}

}  // namespace

std::string UserMimeAppsPath() {
  const std::string home = ConfigHome();
  return home.empty() ? std::string() : home + "/mimeapps.list";
}

bool PutDefaultFirst(const std::string& path, const std::vector<std::string>& types, const std::string& desktopId,
                     std::vector<DefaultChange>& changes, FileOrigin& origin) {
  changes.clear();
  origin = {};
  if (path.empty()) return false;
  UserLock lock;
  std::vector<KeyLine> lines;
  bool existed = false;
  if (!Load(path, lines, existed)) return false;
  origin.createdFile = !existed;
  const std::string end = LineEndOf(lines);
  Layout layout = Scan(lines);
  if (layout.lastGroupHeader == std::string::npos) {
    InsertLine(lines, lines.size(), std::string("[") + kDefaults + "]", end);
    origin.createdGroup = true;
    layout = Scan(lines);
  }
  for (const std::string& type : types) {
    auto it = layout.lastLine.find(type);
    if (it != layout.lastLine.end()) {
      KeyLine& line = lines[it->second];
      std::string key, value;
      SplitEntry(line.text, key, value);
      std::vector<std::string> items = SplitList(value);
      if (!items.empty() && items.front() == desktopId) continue;
      std::string joined = desktopId + ";";
      for (const std::string& item : items)
        if (item != desktopId) joined += item + ";";
      changes.push_back({type, true, line.text});
      line.text = type + "=" + joined;
    } else {
      InsertLine(lines, layout.lastGroupEnd, type + "=" + desktopId + ";", end);
      changes.push_back({type, false, {}});
      layout = Scan(lines);
    }
  }
  if (changes.empty() && !origin.createdFile && !origin.createdGroup) return true;
  if (changes.empty()) {
    origin = {};
    return true;
  }
  return ReplaceFile(path, JoinLines(lines));
}

bool RestoreDefaults(const std::string& path, const std::vector<DefaultChange>& records, const std::string& desktopId,
                     const FileOrigin& origin, std::vector<RestoreOutcome>& outcomes) {
  outcomes.assign(records.size(), RestoreOutcome::kNothing);
  if (path.empty()) return false;
  UserLock lock;
  std::vector<KeyLine> lines;
  bool existed = false;
  if (!Load(path, lines, existed)) return false;
  if (!existed) return true;
  bool changed = false;
  for (size_t r = 0; r < records.size(); ++r) {
    const Layout layout = Scan(lines);
    const auto it = layout.lastLine.find(records[r].type);
    if (it == layout.lastLine.end()) continue;
    if (FirstItem(lines[it->second].text) != desktopId) {
      outcomes[r] = RestoreOutcome::kUserChoiceKept;
      continue;
    }
    if (records[r].hadLine) lines[it->second].text = records[r].line;
    else EraseLine(lines, it->second);
    outcomes[r] = RestoreOutcome::kRestored;
    changed = true;
  }
  if (origin.createdGroup) {
    const Layout layout = Scan(lines);
    if (layout.lastGroupHeader != std::string::npos && layout.lastGroupEnd == layout.lastGroupHeader + 1) {
      EraseLine(lines, layout.lastGroupHeader);
      changed = true;
    }
  }
  if (!changed) return true;
  if (origin.createdFile && lines.empty()) return RemoveFile(path);
  return ReplaceFile(path, JoinLines(lines));
}

}  // namespace shellreg
