// The real program: start-up order in its log, orderly shutdown on a termination request,
// and the single-instance hand-over between two processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/regsettings.h"
#include "tests/app/viewer_process.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

using namespace std::chrono_literals;

namespace {

// Position of `text` in the log, npos when absent.
size_t At(const std::string& log, const std::string& text) { return log.find(text); }

// A picture path that does not exist, in an empty folder of the test's own: the viewer lists
// the folder of a path it opens, and a shared folder such as /tmp may hold anything.
std::string MissingPicture(const char* name) { return testenv::MakeTempDir("paths") + "/" + name; }

// The hand-over's log line for a path of ASCII characters (its length in UTF-16 units).
std::string ForwardedLen(const std::string& path) {
  return "[shell] copydata recv forwarded-open len=" + std::to_string(path.size());
}

TEST(Startup, LogsItsStepsInOrderAndShutsDownOnTerminate) {
  testapp::ViewerProcess viewer = testapp::StartViewer({}, testenv::MakeTempDir("data"));
  ASSERT_TRUE(viewer.WaitForLog("window shown (after first present)", 20s)) << viewer.PerfLog();
  viewer.Terminate(SIGTERM);
  EXPECT_EQ(viewer.Wait(20s), 0);  // WM_QUIT's wParam from the orderly close
  const std::string log = viewer.PerfLog();
  EXPECT_EQ(log.rfind("t=0.000 [startup] session component=Pellavo\n", 0), 0u) << log;
  const size_t com = At(log, "[startup] com=sta-lite hr=0x00000000");
  const size_t present = At(log, "[startup] wWinMain->first-present ");
  const size_t shown = At(log, "[startup] window shown (after first present) ");
  const size_t engine = At(log, "[nav] engine start");
  const size_t final = At(log, "[nav] final index=-1 count=0 navCount=0 traceRecords=0");
  for (size_t p : {com, present, shown, engine, final}) ASSERT_NE(p, std::string::npos) << log;
  EXPECT_LT(com, present);
  EXPECT_LT(present, shown);
  EXPECT_LT(shown, engine);
  EXPECT_LT(engine, final);
}

TEST(Startup, MultithreadedApartmentFromTheEnvironment) {
  setenv("XQ_COM_APARTMENT", "MTA", 1);
  testapp::ViewerProcess viewer = testapp::StartViewer({}, testenv::MakeTempDir("data"));
  unsetenv("XQ_COM_APARTMENT");
  ASSERT_TRUE(viewer.WaitForLog("com=mta hr=0x00000000", 20s)) << viewer.PerfLog();
  viewer.Terminate(SIGTERM);
  EXPECT_EQ(viewer.Wait(20s), 0);
}

// A 2400 x 1600 baseline JPEG of a gradient in a folder of its own.
std::string GradientJpeg() {
  const std::string dir = testenv::MakeTempDir("startup-jpeg");
  {
    std::ofstream ppm(dir + "/p.ppm", std::ios::binary);
    ppm << "P6\n2400 1600\n255\n";
    for (int y = 0; y < 1600; ++y)
      for (int x = 0; x < 2400; ++x) ppm << static_cast<char>(x / 10) << static_cast<char>(y / 7) << '\x40';
  }
  EXPECT_EQ(testtool::Shell("cjpeg -quality 90 -outfile '" + dir + "/p.jpg' '" + dir + "/p.ppm'"), 0);
  std::remove((dir + "/p.ppm").c_str());
  return dir + "/p.jpg";
}

// The picture named alone decodes beside the toolkit's start, aimed at the client the window
// will likely have (the remembered size, else the default side), and that decode is the one
// shown, at the target of the window's real client: 2400 x 1600 covers 512 x 256 as 600 x 400.
TEST(Startup, ThePictureNamedAloneIsShownFromTheStartupDecodeWhateverThePlacement) {
  const std::string picture = GradientJpeg();
  for (const bool remembered : {false, true}) {
    ASSERT_TRUE(regsettings::WriteDword(L"RememberWindowPos", remembered ? 1 : 0));
    if (remembered) {
      for (const auto& [name, value] :
           {std::pair{L"WindowX", 10}, {L"WindowY", 10}, {L"WindowW", 400}, {L"WindowH", 300}, {L"WindowMaximized", 0}})
        ASSERT_TRUE(regsettings::WriteDword(name, static_cast<DWORD>(value)));
    }
    testapp::ViewerProcess viewer = testapp::StartViewer({picture}, testenv::MakeTempDir("data"));
    EXPECT_TRUE(viewer.WaitForLog("[ui] shown idx=0", 20s)) << viewer.PerfLog();
    viewer.Terminate(SIGTERM);
    EXPECT_EQ(viewer.Wait(20s), 0);
    const std::string log = viewer.PerfLog();
    EXPECT_NE(log.find(remembered ? "target-size client=400x300 bucket=512x256" : "target-size client=800x"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(remembered ? "start-up decode taken seq=1 600x400" : "start-up decode taken seq=1"),
              std::string::npos)
        << log;
  }
  ASSERT_TRUE(regsettings::WriteDword(L"RememberWindowPos", 0));
}

class SingleInstance : public ::testing::Test {
 protected:
  void SetSingleInstance(DWORD value) { ASSERT_TRUE(regsettings::WriteDword(L"SingleInstance", value)); }
};

TEST_F(SingleInstance, SecondStartHandsItsFirstPathOverAndExits) {
  SetSingleInstance(1);
  testapp::ViewerProcess first = testapp::StartViewer({}, testenv::MakeTempDir("first"));
  ASSERT_TRUE(first.WaitForLog("window shown (after first present)", 20s)) << first.PerfLog();

  const std::string a = MissingPicture("a.jpg"), b = MissingPicture("b.jpg");
  testapp::ViewerProcess second = testapp::StartViewer({a, b}, testenv::MakeTempDir("second"));
  EXPECT_EQ(second.Wait(20s), 0);
  EXPECT_TRUE(first.WaitForLog(ForwardedLen(a), 10s)) << first.PerfLog();
  EXPECT_TRUE(first.WaitForLog("[shell] forwarded-open " + a, 10s)) << first.PerfLog();
  EXPECT_EQ(first.PerfLog().find(b), std::string::npos);  // only the first path travels

  // /NEWINSTANCE, in any case, starts a process of its own.
  testapp::ViewerProcess third = testapp::StartViewer({"/NewInstance"}, testenv::MakeTempDir("third"));
  EXPECT_TRUE(third.WaitForLog("window shown (after first present)", 20s)) << third.PerfLog();
  third.Terminate(SIGTERM);
  EXPECT_EQ(third.Wait(20s), 0);

  first.Terminate(SIGTERM);
  EXPECT_EQ(first.Wait(20s), 0);
  SetSingleInstance(0);
}

TEST_F(SingleInstance, ReplacedProgramFileStillTakesTheNewStartsPath) {
  // The running instance's program file is replaced, as an upgrade does; a start of the new
  // file at the same path hands its path over instead of being taken for a stranger.
  const std::string program = testenv::MakeTempDir("install") + "/Pellavo";
  auto install = [](const std::string& to) {
    std::error_code ec;
    std::filesystem::copy_file(testenv::BinDir() + "/Pellavo", to, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec && chmod(to.c_str(), 0755) == 0;
  };
  ASSERT_TRUE(install(program));
  SetSingleInstance(1);
  testapp::ViewerProcess first = testapp::StartViewer({}, testenv::MakeTempDir("first"), program);
  ASSERT_TRUE(first.WaitForLog("window shown (after first present)", 20s)) << first.PerfLog();
  ASSERT_TRUE(install(program + ".new"));
  ASSERT_EQ(rename((program + ".new").c_str(), program.c_str()), 0);

  const std::string a = MissingPicture("a.jpg");
  testapp::ViewerProcess second = testapp::StartViewer({a}, testenv::MakeTempDir("second"), program);
  EXPECT_EQ(second.Wait(20s), 0);
  EXPECT_TRUE(first.WaitForLog(ForwardedLen(a), 10s)) << first.PerfLog();
  EXPECT_TRUE(first.WaitForLog("[shell] forwarded-open " + a, 10s)) << first.PerfLog();
  first.Terminate(SIGTERM);
  EXPECT_EQ(first.Wait(20s), 0);
  SetSingleInstance(0);
}

TEST_F(SingleInstance, WithoutRunningInstanceThePathStaysWithTheNewProcess) {
  SetSingleInstance(1);
  testapp::ViewerProcess only = testapp::StartViewer({MissingPicture("nowhere.jpg")}, testenv::MakeTempDir("only"));
  EXPECT_TRUE(only.WaitForLog("window shown (after first present)", 20s)) << only.PerfLog();
  only.Terminate(SIGTERM);
  EXPECT_EQ(only.Wait(20s), 0);
  SetSingleInstance(0);
}

TEST_F(SingleInstance, SwitchedOffEveryStartRunsItsOwnWindow) {
  SetSingleInstance(0);
  testapp::ViewerProcess first = testapp::StartViewer({}, testenv::MakeTempDir("a"));
  ASSERT_TRUE(first.WaitForLog("window shown (after first present)", 20s));
  testapp::ViewerProcess second = testapp::StartViewer({MissingPicture("a.jpg")}, testenv::MakeTempDir("b"));
  EXPECT_TRUE(second.WaitForLog("window shown (after first present)", 20s)) << second.PerfLog();
  EXPECT_EQ(first.PerfLog().find("forwarded-open"), std::string::npos);
  second.Terminate(SIGTERM);
  first.Terminate(SIGTERM);
  EXPECT_EQ(second.Wait(20s), 0);
  EXPECT_EQ(first.Wait(20s), 0);
}

}  // namespace
