// Which folders the tree may probe, decided by the mount table alone: reading the table never
// touches the folder itself, so a hung network mount cannot stall the caller.
#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/fs/mount_info.h"
#include "platform/text/text.h"
#include "viewer/explorer/tree/archive_tree.h"

namespace explorer {
namespace {

// The table escapes space, tab, newline and backslash as a backslash and three octal digits.
std::string Unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

bool Contains(const std::string& mountPoint, const std::string& path) {
  if (mountPoint == "/") return !path.empty() && path[0] == '/';
  if (path.compare(0, mountPoint.size(), mountPoint) != 0) return false;
  return path.size() == mountPoint.size() || path[mountPoint.size()] == '/';
}

bool TypeAllowsProbe(const std::string& type, const std::string& source) {
  static const char* const never[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "iso9660", "udf", "autofs"};
  for (const char* t : never)
    if (type == t) return false;
  if (type.compare(0, 4, "fuse") == 0) return false;
  if (type == "tmpfs" || type == "ramfs") return true;
  return source.compare(0, 5, "/dev/") == 0;
}

// One mount of the table: its point and whether its type allows probing, in table order.
struct MountRule {
  std::string point;
  bool allowed = false;
};

std::vector<MountRule> ParseMountTable(std::string_view mountinfo) {
  std::vector<MountRule> rules;
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start < mountinfo.size()) {
    std::size_t end = mountinfo.find('\n', start);
    if (end == std::string_view::npos) end = mountinfo.size();
    const std::string_view line = mountinfo.substr(start, end - start);
    start = end + 1;
    fields.clear();
    for (std::size_t i = 0; i < line.size();) {
      const std::size_t space = std::min(line.find(' ', i), line.size());
      if (space > i) fields.push_back(line.substr(i, space - i));
      i = space + 1;
    }
    std::size_t dash = 0;
    for (std::size_t k = 6; k < fields.size(); ++k)
      if (fields[k] == "-") {
        dash = k;
        break;
      }
    if (dash == 0 || dash + 2 >= fields.size()) continue;
    rules.push_back({Unescape(fields[4]), TypeAllowsProbe(std::string(fields[dash + 1]), Unescape(fields[dash + 2]))});
  }
  return rules;
}

bool RulesAllowProbe(const std::vector<MountRule>& rules, const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  std::size_t bestLength = 0;
  bool found = false, allowed = false;
  for (const MountRule& rule : rules) {
    if (!Contains(rule.point, path)) continue;
    // A later mount on the same point hides the earlier one.
    if (found && rule.point.size() < bestLength) continue;
    found = true;
    bestLength = rule.point.size();
    allowed = rule.allowed;
  }
  return found && allowed;
}

}  // namespace

bool MountAllowsProbe(std::string_view mountinfo, const std::string& path) {
  return RulesAllowProbe(ParseMountTable(mountinfo), path);
}

bool PathAllowsProbe(const std::wstring& path) {
  // A repaint asks for every visible row at once: the table is read and parsed once per half
  // second, and each row only looks its path up in the parsed mounts. The rows of one folder
  // share its verdict while no mount point lies below that folder, so a repaint of siblings
  // looks the table up once.
  thread_local std::vector<MountRule> rules;
  thread_local std::chrono::steady_clock::time_point readAt{};
  thread_local bool read = false;
  thread_local std::wstring sharedParent;  // the folder whose children share `sharedVerdict`
  thread_local bool sharedValid = false, sharedVerdict = false;
  const auto now = std::chrono::steady_clock::now();
  if (!read || now - readAt > std::chrono::milliseconds(500)) {
    rules = ParseMountTable(plat::ReadMountInfoText());
    readAt = now;
    read = true;
    sharedValid = false;
  }
  const std::size_t slash = path.rfind(L'/');
  const bool child = slash != std::wstring::npos && slash > 0 && slash + 1 < path.size();
  if (child && sharedValid && sharedParent.size() == slash && path.compare(0, slash, sharedParent) == 0)
    return sharedVerdict;
  const std::string os = plat::PathToOs(path);
  const bool verdict = RulesAllowProbe(rules, os);
  sharedValid = false;
  if (child) {
    // The folder part as the table spells it: any mount point below it makes the siblings
    // differ, so no verdict is shared then.
    const std::size_t osSlash = os.rfind('/');
    if (osSlash != std::string::npos && osSlash > 0 && osSlash + 1 < os.size()) {
      const std::string parent = os.substr(0, osSlash + 1);
      const bool below = std::any_of(rules.begin(), rules.end(), [&](const MountRule& r) {
        return r.point.size() > parent.size() && r.point.compare(0, parent.size(), parent) == 0;
      });
      if (!below) {
        sharedParent.assign(path, 0, slash);
        sharedVerdict = verdict;
        sharedValid = true;
      }
    }
  }
  return verdict;
}

}  // namespace explorer
