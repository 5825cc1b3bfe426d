#pragma once
// The desktop's colour preference as the freedesktop settings portal reports it.

namespace plat {

// org.freedesktop.appearance color-scheme: 0 no preference, 1 dark, 2 light; -1 when the
// session bus, the portal or the setting does not answer within `timeoutMs`.
int PortalColorScheme(int timeoutMs);

}  // namespace plat
