// The thumbnailer claims, the file-manager actions and the start-up job on the shell threads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/base/regsettings.h"
#include "platform/shellreg/db_tools.h"
#include "platform/shellreg/file_actions.h"
#include "platform/shellreg/key_file.h"
#include "platform/shellreg/thumbnailer_file.h"
#include "platform/sys/process.h"
#include "platform/text/text.h"
#include "tests/integration/registration_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "viewer/foundation/lang.h"
#include "viewer/integration/assoc_types.h"
#include "viewer/integration/app_registration.h"
#include "viewer/integration/menu_package.h"
#include "platform/shellreg/shell_keys.h"
#include "viewer/integration/shell_maintenance.h"
#include "viewer/integration/thumb_registration.h"

using foundation::Lang;
using integration::EnsureRegisteredApplication;
using integration::InstallContextMenuPackage;
using integration::IsContextMenuPackageInstalled;
using integration::IsThumbnailHandlerFor;
using integration::RegisterThumbnailProvider;
using integration::RemoveContextMenuPackage;
using integration::SetDefaultForExtensions;
using integration::SetModulePathForTesting;
using integration::UnregisterThumbnailExtension;
using shellreg::EffectiveThumbnailExtensions;
using shellreg::ParseThumbnailExtensionList;
using shellreg::ThumbnailExtensionList;
using shellreg::ThumbnailExtensionsFromEnvironment;

using namespace regtest;

