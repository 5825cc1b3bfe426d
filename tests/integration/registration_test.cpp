// The application registration: the desktop entry and the viewer's own MIME types, the
// stamps and the probe, the defaults in mimeapps.list and their undo, the names the page shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/regsettings.h"
#include "platform/shellreg/db_tools.h"
#include "platform/shellreg/key_file.h"
#include "platform/text/text.h"
#include "tests/integration/registration_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "viewer/foundation/lang.h"
#include "viewer/integration/app_registration.h"
#include "viewer/integration/assoc_types.h"
#include "platform/shellreg/shell_keys.h"

using foundation::Lang;
using integration::AssocType;
using integration::EnsureRegisteredApplication;
using integration::EnsureRegistrationCurrent;
using integration::GetAssocTypes;
using integration::ModuleFolder;
using integration::ProbeRegistration;
using integration::QueryDefaultAppNames;
using integration::QueryUserChoiceState;
using integration::RefreshRegistrationIfRegistered;
using integration::RemoveAssociations;
using integration::SetDefaultForExtensions;
using integration::SetModulePathForTesting;
using integration::ViewerExePath;

using namespace regtest;

namespace {

// Every extension in table order, for the tests that associate or remove the whole table.
std::vector<std::wstring> AllExtensions() {
  size_t count = 0;
  const AssocType* rows = GetAssocTypes(&count);
  std::vector<std::wstring> exts;
  for (size_t i = 0; i < count; ++i) exts.push_back(rows[i].extension);
  return exts;
}

shellreg::KeyGroups Entry(const std::string& data) {
  return shellreg::ParseGroups(Read(data + "/applications/pellavo.desktop"));
}

// Asks gio for the type of a new file. The content is plain text, so an image type can only come
// from the file name. If the expected line is missing, the whole output is returned and shows up
// in the failed comparison.
std::string ContentType(const std::string& dir, const char* name) {
  Write(dir + "/" + name, "not a picture\n");
  std::string out;
  Shell("gio info -a standard::content-type '" + dir + "/" + name + "'", &out);
  const size_t at = out.find("standard::content-type: ");
  if (at == std::string::npos) return out;
  const size_t end = out.find('\n', at);
  // 24 is the length of the label searched for, including its trailing space.
  return out.substr(at + 24, end - at - 24);
}

TEST(AssocTable, HasItsRowsGroupsAndPreset) {
  size_t count = 0;
  const AssocType* rows = GetAssocTypes(&count);
  ASSERT_EQ(count, 95u);
  // The group number is the index, so the table may only use 0 to 2. With 39 and 4 rows in groups
  // 1 and 2, the other 52 of the 95 are in group 0.
  int groups[3] = {0, 0, 0};
  std::wstring uncommon;
  for (size_t i = 0; i < count; ++i) {
    ++groups[rows[i].group];
    if (!rows[i].common) uncommon += std::wstring(rows[i].extension) + L" ";
  }
  EXPECT_EQ(groups[1], 39);
  EXPECT_EQ(groups[2], 4);
  EXPECT_EQ(uncommon, L"cur svg svgz cri ");
}

// The path registered is that of Pellavo in the caller's folder, not the caller's own.
TEST_F(Registration, AnotherProgramBesideTheViewerRegistersTheViewersPath) {
  SetModulePathForTesting(plat::Utf8ToWide(program + "/integration_probe"));
  EXPECT_EQ(ViewerExePath(), plat::Utf8ToWide(program + "/Pellavo"));
  EXPECT_EQ(ModuleFolder(), plat::Utf8ToWide(program));
  // In a folder without Pellavo the path is empty, and registering must log the skip and write no
  // entry.
  const std::string lonely = testenv::MakeTempDir("lonely");
  SetModulePathForTesting(plat::Utf8ToWide(lonely + "/integration_probe"));
  EXPECT_EQ(ViewerExePath(), L"");
  LogCapture log;
  EnsureRegisteredApplication();
  EXPECT_TRUE(log.Has("EnsureRegisteredApplication skipped (no Pellavo)"));
  EXPECT_FALSE(Exists(data + "/applications/pellavo.desktop"));
}

// The refresh only renews an existing registration; with the stamps cleared by SetUp it must leave
// the user alone.
TEST_F(Registration, ANeverRegisteredUserIsNotRegisteredByTheRefresh) {
  LogCapture log;
  RefreshRegistrationIfRegistered();
  EXPECT_TRUE(log.Has("registration refresh skipped (never registered)"));
  EXPECT_FALSE(Exists(data + "/applications/pellavo.desktop"));
}

// Follows a first registration from the entry and the MIME package to the desktop's own lookup,
// then checks that a second run does nothing. The wait after registering matters, since the
// databases are refreshed in the background.
TEST_F(Registration, TheFirstRegistrationWritesAValidEntryAndTheTypesTheSystemLacks) {
  ASSERT_TRUE(testtool::RequireTool("desktop-file-validate"));
  ASSERT_TRUE(testtool::RequireTool("update-mime-database"));
  ASSERT_TRUE(testtool::RequireTool("update-desktop-database"));
  ASSERT_TRUE(testtool::RequireTool("gio"));
  {
    // The scope ends this capture before the second one further down begins.
    LogCapture log;
    EnsureRegistrationCurrent();
    shellreg::WaitForDatabaseRefresh();
    EXPECT_TRUE(log.Has("registration stale/missing (stamp"));
    EXPECT_TRUE(log.Has("databases refreshed mime=0 desktop=0"));
    // A cache in the user's folder would outrank the system's choice of default, so none may
    // remain after the refresh.
    EXPECT_FALSE(Exists(data + "/applications/mimeinfo.cache"));
  }
  const std::string entryPath = data + "/applications/pellavo.desktop";
  std::string out;
  EXPECT_EQ(Shell("desktop-file-validate '" + entryPath + "'", &out), 0) << out;
  EXPECT_EQ(out, "");
  const shellreg::KeyGroups groups = Entry(data);
  const auto& entry = groups.at("Desktop Entry");
  EXPECT_EQ(entry.at("Exec"), program + "/Pellavo %F");
  EXPECT_EQ(shellreg::UnescapeValue(entry.at("Comment")), plat::WideToUtf8(Lang("Assoc.AppDescription")));
  EXPECT_EQ(shellreg::SplitList(entry.at("X-Pellavo-Extensions")).size(), 95u);
  const std::vector<std::string> types = shellreg::SplitList(entry.at("MimeType"));
  for (const char* t : {"image/jpeg", "image/qoi", "image/jxr", "image/heic-sequence", "image/x-pellavo-clip",
                        "application/vnd.comicbook+zip"})
    EXPECT_NE(std::find(types.begin(), types.end(), t), types.end()) << t;
  const std::string package = Read(data + "/mime/packages/pellavo.xml");
  // For a type the system knows, only the missing glob is added: jfif appears under image/jpeg
  // while jpg does not.
  EXPECT_NE(package.find("<mime-type type=\"image/jpeg\">\n    <glob pattern=\"*.jfif\"/>"), std::string::npos) << package;
  EXPECT_NE(package.find("<glob pattern=\"*.psb\"/>"), std::string::npos);
  EXPECT_EQ(package.find("*.jpg\""), std::string::npos);  // the system has that glob
  EXPECT_EQ(package.find("*.cbz\""), std::string::npos);
  // The desktop's own lookup now knows the types.
  const std::string files = testenv::MakeTempDir("files");
  EXPECT_EQ(ContentType(files, "x.qoi"), "image/qoi");
  EXPECT_EQ(ContentType(files, "x.jfif"), "image/jpeg");
  DWORD v = 0;
  // Both stamps must hold the current values, or the next start would register again.
  EXPECT_TRUE(regsettings::ReadDword(L"AssocRegVer", v) && v == 4);
  EXPECT_TRUE(regsettings::ReadDword(L"AssocRegAppVer", v) && v == 20100);
  // A second run finds everything current and runs no tool.
  LogCapture again;
  RefreshRegistrationIfRegistered();
  shellreg::WaitForDatabaseRefresh();
  EXPECT_TRUE(again.Has("registration current (stamp+appver+probe"));
  EXPECT_FALSE(again.Has("databases refreshed"));
}

// Spoils one thing at a time and registers again before the next, so each reason is seen alone.
TEST_F(Registration, TheProbeNamesWhatIsStale) {
  EnsureRegisteredApplication();
  const char* reason = nullptr;
  EXPECT_TRUE(ProbeRegistration(95, &reason));
  struct Case {
    const wchar_t* value;
    DWORD data;
    const char* reason;
  } cases[] = {{L"AssocRegVer", 3, "stamp"}, {L"AssocRegAppVer", 20000, "appver"}};
  for (const Case& c : cases) {
    regsettings::WriteDword(c.value, c.data);
    EXPECT_FALSE(ProbeRegistration(95, &reason));
    EXPECT_STREQ(reason, c.reason);
    EnsureRegisteredApplication();
    EXPECT_TRUE(ProbeRegistration(95, &reason)) << reason;
  }
  // The entry was written with the English texts and the stamps are still good, so only the
  // comparison of the content can notice the new language.
  UseLanguage(L"ko");
  EXPECT_FALSE(ProbeRegistration(95, &reason));
  EXPECT_STREQ(reason, "probe");
  EXPECT_FALSE(ProbeRegistration(94, &reason));
}

// One entry for the program is enough: when a system folder already has one with the same Exec
// path, the user's copy is removed and the registration still counts as current.
TEST_F(Registration, AMachineEntryForThisProgramTakesThePlaceOfTheUsersCopy) {
  EnsureRegisteredApplication();
  ASSERT_TRUE(Exists(data + "/applications/pellavo.desktop"));
  const std::string sys = testenv::MakeTempDir("sys");
  Write(sys + "/applications/pellavo.desktop",
        "[Desktop Entry]\nType=Application\nName=Pellavo\nExec=" + program + "/Pellavo %F\n");
  // /usr/share stays in the list so that the system's own MIME data is still found.
  setenv("XDG_DATA_DIRS", (sys + ":/usr/share").c_str(), 1);
  const char* reason = nullptr;
  // The user's copy now duplicates the machine's entry, which makes the registration stale until
  // it is renewed.
  EXPECT_FALSE(ProbeRegistration(95, &reason));
  EnsureRegisteredApplication();
  EXPECT_FALSE(Exists(data + "/applications/pellavo.desktop"));
  EXPECT_TRUE(ProbeRegistration(95, &reason)) << reason;
}

TEST_F(Registration, AssociatingPutsTheViewerFirstAndTheDesktopToolsAgree) {
  ASSERT_TRUE(testtool::RequireTool("gio"));
  ASSERT_TRUE(testtool::RequireTool("xdg-mime"));
  // An earlier default and a comment line show that the viewer is put in front of the old program
  // and that unrelated lines are kept.
  Write(config + "/mimeapps.list", "[Default Applications]\nimage/png=org.gnome.eog.desktop;\n# mine\n");
  EnsureRegisteredApplication();
  shellreg::WaitForDatabaseRefresh();
  std::vector<bool> done;
  EXPECT_EQ(SetDefaultForExtensions(AllExtensions(), &done), 95);
  const std::string list = Read(config + "/mimeapps.list");
  EXPECT_NE(list.find("image/png=pellavo.desktop;org.gnome.eog.desktop;\n# mine\n"), std::string::npos) << list;
  std::wstring old;
  // The backup is keyed by MIME type and holds the whole old line, which is what the removal needs
  // to put it back.
  EXPECT_TRUE(shellkeys::ReadString(L"Software\\Pellavo\\AssocBackup", L"image/png", old));
  EXPECT_EQ(old, L"image/png=org.gnome.eog.desktop;");
  std::string out;
  Shell("gio mime image/qoi", &out);
  // Only the first line names the default; the lines after it list other registered programs,
  // where the viewer could appear without being the default.
  EXPECT_EQ(out.substr(0, out.find('\n')).find("Default application for"), 0u) << out;
  EXPECT_NE(out.substr(0, out.find('\n')).find("pellavo.desktop"), std::string::npos) << out;
  Shell("xdg-mime query default image/png", &out);
  EXPECT_EQ(out, "pellavo.desktop\n");
  EXPECT_EQ(QueryUserChoiceState(L"png"), 1);
  std::vector<std::wstring> names;
  // An unknown extension gives an empty name in its own place, so the result stays parallel to the
  // request.
  QueryDefaultAppNames({L"png", L"no-such-ext"}, names);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Pellavo", L""}));
}

// Registering changes no default: the user's own cache loses the viewer's lines (an earlier
// version made them, and they outrank the system's choice), the page names the system's
// application, and only Associate makes the viewer the default; Remove gives the system's
// back. gio and xdg-mime agree at every step.
TEST_F(Registration, OnlyAssociateChangesTheDefaultAndRemoveGivesTheOldOneBack) {
  ASSERT_TRUE(testtool::RequireTool("gio"));
  ASSERT_TRUE(testtool::RequireTool("xdg-mime"));
  const std::string sys = testenv::MakeTempDir("sys");
  Write(sys + "/applications/sysview.desktop",
        "[Desktop Entry]\nType=Application\nName=Sysview\nExec=true %F\nMimeType=image/jpeg;\n");
  Write(sys + "/applications/mimeinfo.cache", "[MIME Cache]\nimage/jpeg=sysview.desktop;\n");
  setenv("XDG_DATA_DIRS", (sys + ":/usr/share").c_str(), 1);
  Write(data + "/applications/other.desktop",
        "[Desktop Entry]\nType=Application\nName=Other\nExec=true %F\nMimeType=text/x-other;\n");
  // One line names only the viewer and one shares its type with another program. The first must
  // vanish and the second lose just the viewer's name.
  Write(data + "/applications/mimeinfo.cache",
        "[MIME Cache]\nimage/jpeg=pellavo.desktop;\ntext/x-other=other.desktop;pellavo.desktop;\n");
  const char* reason = nullptr;
  EnsureRegisteredApplication();
  shellreg::WaitForDatabaseRefresh();
  EXPECT_EQ(Read(data + "/applications/mimeinfo.cache"), "[MIME Cache]\ntext/x-other=other.desktop;\n");
  EXPECT_TRUE(ProbeRegistration(95, &reason)) << reason;
  // Joins the three answers into one string, so a disagreement shows at a glance. From gio it
  // takes what follows the last ": " of the first line; the answer of xdg-mime keeps its newline,
  // hence the \n in the expected texts.
  const auto defaults = [&] {
    std::string gio, xdg;
    Shell("gio mime image/jpeg", &gio);
    Shell("xdg-mime query default image/jpeg", &xdg);
    std::vector<std::wstring> names;
    QueryDefaultAppNames({L"jpg"}, names);
    const std::string first = gio.substr(0, gio.find('\n'));
    const size_t colon = first.rfind(": ");
    return (colon == std::string::npos ? first : first.substr(colon + 2)) + " | " + xdg + " | " +
           plat::WideToUtf8(names[0]);
  };
  EXPECT_EQ(defaults(), "sysview.desktop | sysview.desktop\n | Sysview");
  EXPECT_EQ(SetDefaultForExtensions({L"jpg"}, nullptr), 1);
  EXPECT_EQ(defaults(), "pellavo.desktop | pellavo.desktop\n | Pellavo");
  RemoveAssociations({L"jpg"});
  EXPECT_EQ(defaults(), "sysview.desktop | sysview.desktop\n | Sysview");
  // A cache that names the viewer again makes the registration stale until it is dropped.
  Write(data + "/applications/mimeinfo.cache", "[MIME Cache]\nimage/jpeg=pellavo.desktop;\n");
  EXPECT_FALSE(ProbeRegistration(95, &reason));
  EXPECT_STREQ(reason, "user-cache");
  EnsureRegistrationCurrent();
  // The viewer's line was the only one, so just the group header is left.
  EXPECT_EQ(Read(data + "/applications/mimeinfo.cache"), "[MIME Cache]\n");
}

// The desktop's own list comes before mimeapps.list. It names another program for png, so png is
// written but does not take hold, while gif does: the count is 1 and the flags are false, true.
TEST_F(Registration, TheDesktopsOwnListDecidesWhetherAnAssociationTookHold) {
  EnsureRegisteredApplication();
  Write(data + "/applications/other.desktop", "[Desktop Entry]\nType=Application\nName=Other\nExec=true\n");
  Write(config + "/x-test-mimeapps.list", "[Default Applications]\nimage/png=other.desktop;\n");
  setenv("XDG_CURRENT_DESKTOP", "X-Test", 1);
  std::vector<bool> done;
  EXPECT_EQ(SetDefaultForExtensions({L"png", L"gif"}, &done), 1);
  EXPECT_EQ(done, (std::vector<bool>{false, true}));
  // TearDown removes only mimeapps.list, so this file has to go here.
  std::remove((config + "/x-test-mimeapps.list").c_str());
}

// Covers the undo in two ways: first with nothing changed in between, then with a choice the user
// made after associating.
TEST_F(Registration, UnregisteringGivesTheListBackOrKeepsTheUsersNewerChoice) {
  EnsureRegisteredApplication();
  const std::string path = config + "/mimeapps.list";
  // The CRLF ends and the missing semicolon after eog.desktop make sure the undo restores the text
  // byte for byte and not just its meaning.
  const std::string before = "[Added Associations]\r\nimage/png=gimp.desktop;\r\n[Default Applications]\r\nimage/gif=eog.desktop\r\n";
  // Without a list at the start the file must be gone again afterwards; with one it must be
  // identical. In both rounds the backup ends up empty, so nothing old is left for a later undo.
  for (bool withFile : {false, true}) {
    if (withFile) Write(path, before);
    SetDefaultForExtensions(AllExtensions(), nullptr);
    RemoveAssociations(AllExtensions());
    if (withFile) EXPECT_EQ(Read(path), before);
    else EXPECT_FALSE(Exists(path)) << Read(path);
    EXPECT_TRUE(shellkeys::Values(L"Software\\Pellavo\\AssocBackup").empty());
  }
  // The user's later choice for png survives the undo; gif's old line comes back.
  SetDefaultForExtensions({L"png", L"gif"}, nullptr);
  std::string text = Read(path);
  // 26 characters cover the text searched for up to and including its semicolon, as if the user
  // had picked another program in the meantime.
  text.replace(text.find("image/png=pellavo.desktop;"), 26, "image/png=krita.desktop;");
  Write(path, text);
  RemoveAssociations({L"png", L"gif"});
  text = Read(path);
  EXPECT_NE(text.find("image/png=krita.desktop;"), std::string::npos) << text;
  EXPECT_NE(text.find("image/gif=eog.desktop\r\n"), std::string::npos) << text;
}

// The backup value is a number where a line of text is expected. The removal must then leave the
// list exactly as it was, the viewer's own line included.
TEST_F(Registration, AJunkRecordRestoresNothing) {
  EnsureRegisteredApplication();
  const std::string path = config + "/mimeapps.list";
  SetDefaultForExtensions({L"png"}, nullptr);
  shellkeys::WriteDword(L"Software\\Pellavo\\AssocBackup", L"image/png", 7);
  const std::string now = Read(path);
  RemoveAssociations({L"png"});
  EXPECT_EQ(Read(path), now);
}

}  // namespace
