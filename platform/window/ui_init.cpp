// Bringing up the UI toolkit.
#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QGuiApplication>
#include <clocale>
#include <cstdlib>
#include <thread>

#include "platform/sys/session_bus.h"
#include "platform/window/scroll_bar_style.h"
#include "platform/window/window_core.h"

namespace plat {

void InitializeUi(int& argc, char** argv) {
  if (!QCoreApplication::instance()) {
    // Our windows work in physical pixels: Qt must not scale them.
    if (!std::getenv("QT_ENABLE_HIGHDPI_SCALING")) setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    // The toolkit reads the font configuration and the font caches at its first text, on
    // this thread and after its own start-up: they are read meanwhile on a thread of their
    // own, so the toolkit's call finds them loaded. Joined before any text is laid out.
    // A thread that cannot be had leaves the reading to the toolkit, as before.
    std::thread fonts;
    try {
      fonts = std::thread([] { FcInit(); });
    } catch (...) {
    }
    auto* app = new QApplication(argc, argv);  // lives until the process ends
    app->setQuitOnLastWindowClosed(false);
    app->setStyle(new detail::ScrollBarStyle(QApplication::style()->name()));
    // Before the first window's show, whose accessibility bridge asks for the session bus.
    KeepSessionBusToSession();
    if (fonts.joinable()) fonts.join();
    // The toolkit takes every locale category from the environment. Numbers keep the C
    // library's point: the texts that print them ("%.1f MB") and the readers that parse stored
    // and embedded values (a gain map's "2.5") would follow a comma locale otherwise. Case
    // mappings and character classes are the same in every language, over UTF-8: a Turkish
    // locale's dotless i would turn the extension "GIF" into "gıf".
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  InstallSessionEndHandling();
}

}  // namespace plat
