#pragma once
// Full screen for the main window, which otherwise keeps the fixed size of its layout: F11, or the
// desktop's own full-screen action, puts it over the whole screen (where the window fits its
// layout to the screen, centred on black), and the same again brings it back to its size.
#include <QObject>

class QMainWindow;

class FullScreen : public QObject {
  Q_OBJECT
public:
  // The window's central widget must be black and keep the layout in its centre at any size.
  explicit FullScreen(QMainWindow& window);

  void toggle();

protected:
  // Follows every change of the window's state, whoever made it: a desktop's own action too.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  enum class Size { OfTheLayout, AnyAtLeastTheLayout };
  void allow(Size size);

  QMainWindow& window_;
};
