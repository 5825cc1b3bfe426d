#include "platform/shellreg/file_actions.h"

#include <dirent.h>

#include "platform/shellreg/key_file.h"
#include "platform/shellreg/xdg_files.h"

namespace shellreg {
namespace {

constexpr const char* kMarker = "X-Pellavo-Action=open";

bool Marked(const std::string& path, std::string* bytesOut = nullptr) {
  std::string bytes;
  if (ReadSmallFile(path, bytes) != ReadResult::kOk) return false;
  for (const KeyLine& line : SplitLines(bytes)) {
    if (line.text == kMarker || line.text == std::string("# ") + kMarker) {
      if (bytesOut) *bytesOut = bytes;
      return true;
    }
  }
  return false;
}

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (const char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

std::string TypesValue(const std::vector<std::string>& types) {
  std::string v;
  for (const std::string& t : types) v += t + ";";
  return v;
}

// A title as a file name: no '/', no leading dot.
std::string ScriptName(std::string title) {
  for (char& c : title)
    if (c == '/' || c == '\n' || c == '\r') c = ' ';
  while (!title.empty() && title[0] == '.') title.erase(0, 1);
  return title.empty() ? std::string("Pellavo") : title;
}

std::vector<std::string> MarkedScripts() {
  std::vector<std::string> found;
  const std::string folder = NautilusScriptsFolder();
  if (folder.empty()) return found;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return found;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (Marked(folder + "/" + name)) found.push_back(folder + "/" + name);
  }
  closedir(dir);
  return found;
}

}  // namespace

std::string NautilusScriptsFolder() {
  const std::string home = DataHome();
  return home.empty() ? std::string() : home + "/nautilus/scripts";
}
std::string NemoActionPath() {
  const std::string home = DataHome();
  return home.empty() ? std::string() : home + "/nemo/actions/pellavo.nemo_action";
}
std::string KioServiceMenuPath() {
  const std::string home = DataHome();
  return home.empty() ? std::string() : home + "/kio/servicemenus/pellavo.desktop";
}

bool InstallFileActions(const ActionEntry& entry) {
  if (DataHome().empty() || entry.command.empty()) return false;
  UserLock lock;
  const std::string script = NautilusScriptsFolder() + "/" + ScriptName(entry.title);
  for (const std::string& old : MarkedScripts())
    if (old != script) RemoveFile(old);
  // Nautilus hands the selection as one path a line; the script makes each line an argument.
  const std::string scriptText = std::string("#!/bin/sh\n# ") + kMarker +
                                 "\nIFS='\n'\nset -f\nexec " + ShellQuote(entry.command) +
                                 " $NAUTILUS_SCRIPT_SELECTED_FILE_PATHS\n";
  const std::string exec = EscapeValue(QuoteExecArgument(entry.command) + " %F");
  const std::string title = EscapeValue(entry.title);
  // Nemo offers an action for a file that matches its Extensions or its Mimetypes: the types
  // alone keep it to what the viewer opens.
  const std::string nemoText = std::string("[Nemo Action]\n") + kMarker + "\nActive=true\nName=" + title +
                               "\nComment=" + title + "\nExec=" + exec + "\nIcon-Name=pellavo\nSelection=notnone\n" +
                               "Mimetypes=" + TypesValue(entry.types) + "\n";
  const std::string kioText = std::string("[Desktop Entry]\n") + kMarker +
                              "\nType=Service\nX-KDE-ServiceTypes=KonqPopupMenu/Plugin\nMimeType=" +
                              TypesValue(entry.types) + "\nActions=pellavoOpen;\n\n[Desktop Action pellavoOpen]\nName=" +
                              title + "\nIcon=pellavo\nExec=" + exec + "\n";
  bool ok = ReplaceFile(script, scriptText, 0755);
  ok = ReplaceFile(NemoActionPath(), nemoText, 0644) && ok;
  ok = ReplaceFile(KioServiceMenuPath(), kioText, 0755) && ok;
  return ok;
}

bool RemoveFileActions() {
  UserLock lock;
  bool ok = true;
  for (const std::string& path : MarkedScripts()) ok = RemoveFile(path) && ok;
  for (const std::string& path : {NemoActionPath(), KioServiceMenuPath()})
    if (!path.empty() && Marked(path)) ok = RemoveFile(path) && ok;
  return ok;
}

bool FileActionsInstalled(const std::string& command) {
  if (command.empty()) return false;
  const auto names = [&](const std::string& bytes, bool shell) {
    return bytes.find(shell ? ShellQuote(command) : EscapeValue(QuoteExecArgument(command))) != std::string::npos;
  };
  bool script = false;
  for (const std::string& path : MarkedScripts()) {
    std::string bytes;
    if (Marked(path, &bytes) && names(bytes, true)) script = true;
  }
  std::string nemo, kio;
  return script && Marked(NemoActionPath(), &nemo) && names(nemo, false) && Marked(KioServiceMenuPath(), &kio) &&
         names(kio, false);
}

}  // namespace shellreg
