// The display kept awake through org.freedesktop.ScreenSaver: a private session bus with a
// screen-saver service of the test's own answers Inhibit with a cookie and records the calls.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/power_block.h"
#include "tests/support/qt_app.h"
#include "tests/support/tool_run.h"

namespace {

// The service: Inhibit answers 4242, UnInhibit records its cookie.
class FakeScreenSaver : public QDBusVirtualObject {
 public:
  std::vector<std::string> calls;
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const std::string member = message.member().toStdString();
    if (member == "Inhibit") {
      calls.push_back("Inhibit " + message.arguments().value(0).toString().toStdString());
      connection.send(message.createReply(QVariant::fromValue(4242u)));
      return true;
    }
    if (member == "UnInhibit") {
      calls.push_back("UnInhibit " + std::to_string(message.arguments().value(0).toUInt()));
      connection.send(message.createReply());
      return true;
    }
    return false;
  }
};

// dbus-daemon on a socket of its own, for this process only.
struct PrivateBus {
  pid_t pid = -1;
  std::string address;
  bool Start() {
    int out[2];
    if (pipe(out) != 0) return false;
    pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr);
      _exit(127);
    }
    close(out[1]);
    char buf[512];
    const ssize_t n = read(out[0], buf, sizeof buf - 1);
    close(out[0]);
    if (n <= 0) return false;
    address.assign(buf, static_cast<size_t>(n));
    while (!address.empty() && (address.back() == '\n' || address.back() == '\r')) address.pop_back();
    return !address.empty();
  }
  ~PrivateBus() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

template <typename F>
bool PumpUntil(F done) {
  for (int i = 0; i < 300 && !done(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

}  // namespace

TEST(PowerBlock, InhibitsOnceAndReleasesWithTheServicesCookie) {
  ASSERT_TRUE(testtool::RequireTool("dbus-daemon"));
  testenv::EnsureQtApp();
  PrivateBus bus;
  ASSERT_TRUE(bus.Start());
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);
  QDBusConnection service = QDBusConnection::connectToBus(QString::fromStdString(bus.address), "fake-screensaver");
  ASSERT_TRUE(service.isConnected());
  ASSERT_TRUE(service.registerService("org.freedesktop.ScreenSaver"));
  FakeScreenSaver saver;
  ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/ScreenSaver", &saver));

  using plat::ES_CONTINUOUS;
  using plat::ES_DISPLAY_REQUIRED;
  using plat::ES_SYSTEM_REQUIRED;
  // On: asked once, the answer arrives on the event loop.
  EXPECT_EQ(plat::SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED), ES_CONTINUOUS);
  EXPECT_FALSE(plat::PowerBlockHeld());
  ASSERT_TRUE(PumpUntil([] { return plat::PowerBlockHeld(); }));
  EXPECT_EQ(plat::PowerBlockCookie(), 4242u);
  // Asked again while held: no second Inhibit.
  plat::SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
  // Off: released with the cookie.
  EXPECT_EQ(plat::SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
  ASSERT_TRUE(PumpUntil([&] { return saver.calls.size() >= 2; }));
  EXPECT_EQ(saver.calls, (std::vector<std::string>{"Inhibit Pellavo", "UnInhibit 4242"}));
  EXPECT_FALSE(plat::PowerBlockHeld());

  // Off before the answer came: the late cookie is released at once.
  saver.calls.clear();
  plat::SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
  plat::SetThreadExecutionState(ES_CONTINUOUS);
  ASSERT_TRUE(PumpUntil([&] { return saver.calls.size() >= 2; }));
  EXPECT_EQ(saver.calls, (std::vector<std::string>{"Inhibit Pellavo", "UnInhibit 4242"}));
  EXPECT_FALSE(plat::PowerBlockHeld());
  service.unregisterObject("/org/freedesktop/ScreenSaver");
  QDBusConnection::disconnectFromBus("fake-screensaver");
}