namespace {

// Each claimed extension has a subkey of its own here, such as ThumbBackup\avif. Its "others"
// value lists the thumbnailer files that already served the type when the claim was made. The
// tests read these records, and also plant false ones with a made-up "type" value to see which of
// them the sweep drops.
const std::wstring kBackup = L"Software\\Pellavo\\ThumbBackup";

// Returns the MIME types in the thumbnailer file under the data directory. An unreadable file
// gives an empty list, the same as a file without types, so a test that means "the file is gone"
// has to ask Exists instead.
std::vector<std::string> Types(const std::string& data) {
  shellreg::ThumbnailerFile file;
  if (!shellreg::ReadThumbnailer(data + "/thumbnailers/pellavo.thumbnailer", file)) return {};
  return file.types;
}

TEST(ThumbnailList, TheEnvironmentListIsTrimmedAndAnEmptyOneMeansTheDefaults) {
  // The text is split at semicolons, each piece loses its spaces and its leading dot, and empty
  // pieces are dropped: " .avif" becomes "avif", " .jxl " becomes "jxl", and the two trailing
  // semicolons add nothing.
  const ThumbnailExtensionList a = ParseThumbnailExtensionList(" .avif; .jxl ;;");
  EXPECT_EQ(a.extensions, (std::vector<std::wstring>{L"avif", L"jxl"}));
  EXPECT_TRUE(a.fromEnvironment);
  // Separators alone leave no extension, so the list does not count as coming from the environment
  // although the text was not empty.
  const ThumbnailExtensionList b = ParseThumbnailExtensionList(";;;");
  EXPECT_FALSE(b.fromEnvironment);
  EXPECT_TRUE(b.extensions.empty());
  // The count of 20 holds only while PELLAVO_THUMB_EXTS is unset in this process. With a usable
  // value there the effective list is the seeded one, as the last test shows.
  EXPECT_EQ(EffectiveThumbnailExtensions().size(), 20u);
}

TEST_F(Registration, ClaimsWriteTheThumbnailerAndTheLastOneRemovesIt) {
  // The system directory holds one valid competitor for image/avif and one file that is no key
  // file at all. The second must not stop the scan. XDG_DATA_DIRS has to point here before the
  // registration, since that call looks for the other thumbnailers.
  const std::string sys = testenv::MakeTempDir("sys");
  Write(sys + "/thumbnailers/other.thumbnailer", "[Thumbnailer Entry]\nTryExec=/bin/true\nExec=x\nMimeType=image/avif;\n");
  Write(sys + "/thumbnailers/broken.thumbnailer", "nothing here\n");
  setenv("XDG_DATA_DIRS", (sys + ":/usr/share").c_str(), 1);
  std::wstring report;
  ASSERT_TRUE(RegisterThumbnailProvider({L"avif", L"avifs", L"jxl"}, &report));
  EXPECT_NE(report.find(L"avif [image/avif] " + std::wstring(Lang("Shell.ReportOverwritten")) + L" other.thumbnailer"),
            std::wstring::npos);
  const std::string text = Read(data + "/thumbnailers/pellavo.thumbnailer");
  EXPECT_NE(text.find("TryExec=" + program + "/pellavo-thumbnailer\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" -i %i -o %o -s %s\n"), std::string::npos) << text;
  // Three extensions give two types, because avif and avifs both map to image/avif and a type is
  // written once.
  EXPECT_EQ(Types(data), (std::vector<std::string>{"image/avif", "image/jxl"}));
  std::wstring others;
  EXPECT_TRUE(shellkeys::ReadString(kBackup + L"\\avif", L"others", others));
  // The record is a list of file names, each closed by a semicolon, so a single entry ends in one
  // too.
  EXPECT_EQ(others, L"other.thumbnailer;");
  EXPECT_TRUE(IsThumbnailHandlerFor(L"avifs"));
  // A second registration keeps the first record and reports nothing.
  report.clear();
  ASSERT_TRUE(RegisterThumbnailProvider({L"avif"}, &report));
  EXPECT_EQ(report, L"");
  EXPECT_TRUE(shellkeys::ReadString(kBackup + L"\\avif", L"others", others));
  EXPECT_EQ(others, L"other.thumbnailer;");
  // avifs still maps to image/avif, so the type stays while it is claimed.
  EXPECT_TRUE(UnregisterThumbnailExtension(L"avif", nullptr));
  EXPECT_FALSE(IsThumbnailHandlerFor(L"avif"));
  EXPECT_TRUE(IsThumbnailHandlerFor(L"avifs"));
  EXPECT_EQ(Types(data), (std::vector<std::string>{"image/avif", "image/jxl"}));
  EXPECT_TRUE(UnregisterThumbnailExtension(L"avifs", nullptr));
  // avifs was the last claim on image/avif, so only now does the type leave the file. Dropping it
  // together with avif would have taken the thumbnails of avifs away as well.
  EXPECT_EQ(Types(data), (std::vector<std::string>{"image/jxl"}));
  EXPECT_TRUE(UnregisterThumbnailExtension(L"jxl", nullptr));
  // With the last type gone the file itself is deleted rather than left with an empty type list,
  // and no backup record stays behind.
  EXPECT_FALSE(Exists(data + "/thumbnailers/pellavo.thumbnailer"));
  EXPECT_TRUE(shellkeys::Subkeys(kBackup).empty());
}

TEST_F(Registration, AMissingHostWritesNothingAndAForeignFileIsLeftAlone) {
  // Without the thumbnailer program the claim has to fail before anything is written, or the
  // desktop would be given an entry whose program does not exist. The report then holds the one
  // message and no line per extension.
  unlink((program + "/pellavo-thumbnailer").c_str());
  std::wstring report;
  EXPECT_FALSE(RegisterThumbnailProvider({L"qoi"}, &report));
  EXPECT_EQ(report, std::wstring(Lang("Shell.ThumbDllMissing")) + L"\r\n");
  EXPECT_FALSE(Exists(data + "/thumbnailers/pellavo.thumbnailer"));
  // Putting the program back makes the same call succeed, which ties the failure above to the
  // missing program and not to the extension.
  Write(program + "/pellavo-thumbnailer", "#!/bin/sh\n", 0755);
  ASSERT_TRUE(RegisterThumbnailProvider({L"qoi"}, nullptr));
  const std::string foreign = "[Thumbnailer Entry]\nTryExec=/usr/bin/other\nExec=other %i %o\nMimeType=image/qoi;\n";
  // The foreign entry sits at our own path and still serves image/qoi, but its TryExec names
  // another program. Neither the file name nor the type is therefore enough to count as our claim.
  Write(data + "/thumbnailers/pellavo.thumbnailer", foreign);
  EXPECT_FALSE(IsThumbnailHandlerFor(L"qoi"));
  report.clear();
  // The extension is reported as changed by another program. The result of the call is not checked
  // here; what matters is that the foreign text below survives unchanged.
  UnregisterThumbnailExtension(L"qoi", &report);
  EXPECT_EQ(report, L"qoi [image/qoi] " + std::wstring(Lang("Shell.ReportChangedByOther")) + L"\r\n");
  EXPECT_EQ(Read(data + "/thumbnailers/pellavo.thumbnailer"), foreign);
}

TEST_F(Registration, TheSweepDropsStaleClaimsAndTheLegacyExtensions) {
  // cbz can still be registered by an explicit call, but the sweep treats it as a legacy extension
  // and takes it back. qoi and tga are the claims that must survive.
  ASSERT_TRUE(RegisterThumbnailProvider({L"qoi", L"cbz", L"tga"}, nullptr));
  shellkeys::WriteString(kBackup + L"\\junk", L"type", L"not a type");
  shellkeys::WriteString(kBackup + L"\\pcx", L"type", L"image/vnd.zbrush.pcx");  // not in the file
  LogCapture log;
  integration::SweepEmptyThumbnailKeys();
  // Five records exist before the sweep and two after it. The three removed are cbz as a legacy
  // extension, junk for its malformed type, and pcx because the thumbnailer file does not list its
  // type.
  EXPECT_TRUE(log.Has("thumb-emptykey scan=115 removed=3 ")) << log.Text();
  EXPECT_TRUE(IsThumbnailHandlerFor(L"qoi"));
  EXPECT_TRUE(IsThumbnailHandlerFor(L"tga"));
  EXPECT_FALSE(IsThumbnailHandlerFor(L"cbz"));
  EXPECT_EQ(shellkeys::Subkeys(kBackup), (std::vector<std::wstring>{L"qoi", L"tga"}));
}

TEST_F(Registration, TheActionsRunTheOpenCommandUnderItsTitle) {
  EXPECT_FALSE(IsContextMenuPackageInstalled());
  // One install serves several file managers: a Nautilus script, a KIO service menu and a Nemo
  // action. The checks below sample a different one for each step.
  ASSERT_TRUE(InstallContextMenuPackage());
  EXPECT_TRUE(IsContextMenuPackageInstalled());
  EXPECT_TRUE(Exists(data + "/nautilus/scripts/Open with Pellavo"));
  const std::string kio = Read(data + "/kio/servicemenus/pellavo.desktop");
  // The menu entry starts the pellavo-open program from the program directory, and %F hands it all
  // the selected files in one call.
  EXPECT_NE(kio.find("Exec=" + program + "/pellavo-open %F"), std::string::npos) << kio;
  EXPECT_NE(kio.find("image/jpeg;"), std::string::npos);
  EXPECT_TRUE(RemoveContextMenuPackage());
  EXPECT_FALSE(Exists(data + "/nemo/actions/pellavo.nemo_action"));
  // The actions would point at a program that is not there, so the install has to refuse, as the
  // thumbnailer claim does without its host.
  unlink((program + "/pellavo-open").c_str());
  EXPECT_FALSE(InstallContextMenuPackage());
}

TEST_F(Registration, TheStartUpJobRunsOncePerVersion) {
  regsettings::WriteDword(L"AssocRegVer", 4);  // registered before
  LogCapture log;
  integration::StartupReregistration();
  // The database refresh can outlast the job itself, so the test waits for it before looking at
  // the results.
  shellreg::WaitForDatabaseRefresh();
  for (const std::wstring& ext : EffectiveThumbnailExtensions()) EXPECT_TRUE(IsThumbnailHandlerFor(ext)) << ext.c_str();
  std::wstring stamp;
  EXPECT_TRUE(regsettings::ReadString(L"ShellAutoRegVer", stamp));
  EXPECT_EQ(stamp, L"2.1.0.0");
  EXPECT_TRUE(Exists(data + "/applications/pellavo.desktop"));
  EXPECT_TRUE(IsContextMenuPackageInstalled());
  EXPECT_TRUE(log.Has("classic-verb visibility: hklmVerbs=0 hidden=0 changed=0 via=start "));
  // A second start changes nothing, even what went missing.
  unlink((data + "/thumbnailers/pellavo.thumbnailer").c_str());
  integration::StartupReregistration();
  EXPECT_FALSE(Exists(data + "/thumbnailers/pellavo.thumbnailer"));
}

// A launch that opens a picture holds the job until the picture is painted, or for at most a
// few seconds when none is.
TEST_F(Registration, TheStartUpJobWaitsForTheFirstPicture) {
  regsettings::WriteDword(L"AssocRegVer", 4);
  std::wstring stamp;
  for (const bool painted : {true, false}) {
    SCOPED_TRACE(painted ? "painted" : "never painted");
    regsettings::WriteString(L"ShellAutoRegVer", L"2.0.0.0");
    // The hold must be in place before the thread starts, or the job could finish before there is
    // anything to wait for. The job needs a thread of its own because it blocks while held.
    integration::HoldStartupJobForFirstPicture();
    std::thread job(integration::StartupReregistration);
    if (painted) {
      // The old stamp has to be read before FirstPictureShown releases the job. After that call
      // the new one may appear at any moment.
      EXPECT_TRUE(regsettings::ReadString(L"ShellAutoRegVer", stamp));
      EXPECT_EQ(stamp, L"2.0.0.0") << "nothing is done before the picture is shown";
      integration::FirstPictureShown();
    }
    // In the round without a picture nothing releases the job, so the join returns only after the
    // wait has run out. The new stamp then shows that the job was delayed and not dropped.
    job.join();
    shellreg::WaitForDatabaseRefresh();
    EXPECT_TRUE(regsettings::ReadString(L"ShellAutoRegVer", stamp));
    EXPECT_EQ(stamp, L"2.1.0.0");
  }
  // Without a hold the job does not wait, and a late paint changes nothing.
  integration::FirstPictureShown();
  regsettings::WriteString(L"ShellAutoRegVer", L"2.0.0.0");
  integration::StartupReregistration();
  EXPECT_TRUE(regsettings::ReadString(L"ShellAutoRegVer", stamp));
  EXPECT_EQ(stamp, L"2.1.0.0");
  shellreg::WaitForDatabaseRefresh();
}

// A process of another user than the owner of $HOME (sudo keeps HOME) writes nothing.
TEST_F(Registration, AProcessNotOwningHomeWritesNoFileAndNoStamp) {
  const std::string home = testenv::MakeTempDir("foreign-home");
  // Root can give the directory to another user, which makes HOME foreign to this process. An
  // ordinary user cannot, so "/" stands in as a home that belongs to somebody else.
  if (geteuid() == 0) ASSERT_EQ(chown(home.c_str(), 65534, 65534), 0);
  setenv("HOME", geteuid() == 0 ? home.c_str() : "/", 1);
  regsettings::WriteDword(L"AssocRegVer", 4);
  // A sweep that ran would remove this malformed record, as in the sweep test above. Its survival
  // shows that the sweep did nothing.
  shellkeys::WriteString(kBackup + L"\\junk", L"type", L"junk");
  integration::SweepEmptyThumbnailKeys();
  integration::StartupReregistration();
  EnsureRegisteredApplication();
  SetDefaultForExtensions({L"png"}, nullptr);
  std::wstring stamp;
  EXPECT_FALSE(regsettings::ReadString(L"ShellAutoRegVer", stamp));
  EXPECT_EQ(shellkeys::Subkeys(kBackup), std::vector<std::wstring>{L"junk"});
  // These paths lie under the same data and config directories that the other tests write to, so
  // it is the owner of HOME that holds the writes back.
  for (const char* path : {"/thumbnailers", "/applications/pellavo.desktop", "/nemo"}) EXPECT_FALSE(Exists(data + path)) << path;
  EXPECT_FALSE(Exists(config + "/mimeapps.list"));
}

TEST_F(Registration, AJobOfAnotherStampReclaimsADefaultsFileOfAnotherHost) {
  ASSERT_TRUE(RegisterThumbnailProvider({L"psd"}, nullptr));
  const std::string moved = testenv::MakeTempDir("moved");
  Write(moved + "/Pellavo", "#!/bin/sh\n", 0755);
  Write(moved + "/pellavo-thumbnailer", "#!/bin/sh\n", 0755);
  SetModulePathForTesting(plat::Utf8ToWide(moved + "/Pellavo"));
  // The file still names the program in the old directory, so after the move the claim no longer
  // counts as ours.
  EXPECT_FALSE(IsThumbnailHandlerFor(L"psd"));
  integration::StartupReregistration();
  EXPECT_TRUE(IsThumbnailHandlerFor(L"psd"));
  // hdr was never registered in this test. It is claimed because the job registers the whole
  // effective list and not just the extensions it finds in the file.
  EXPECT_TRUE(IsThumbnailHandlerFor(L"hdr"));
  EXPECT_NE(Read(data + "/thumbnailers/pellavo.thumbnailer").find("TryExec=" + moved + "/pellavo-thumbnailer"),
            std::string::npos);
}

}  // namespace

namespace {

// With the extension list seeded from the environment (read once per process, so the test runs
// again in a child of its own) the sweep scans only that list and the classic-verb pass skips.
TEST(SeededList, TheSweepScansItAloneAndTheVerbPassSkips) {
  if (!std::getenv("PELLAVO_THUMB_EXTS")) {
    const std::string self = plat::ProcessExecutable(static_cast<std::uint32_t>(getpid()));
    std::string out;
    // The single quotes keep the shell from reading the semicolons as command separators, and the
    // filter limits the child to this one test.
    EXPECT_EQ(Shell("PELLAVO_THUMB_EXTS=' .qoi; .tga ;;' '" + self +
                        "' --gtest_filter=SeededList.TheSweepScansItAloneAndTheVerbPassSkips",
                    &out),
              0)
        << out;
    // A filter that matches no test also ends with status 0, so the count of passed tests is what
    // proves that the child ran this one. It has to follow a rename of the test.
    EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
    return;
  }
  EXPECT_TRUE(ThumbnailExtensionsFromEnvironment());
  EXPECT_EQ(EffectiveThumbnailExtensions(), (std::vector<std::wstring>{L"qoi", L"tga"}));
  LogCapture log;
  integration::SweepEmptyThumbnailKeys();
  integration::RunClassicVerbPass("options");
  // The scan count equals the length of the seeded list, so neither the default nor the legacy
  // extensions were visited.
  EXPECT_TRUE(log.Has("thumb-emptykey scan=2 removed=0 ")) << log.Text();
  EXPECT_TRUE(log.Has("classic-verb visibility: skipped (test seed) via=options")) << log.Text();
}

}  // namespace
