// pellavo-editor-prefs: the editor's settings from the command line.
//   load                          every EditorPrefs field as name=value
//   get NAME | del NAME           one value of HKCU\Software\Pellavo\Editor
//   set NAME dword|sz VALUE
//   merge-style TOOL RECORD       EditorStyles, as a window saves a tool's style
//   merge-place RECORD            EditorWindowPlace
//   push-emoji TEXT               EmojiRecent; prints the new list
//   hold-lock MS                  takes the list lock, prints "held", keeps it MS ms
//   expand TEMPLATE N             the file-name template expanded with number N
//   name FOLDER TEMPLATE EXT      the free save path
// Exit status: 0 done, 1 refused (or a value missing), 2 usage.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "editor/base/editor_log.h"
#include "editor/base/editor_path.h"
#include "editor/base/editor_settings.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace {

using editorsettings::EditorPrefs;

// Converts to UTF-8 because the editor's strings are wide while stdout is written as bytes.
void Print(const std::wstring& text) { std::printf("%s\n", plat::WideToUtf8(text).c_str()); }

void PrintField(const char* name, const std::wstring& value) {
  std::printf("%s=%s\n", name, plat::WideToUtf8(value).c_str());
}

int Load() {
  EditorPrefs p;
  // Fills the fields from the stored settings; it has to come before the printing, which reads
  // only p.
  p.Load();
  PrintField("imageFormat", std::to_wstring(p.imageFormat));
  PrintField("imageQuality", std::to_wstring(p.imageQuality));
  PrintField("saveFolder", p.saveFolder);
  PrintField("fileNameTemplate", p.fileNameTemplate);
  PrintField("overwrite", p.overwrite ? L"1" : L"0");
  PrintField("newWidth", std::to_wstring(p.newWidth));
  PrintField("newHeight", std::to_wstring(p.newHeight));
  PrintField("newBackground", std::to_wstring(p.newBackground));
  PrintField("newCustomColor", std::to_wstring(p.newCustomColor));
  PrintField("stylesCache", p.stylesCache);
  PrintField("windowPlaceCache", p.windowPlaceCache);
  PrintField("lastTool", p.lastTool);
  PrintField("generation", std::to_wstring(p.generation));
  PrintField("toolbarIconSize", std::to_wstring(p.toolbarIconSize));
  PrintField("toolbarLabels", p.toolbarLabels ? L"1" : L"0");
  return 0;
}

// The name alone does not tell the value's type, so a number is tried first and a string second.
// When neither read succeeds nothing is printed and the status is 1.
int Get(const std::wstring& name) {
  DWORD v = 0;
  if (editorsettings::ReadDword(name.c_str(), v)) {
    std::printf("%lu\n", static_cast<unsigned long>(v));
    return 0;
  }
  std::wstring text;
  if (editorsettings::ReadString(name.c_str(), text)) {
    Print(text);
    return 0;
  }
  return 1;
}

int Set(const std::wstring& name, const std::string& type, const std::wstring& value) {
  HKEY key = editorsettings::OpenKeyForWrite();
  if (!key) return 1;
  // Stays in force if type matches neither branch, so the command is refused without a write. Run
  // already lets only the two known types through.
  LSTATUS rc = ERROR_INVALID_PARAMETER;
  if (type == "dword") {
    // Base 0 lets the prefix choose the radix: "0x10" stores 16, "010" stores 8 and "10" stores
    // 10.
    rc = plat::RegSetDword(key, name.c_str(), static_cast<DWORD>(std::wcstoul(value.c_str(), nullptr, 0)));
  } else if (type == "sz") {
    rc = plat::RegSetString(key, name.c_str(), value, REG_SZ);
  }
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? 0 : 1;
}

int Del(const std::wstring& name) {
  HKEY key = editorsettings::OpenKeyForWrite();
  if (!key) return 1;
  // Deleting a value that does not exist returns an error, so it ends as refused, not as done.
  const LSTATUS rc = RegDeleteValueW(key, name.c_str());
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? 0 : 1;
}

