/*
 * Starts programs and passes paths and URLs to the desktop's default handlers or its file manager.
 * While the record hook is on, each launch function only stores what was asked and returns the
 * answer the failure hook dictates, so nothing is started. The stored list is shared between
 * threads under one mutex.
 */
#include "platform/sys/shell_launch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/sys/hooks.h"
#include "platform/text/text.h"

namespace plat {
namespace {

std::mutex g_recordMutex;
std::vector<LaunchRecord> g_records;

QString Q(const std::wstring& s) { return QString::fromStdWString(s); }

bool Recording() {
  const char* record = plat::HookText(plat::Hook::TestShellRecord);
  return record && std::strcmp(record, "1") == 0;
}

// Records the request; the answer is false when the failure list names its kind.
bool Record(LaunchRecord r) {
  bool ok = true;
  if (const char* fail = plat::HookText(plat::Hook::TestShellFail)) {
    const std::string list = std::string(",") + fail + ",";
    // Commas around both sides make only whole kinds match: the list "url,start" becomes
    // ",url,start,", which contains ",url," but would not match a kind "art".
    ok = list.find("," + r.kind + ",") == std::string::npos;
  }
  std::lock_guard<std::mutex> lock(g_recordMutex);
  g_records.push_back(std::move(r));
  return ok;
}

}  // namespace

// True means the program was started; its exit code is not awaited.
bool StartDetachedProgram(const std::wstring& program, const std::vector<std::wstring>& arguments) {
  if (Recording()) return Record({"start", program, arguments, {}});
  QStringList args;
  for (const auto& a : arguments) args.push_back(Q(a));
  return QProcess::startDetached(Q(program), args);
}

// The desktop's opener itself, for a toolkit platform that opens nothing (the offscreen one):
// started or not.
static bool StartXdgOpen(const QString& target) {
  return QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{target});
}

bool OpenWithDefaultHandler(const std::wstring& path, const char* verb) {
  if (Recording()) return Record({"default", path, {}, verb ? verb : ""});
  return QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path))) || StartXdgOpen(Q(path));
}

bool OpenUrlWithDefaultHandler(const std::wstring& url) {
  // Recording comes before the validity check, so a malformed URL is recorded too.
  if (Recording()) return Record({"url", url, {}, "open"});
  const QUrl u(Q(url), QUrl::StrictMode);
  if (!u.isValid()) return false;
  return QDesktopServices::openUrl(u) || StartXdgOpen(u.toString());
}

// Needs a file manager that answers on the session bus; there is no fallback to opening the
// folder.
bool ShowItemInFileManager(const std::wstring& path) {
  if (Recording()) return Record({"showitem", path, {}, {}});
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(Q(path)).toString()} << QString();
  // Blocks the caller for up to five seconds; an error or a time-out comes back as another message
  // type and gives false.
  const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
  return reply.type() == QDBusMessage::ReplyMessage;
}

// Returns a copy made under the lock, so later launches do not change it.
std::vector<LaunchRecord> RecordedLaunches() {
  std::lock_guard<std::mutex> lock(g_recordMutex);
  return g_records;
}

void ClearRecordedLaunches() {
  std::lock_guard<std::mutex> lock(g_recordMutex);
  g_records.clear();
}

}  // namespace plat
