// The floor of the canvas latency: a bare Qt window with the picture (scaled once to fit, or at
// 100 % from its top-left corner) and a pen of the editor's colour whose whole polyline is
// redrawn on every pointer move while the left button is held.
//
// usage: canvas_latency_floor IMAGE fit|100 PEN_PX
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace {

class FloorWindow : public QWidget {
 public:
  FloorWindow(QImage image, bool fit, double pen) : source_(std::move(image)), fit_(fit), pen_(pen) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(1000, 700);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    shown_ = fit_ ? source_.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation) : source_;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x20, 0x20, 0x20));
    const QPoint origin((width() - shown_.width()) / 2, (height() - shown_.height()) / 2);
    p.drawImage(fit_ ? origin : QPoint(0, 0), shown_, fit_ ? shown_.rect() : QRect(QPoint(0, 0), size()));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xEB, 0x33, 0x24), pen_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (line_.size() > 1) p.drawPolyline(line_);
  }
  void mousePressEvent(QMouseEvent* e) override {
    line_.clear();
    line_ << e->position();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!(e->buttons() & Qt::LeftButton)) return;
    line_ << e->position();
    repaint();
  }

 private:
  QImage source_, shown_;
  bool fit_;
  double pen_;
  QPolygonF line_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 4) return 2;
  QImage image(QString::fromLocal8Bit(argv[1]));
  if (image.isNull()) return 3;
  FloorWindow w(image.convertToFormat(QImage::Format_RGB32), std::string(argv[2]) == "fit", std::atof(argv[3]));
  w.show();
  return app.exec();
}
