#include "platform/sys/session_bus.h"

#include <sys/stat.h>

#include <QDBusConnection>
#include <QString>
#include <cstdlib>
#include <string>

namespace plat {

bool SessionBusReachable(const char* busAddress, const char* runtimeDir) {
  if (busAddress && *busAddress) return true;
  if (!runtimeDir || !*runtimeDir) return false;
  struct stat st {};
  const std::string socket = std::string(runtimeDir) + "/bus";
  return stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool SessionBusReachable() {
  return SessionBusReachable(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR"));
}

bool KeepSessionBusToSession() {
  if (SessionBusReachable()) return true;
  // The toolkit opens its default session connection by this name and takes an existing one
  // of that name as it is; an address of no known transport fails at once, without a start.
  QDBusConnection::connectToBus(QStringLiteral("none:"), QStringLiteral("qt_default_session_bus"));
  return false;
}

}  // namespace plat
