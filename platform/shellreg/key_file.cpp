#include "platform/shellreg/key_file.h"

namespace shellreg {
namespace {

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

std::string WithoutBom(const std::string& s) {
  return s.compare(0, 3, "\xEF\xBB\xBF") == 0 ? s.substr(3) : s;
}

}  // namespace

std::vector<KeyLine> SplitLines(const std::string& bytes) {
  std::vector<KeyLine> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t nl = bytes.find('\n', start);
    KeyLine line;
    if (nl == std::string::npos) {
      line.text = bytes.substr(start);
      start = bytes.size();
    } else {
      line.text = bytes.substr(start, nl - start);
      line.end = "\n";
      if (!line.text.empty() && line.text.back() == '\r') {
        line.text.pop_back();
        line.end = "\r\n";
      }
      start = nl + 1;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string JoinLines(const std::vector<KeyLine>& lines) {
  std::string out;
  for (const KeyLine& l : lines) out += l.text + l.end;
  return out;
}

bool GroupHeader(const std::string& text, std::string& group) {
  const std::string t = Trim(WithoutBom(text));
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
  group = t.substr(1, t.size() - 2);
  return true;
}

bool SplitEntry(const std::string& text, std::string& key, std::string& value) {
  const std::string t = Trim(WithoutBom(text));
  if (t.empty() || t[0] == '#' || t[0] == '[') return false;
  const size_t eq = t.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  return !key.empty();
}

KeyGroups ParseGroups(const std::string& bytes) {
  KeyGroups groups;
  std::map<std::string, std::string>* current = nullptr;
  for (const KeyLine& line : SplitLines(bytes)) {
    std::string group, key, value;
    if (GroupHeader(line.text, group)) {
      current = &groups[group];
    } else if (current && SplitEntry(line.text, key, value)) {
      (*current)[key] = value;
    }
  }
  return groups;
}

std::string UnescapeValue(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char c = value[++i];
    switch (c) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: out += '\\'; out += c; break;
    }
  }
  return out;
}

std::string EscapeValue(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c == ' ' && i == 0) out += "\\s";
    else out += c;
  }
  return out;
}

std::vector<std::string> SplitList(const std::string& value) {
  std::vector<std::string> items;
  std::string piece;
  for (size_t i = 0; i <= value.size(); ++i) {
    if (i == value.size() || value[i] == ';') {
      if (!piece.empty()) items.push_back(piece);
      piece.clear();
    } else if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ';') {
      piece += ';';
      ++i;
    } else {
      piece += value[i];
    }
  }
  return items;
}

std::string QuoteExecArgument(const std::string& argument) {
  // The reserved characters of the desktop-entry rules: an argument without any stays bare,
  // as installed entries write it, since some readers (xdg-mime's lookup, xdg-open without a
  // desktop) take the quotes for part of the program's name.
  static constexpr char kReserved[] = " \t\n\"'\\><~|&;$*?#()`";
  const bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
  std::string out = quote ? "\"" : "";
  for (const char c : argument) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return quote ? out + "\"" : out;
}

}  // namespace shellreg
