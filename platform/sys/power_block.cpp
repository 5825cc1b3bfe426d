#include "platform/sys/power_block.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QString>

#include "platform/log/layer_log.h"

namespace plat {

namespace {

constexpr int kCallTimeoutMs = 1000;
const char* const kService = "org.freedesktop.ScreenSaver";
const char* const kPaths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};

struct PowerState {
  EXECUTION_STATE continuous = ES_CONTINUOUS;  // what the last continuous call asked for
  bool wanted = false;                         // an inhibition is asked for now
  bool pending = false;                        // an Inhibit call waits for its answer
  bool held = false;                           // the service holds our cookie
  bool unavailable = false;                    // no bus or no service: never asked again
  std::uint32_t cookie = 0;
  int pathIndex = 0;
};

PowerState& State() {
  static PowerState s;
  return s;
}

// Its own connection, so that the bus address is read when the first request comes.
QDBusConnection Bus() {
  static const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                                   QStringLiteral("pellavo-power-block"));
  return bus;
}

QDBusMessage Call(const char* member) {
  return QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPaths[State().pathIndex]),
                                        QString::fromLatin1(kService), QString::fromLatin1(member));
}

void Release() {
  PowerState& s = State();
  if (!s.held) return;
  QDBusMessage call = Call("UnInhibit");
  call << static_cast<uint>(s.cookie);
  Bus().asyncCall(call, kCallTimeoutMs);
  detail::LayerLog("power", "power-block release cookie=%u", s.cookie);
  s.held = false;
  s.cookie = 0;
}

void GiveUp(const QString& why) {
  PowerState& s = State();
  s.unavailable = true;
  s.wanted = false;
  detail::LayerLog("power", "power-block via=none (%s)", why.toUtf8().constData());
}

void Request() {
  PowerState& s = State();
  if (s.pending || s.held || s.unavailable) return;
  QDBusConnection bus = Bus();
  if (!bus.isConnected()) {
    GiveUp(QStringLiteral("no session bus"));
    return;
  }
  QDBusMessage call = Call("Inhibit");
  call << QStringLiteral("Pellavo") << QStringLiteral("slideshow");
  s.pending = true;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    PowerState& st = State();
    st.pending = false;
    const QDBusPendingReply<uint> reply = *w;
    if (reply.isError()) {
      // The older path is tried once before the service counts as missing.
      if (st.pathIndex + 1 < static_cast<int>(sizeof kPaths / sizeof kPaths[0]) && st.wanted) {
        ++st.pathIndex;
        Request();
        return;
      }
      GiveUp(reply.error().name());
      return;
    }
    st.cookie = reply.value();
    st.held = true;
    detail::LayerLog("power", "power-block via=screensaver path=%s cookie=%u", kPaths[st.pathIndex], st.cookie);
    // The request went off while the answer was on its way.
    if (!st.wanted) Release();
  });
}

}  // namespace

EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags) {
  PowerState& s = State();
  const EXECUTION_STATE previous = s.continuous;
  if (!(flags & ES_CONTINUOUS)) return previous;
  s.continuous = flags;
  const bool want = (flags & (ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED)) != 0;
  s.wanted = want && !s.unavailable;
  if (s.wanted) Request();
  else Release();
  return previous;
}

bool PowerBlockHeld() { return State().held; }
std::uint32_t PowerBlockCookie() { return State().cookie; }

}  // namespace plat
