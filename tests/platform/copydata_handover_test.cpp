// The cross-process hand-over: a second process of this same test executable owns a
// window of a published class; this process finds it by class name and talks to it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc/copydata.h"
#include "platform/win/last_error.h"
#include "platform/window/window.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"

extern char** environ;

namespace {

constexpr const wchar_t* kClass = L"PellavoIpcTest";

// ---- the peer process (runs only when started by the tests below)

LRESULT PeerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    const char* mode = std::getenv("PELLAVO_WINTEST_PEER");
    if (mode && std::strcmp(mode, "hang") == 0) {
      for (;;) pause();  // a receiver that never answers; the test kills it
    }
    switch (cds->dwData) {
      case 5: {  // who sent it
        DWORD pid = 0;
        GetWindowThreadProcessId(reinterpret_cast<HWND>(wParam), &pid);
        return static_cast<LRESULT>(pid);
      }
      case 77: {  // the bytes arrived intact
        std::uint64_t sum = 0;
        const auto* p = static_cast<const unsigned char*>(cds->lpData);
        for (DWORD i = 0; i < cds->cbData; ++i) sum = sum * 31 + p[i];
        return static_cast<LRESULT>(sum);
      }
      case 99:
        DestroyWindow(hwnd);
        return 1;
      default:
        return static_cast<LRESULT>(cds->dwData * 1000000 + cds->cbData);
    }
  }
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST(CopyDataPeer, Serve) {
  const char* mode = std::getenv("PELLAVO_WINTEST_PEER");
  const char* runtime = std::getenv("PELLAVO_WINTEST_RUNTIME");
  if (!mode || !runtime) GTEST_SKIP() << "runs as the peer process of the hand-over tests";
  setenv("XDG_RUNTIME_DIR", runtime, 1);
  testenv::EnsureQtApp();
  plat::ipc::PublishWindowClass(kClass);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &PeerProc;
  wc.lpszClassName = kClass;
  ASSERT_TRUE(RegisterClassExW(&wc));
  HWND h = CreateWindowExW(0, kClass, L"peer", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  ShowWindow(h, SW_SHOWMINIMIZED);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// A second start of the peer's program: finds the peer's window and hands it a record.
TEST(CopyDataPeer, Probe) {
  const char* runtime = std::getenv("PELLAVO_WINTEST_PROBE");
  if (!runtime) GTEST_SKIP() << "runs as the second start of the hand-over tests";
  setenv("XDG_RUNTIME_DIR", runtime, 1);
  HWND target = nullptr;
  for (int i = 0; i < 200 && !target; ++i) {
    target = FindWindowW(kClass, nullptr);
    if (!target) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_TRUE(target);
  std::u16string path = u"/tmp/x.jpg";
  path.push_back(u'\0');
  COPYDATASTRUCT cds{1, static_cast<DWORD>(path.size() * 2), path.data()};
  DWORD_PTR reply = 0;
  ASSERT_TRUE(SendMessageTimeoutW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds),
                                  SMTO_ABORTIFHUNG | SMTO_BLOCK, 3000, &reply));
  EXPECT_EQ(reply, 1000000u + cds.cbData);
}

// ---- the tests

struct Child {
  pid_t pid = -1;
  std::string log;
};

Child Spawn(const std::string& exe, std::vector<std::string> args, const std::vector<std::string>& extraEnv) {
  Child c;
  c.log = testenv::MakeTempDir("peer") + "/stderr.txt";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (auto& e : extraEnv) env.push_back(e);
  std::vector<char*> envp, argv;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  args.insert(args.begin(), exe);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, c.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  if (posix_spawn(&c.pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return c;
}

std::string SelfExe() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

Child SpawnPeer(const char* mode) {
  return Spawn(SelfExe(), {"--gtest_filter=CopyDataPeer.Serve"},
               {std::string("PELLAVO_WINTEST_PEER=") + mode,
                std::string("PELLAVO_WINTEST_RUNTIME=") + std::getenv("XDG_RUNTIME_DIR")});
}

// The peer needs a moment to start; look for it the way a second instance does.
HWND FindPeer() {
  for (int i = 0; i < 200; ++i) {
    if (HWND h = FindWindowW(kClass, nullptr)) return h;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return nullptr;
}

int WaitExit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

LRESULT SendRecord(HWND target, ULONG_PTR dwData, std::vector<unsigned char> bytes, UINT timeout, bool& ok,
                   HWND sender = nullptr) {
  COPYDATASTRUCT cds{dwData, static_cast<DWORD>(bytes.size()), bytes.empty() ? nullptr : bytes.data()};
  DWORD_PTR reply = 0;
  ok = SendMessageTimeoutW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&cds),
                           SMTO_ABORTIFHUNG | SMTO_BLOCK,
                           timeout, &reply) != 0;
  return static_cast<LRESULT>(reply);
}

class CopyDataHandOver : public ::testing::Test {
 protected:
  void SetUp() override { plat::ipc::PublishWindowClass(kClass); }
};

}  // namespace

TEST_F(CopyDataHandOver, SameExecutableRoundTripAndRemoteWindowRequests) {
  Child peer = SpawnPeer("serve");
  ASSERT_GT(peer.pid, 0);
  HWND target = FindPeer();
  ASSERT_TRUE(target) << ReadFile(peer.log);
  EXPECT_TRUE(plat::IsRemoteWindow(target));
  EXPECT_EQ(FindWindowW(kClass, nullptr), target);  // one stand-in per remote window
  DWORD pid = 0;
  GetWindowThreadProcessId(target, &pid);
  EXPECT_EQ(pid, static_cast<DWORD>(peer.pid));

  bool ok = false;
  EXPECT_EQ(SendRecord(target, 3, std::vector<unsigned char>(10, 'x'), 3000, ok), 3000010);
  EXPECT_TRUE(ok);
  // The hand-over record: UTF-16 path with its NUL, dwData 1.
  std::u16string path = u"/tmp/사진.jpg";
  path.push_back(u'\0');
  std::vector<unsigned char> units(reinterpret_cast<unsigned char*>(path.data()),
                                   reinterpret_cast<unsigned char*>(path.data()) + path.size() * 2);
  EXPECT_EQ(SendRecord(target, 1, units, 3000, ok), 1000000 + static_cast<LRESULT>(units.size()));
  EXPECT_TRUE(ok);
  // The bytes themselves, at the largest size the receiver takes.
  std::vector<unsigned char> big(plat::ipc::kMaxCopyDataBytes);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 7 + 3);
  std::uint64_t expect = 0;
  for (unsigned char b : big) expect = expect * 31 + b;
  EXPECT_EQ(SendRecord(target, 77, big, 3000, ok), static_cast<LRESULT>(expect));
  EXPECT_TRUE(ok);
  // One byte more is refused by the receiver.
  big.push_back(0);
  SetLastError(0);
  SendRecord(target, 77, big, 3000, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  // The receiver learns which process sent the record from wParam, as the viewer's
  // second instance sends it from a message-only window.
  HWND sender = CreateWindowExW(0, L"STATIC", L"PellavoIpcSender", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                nullptr);
  ASSERT_TRUE(sender);
  EXPECT_EQ(SendRecord(target, 5, {1}, 3000, ok, sender), static_cast<LRESULT>(getpid()));
  DestroyWindow(sender);

  // Window requests are carried out by the receiving process on its own window.
  EXPECT_TRUE(IsIconic(target));
  ShowWindow(target, SW_RESTORE);
  EXPECT_FALSE(IsIconic(target));
  EXPECT_TRUE(SetForegroundWindow(target));
  // Nothing else crosses: a plain message or a post to the stand-in fails.
  EXPECT_EQ(SendMessageW(target, WM_APP + 1, 0, 0), 0);
  EXPECT_FALSE(PostMessageW(target, WM_APP + 1, 0, 0));
  EXPECT_FALSE(DestroyWindow(target));

  SendRecord(target, 99, {}, 3000, ok);
  EXPECT_EQ(WaitExit(peer.pid), 0) << ReadFile(peer.log);
  // The receiver removed its socket as its window went away.
  EXPECT_EQ(FindWindowW(kClass, nullptr), nullptr);
  struct stat st {};
  EXPECT_NE(stat(plat::ipc::SocketPathForClass(kClass).c_str(), &st), 0);
}

TEST_F(CopyDataHandOver, AnotherExecutableIsRefusedAndLogged) {
  Child peer = SpawnPeer("serve");
  ASSERT_GT(peer.pid, 0);
  HWND target = FindPeer();
  ASSERT_TRUE(target);
  const std::string probe = testenv::BinDir() + "/copydata_probe";
  ASSERT_EQ(access(probe.c_str(), X_OK), 0) << probe;
  Child stranger = Spawn(probe, {std::getenv("XDG_RUNTIME_DIR")}, {});
  EXPECT_EQ(WaitExit(stranger.pid), 2);  // not even found: the receiver answers strangers nothing
  bool ok = false;
  SendRecord(target, 99, {}, 3000, ok);
  EXPECT_EQ(WaitExit(peer.pid), 0);
  const std::string log = ReadFile(peer.log);
  EXPECT_NE(log.find("refused peer pid=" + std::to_string(stranger.pid)), std::string::npos) << log;
  EXPECT_NE(log.find("copydata_probe"), std::string::npos) << log;
}

TEST_F(CopyDataHandOver, HungReceiverTimesOut) {
  Child peer = SpawnPeer("hang");
  ASSERT_GT(peer.pid, 0);
  HWND target = FindPeer();
  ASSERT_TRUE(target);
  bool ok = true;
  SendRecord(target, 1, {1, 0}, 300, ok);  // the receiver takes it and never answers
  EXPECT_FALSE(ok);
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  kill(peer.pid, SIGKILL);
  WaitExit(peer.pid);
}

TEST_F(CopyDataHandOver, StaleSocketOfADeadProcessIsReplaced) {
  testenv::EnsureQtApp();
  const std::wstring cls = L"PellavoStaleTest";
  plat::ipc::PublishWindowClass(cls);
  const std::string path = plat::ipc::SocketPathForClass(cls);
  ASSERT_FALSE(path.empty());
  // A socket file whose listener is gone, as a crashed instance leaves it.
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
  auto connects = [&] {
    int c = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool ok = connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(c);
    return ok;
  };
  ASSERT_FALSE(connects());
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &DefWindowProcW;
  wc.lpszClassName = cls.c_str();
  if (!RegisterClassExW(&wc)) {
    ASSERT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  }
  HWND h = CreateWindowExW(0, cls.c_str(), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  EXPECT_TRUE(connects());
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // This process never answers its own look-up through the socket: it has the window.
  EXPECT_EQ(FindWindowW(cls.c_str(), nullptr), h);
  EXPECT_EQ(plat::ipc::FindRemoteWindow(cls.c_str(), nullptr), nullptr);
  DestroyWindow(h);
  EXPECT_NE(stat(path.c_str(), &st), 0);
}

TEST_F(CopyDataHandOver, ReplacedProgramFileStillTakesTheNewStartsRecord) {
  // The running instance's program file is replaced, as an upgrade does; a start of the new
  // file at the same path hands over to it.
  const std::string dir = testenv::MakeTempDir("upgrade");
  const std::string program = dir + "/viewer";
  auto install = [&](const std::string& to) {
    std::ifstream in(SelfExe(), std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    out.close();
    return out.good() && chmod(to.c_str(), 0755) == 0;
  };
  ASSERT_TRUE(install(program));
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
  // The socket a killed peer of an earlier test left is no sign that this peer started: the
  // file must not be replaced before the peer has read where it was started from.
  const std::string socketPath = plat::ipc::SocketPathForClass(kClass);
  ::unlink(socketPath.c_str());
  Child peer = Spawn(program, {"--gtest_filter=CopyDataPeer.Serve"},
                     {"PELLAVO_WINTEST_PEER=serve", "PELLAVO_WINTEST_RUNTIME=" + runtime});
  ASSERT_GT(peer.pid, 0);
  // Waits for the socket without connecting: this test program is a stranger to the peer.
  struct stat st {};
  for (int i = 0; i < 400 && stat(socketPath.c_str(), &st) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_EQ(stat(socketPath.c_str(), &st), 0) << ReadFile(peer.log);
  ASSERT_TRUE(install(program + ".new"));
  ASSERT_EQ(rename((program + ".new").c_str(), program.c_str()), 0);

  Child second = Spawn(program, {"--gtest_filter=CopyDataPeer.Probe"}, {"PELLAVO_WINTEST_PROBE=" + runtime});
  EXPECT_EQ(WaitExit(second.pid), 0) << ReadFile(second.log) << ReadFile(peer.log);
  kill(peer.pid, SIGTERM);
  WaitExit(peer.pid);
  const std::string log = ReadFile(peer.log);
  EXPECT_EQ(log.find("refused peer"), std::string::npos) << log;
}
