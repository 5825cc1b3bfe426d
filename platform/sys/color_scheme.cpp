/*
 * Asks the settings portal over the session bus for one value and turns a failure into -1; the
 * call blocks its thread until the reply or the timeout.
 */
#include "platform/sys/color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace plat {

int PortalColorScheme(int timeoutMs) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return -1;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
      QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
  call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
  const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
  // A timeout or an absent portal comes back as an error message, so the type is tested before the
  // arguments are read.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return -1;
  // Read answers a variant that holds the setting's variant.
  QVariant value = reply.arguments().first();
  while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
    value = value.value<QDBusVariant>().variant();
  bool ok = false;
  const uint scheme = value.toUInt(&ok);
  // A number above 2 has no meaning to the callers and counts as no answer.
  return ok && scheme <= 2 ? static_cast<int>(scheme) : -1;
}

}  // namespace plat
