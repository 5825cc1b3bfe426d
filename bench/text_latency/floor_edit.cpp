// The floor of the typing latency: a bare QPlainTextEdit with the text box's font (unhinted, as
// the editor draws text), red text on the box's light background, placed where the benchmark
// clicks: 200 px left of the window's centre.
//
// usage: text_latency_floor FONT_PX
#include <QApplication>
#include <QPlainTextEdit>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  const int px = std::max(1, std::atoi(argv[1]));
  QWidget window;
  window.resize(1000, 700);
  window.setStyleSheet(QStringLiteral("background: #202020;"));
  auto* edit = new QPlainTextEdit(&window);
  edit->setFrameShape(QFrame::NoFrame);
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  edit->document()->setDocumentMargin(0);
  QFont font(QStringLiteral("Segoe UI"));
  font.setPixelSize(px);
  font.setHintingPreference(QFont::PreferNoHinting);
  edit->setFont(font);
  edit->setStyleSheet(QStringLiteral("background: rgb(248, 250, 252); color: #EB3324;"));
  edit->setGeometry(500 - 200, 350, 650, std::min(330, 2 * px + 8));
  window.show();
  edit->setFocus();
  return app.exec();
}
