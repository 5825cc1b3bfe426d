// Bringing up the UI toolkit.
#include <QApplication>
#include <QGuiApplication>
#include <cstdlib>

#include "platform/window/window_core.h"

namespace plat {

void InitializeUi(int& argc, char** argv) {
  if (!QCoreApplication::instance()) {
    // Our windows work in physical pixels: Qt must not scale them.
    if (!std::getenv("QT_ENABLE_HIGHDPI_SCALING")) setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    auto* app = new QApplication(argc, argv);  // lives until the process ends
    app->setQuitOnLastWindowClosed(false);
  }
  InstallSessionEndHandling();
}

}  // namespace plat
