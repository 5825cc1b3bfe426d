// The floor of the hover measurement: a bare Qt widget that fills a rectangle while the pointer
// is over it. It writes the rectangle's screen position to the file given, once shown.
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

class HoverWidget : public QWidget {
 public:
  explicit HoverWidget(QString out) : out_(std::move(out)) {
    setMouseTracking(true);
    resize(400, 200);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xFB, 0xFB, 0xFB));
    p.fillRect(box_, hover_ ? QColor(0xE9, 0xE9, 0xEB) : QColor(0xFB, 0xFB, 0xFB));
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const bool on = box_.contains(e->position().toPoint());
    if (on != hover_) {
      hover_ = on;
      update(box_);
    }
  }
  void showEvent(QShowEvent*) override {
    QTimer::singleShot(300, this, [this] {
      const QPoint g = mapToGlobal(box_.topLeft());
      QFile f(out_);
      if (f.open(QIODevice::WriteOnly))
        f.write(QStringLiteral("%1 %2 %3 %4\n").arg(g.x()).arg(g.y()).arg(box_.width()).arg(box_.height()).toUtf8());
    });
  }

 private:
  QString out_;
  QRect box_{40, 40, 48, 56};
  bool hover_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  HoverWidget w(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/dev/null"));
  w.show();
  return app.exec();
}