int MergeStyle(const std::wstring& tool, const std::wstring& record) {
  // The record is first merged into this empty string, which is then thrown away: a trial that
  // shows whether the record is accepted before the stored styles are touched. The name inside the
  // record must also match the tool given.
  std::wstring probe;
  if (tool.empty() || !editorsettings::SameName(tool, editorsettings::RecordName(record)) ||
      !editorsettings::MergeRecord(probe, record, editorsettings::kStyleRecords))
    return 1;
  EditorPrefs p;
  // The save hands no result back here, so status 0 means that the record passed the checks and
  // the save was called.
  p.SaveStyleRecord(tool, record);
  return 0;
}

int MergePlace(const std::wstring& record) {
  std::wstring probe;
  // The same trial merge as for styles, against the rules for window places; there is no separate
  // name to compare.
  if (!editorsettings::MergeRecord(probe, record, editorsettings::kPlaceRecords)) return 1;
  EditorPrefs p;
  p.SaveWindowPlace(record);
  return 0;
}

int PushEmoji(const std::wstring& emoji) {
  std::vector<std::wstring> list;
  editorsettings::PushEmojiRecent(emoji, &list);
  // An empty list after the push is treated as a refusal, and nothing is printed.
  if (list.empty()) return 1;
  std::wstring joined;
  // The separator goes before each item but the first, so two entries A and B print as A;B.
  for (std::size_t i = 0; i < list.size(); ++i) joined += (i ? L";" : L"") + list[i];
  Print(joined);
  return 0;
}

int HoldLock(unsigned long ms) {
  // The lock object lives until the function returns, so the sleep below happens inside its scope.
  editorsettings::ListLock lock;
  if (!lock.Owned()) return 1;
  std::printf("held\n");
  // Without the flush, "held" could sit in the buffer of a piped stdout until exit, and a process
  // waiting for that word would see it too late.
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return 0;
}

int Run(const std::vector<std::string>& a) {
  // Indexes a without a bounds check, so each command below tests the argument count before
  // calling it.
  auto w = [&](std::size_t i) { return plat::Utf8ToWide(a[i]); };
  const std::string cmd = a.empty() ? std::string() : a[0];
  if (cmd == "load" && a.size() == 1) return Load();
  if (cmd == "get" && a.size() == 2) return Get(w(1));
  if (cmd == "del" && a.size() == 2) return Del(w(1));
  if (cmd == "set" && a.size() == 4 && (a[2] == "dword" || a[2] == "sz")) return Set(w(1), a[2], w(3));
  if (cmd == "merge-style" && a.size() == 3) return MergeStyle(w(1), w(2));
  if (cmd == "merge-place" && a.size() == 2) return MergePlace(w(1));
  if (cmd == "push-emoji" && a.size() == 2) return PushEmoji(w(1));
  if (cmd == "hold-lock" && a.size() == 2) return HoldLock(std::strtoul(a[1].c_str(), nullptr, 10));
  if (cmd == "expand" && a.size() == 3) {
    // Text that does not start with a number is read as 0 by strtoul and expanded with that.
    Print(editorpath::ExpandNameTemplate(w(1), static_cast<unsigned>(std::strtoul(a[2].c_str(), nullptr, 10))));
    return 0;
  }
  if (cmd == "name" && a.size() == 4) {
    Print(editorpath::UniqueSavePath(w(1), w(2), w(3)));
    return 0;
  }
  // Reached by an unknown command and also by a known one with the wrong number of arguments.
  std::fprintf(stderr,
               "usage: pellavo-editor-prefs load | get NAME | del NAME | set NAME dword|sz VALUE |\n"
               "       merge-style TOOL RECORD | merge-place RECORD | push-emoji TEXT | hold-lock MS |\n"
               "       expand TEMPLATE N | name FOLDER TEMPLATE EXT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  editorlog::Start();
  // Run returns its status instead of exiting, so the log is closed after refusals and usage
  // errors too.
  const int rc = Run(std::vector<std::string>(argv + 1, argv + argc));
  editorlog::Close();
  return rc;
}
