// The floor ZUMORI's start-up is measured against: a bare Qt window with the same population of
// widgets (80 push buttons, a combo box of 128 items, two scroll bars) at the same size, and
// nothing else: no sound, no MIDI, no preferences, no masks, colours or menu bar.
//
//   bare_window
//
// bench/measure starts it alternately with zumori and times both from exec to the first frame.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Bare"));
  window.setFixedSize(1050, 500);
  constexpr int kButtons = 80;
  constexpr int kColumns = 20;
  for (int i = 0; i < kButtons; ++i) {
    auto* button = new QPushButton(QString::number(i), &window);
    button->setGeometry(10 + (i % kColumns) * 55, 10 + (i / kColumns) * 60, 50, 50);
  }
  auto* combo = new QComboBox(&window);
  for (int i = 0; i < 128; ++i) {
    combo->addItem(QStringLiteral("Instrument %1").arg(i + 1));
  }
  combo->setGeometry(10, 260, 250, 30);
  auto* octave = new QScrollBar(Qt::Horizontal, &window);
  octave->setGeometry(10, 300, 250, 20);
  auto* velocity = new QScrollBar(Qt::Horizontal, &window);
  velocity->setGeometry(10, 330, 250, 20);
  window.show();
  return application.exec();
}
