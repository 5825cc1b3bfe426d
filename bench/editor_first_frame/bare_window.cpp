// A bare Qt window showing one picture at 720 × 480: the floor a Qt program pays to start.
#include <QApplication>
#include <QLabel>
#include <QPixmap>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel label;
  if (argc > 1) label.setPixmap(QPixmap(QString::fromLocal8Bit(argv[1])));
  label.setAlignment(Qt::AlignCenter);
  label.setAutoFillBackground(true);
  label.resize(720, 480);
  label.setWindowTitle(QStringLiteral("bare"));
  label.show();
  return app.exec();
}
