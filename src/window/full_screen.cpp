/*
 * Switches the main window between full screen and the fixed size of its layout. toggle asks for a
 * state, and the event filter, on seeing the state change, sets the size rule that belongs to it.
 */
#include "window/full_screen.h"

#include <QEvent>
#include <QLayout>
#include <QMainWindow>

FullScreen::FullScreen(QMainWindow& window) : QObject(&window), window_(window) {
  window_.installEventFilter(this);
  allow(Size::OfTheLayout);
}

void FullScreen::toggle() {
  if (window_.isFullScreen()) {
    window_.setWindowState(window_.windowState() & ~Qt::WindowFullScreen);
    return;
  }
  // First: some desktops refuse full screen to a window whose size is fixed.
  allow(Size::AnyAtLeastTheLayout);
  window_.setWindowState(window_.windowState() | Qt::WindowFullScreen);
}

bool FullScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && event->type() == QEvent::WindowStateChange) {
    allow(window_.isFullScreen() ? Size::AnyAtLeastTheLayout : Size::OfTheLayout);
  }
  return false;
}

void FullScreen::allow(Size size) {
  if (size == Size::OfTheLayout) {
    window_.layout()->setSizeConstraint(QLayout::SetFixedSize);
    return;
  }
  window_.layout()->setSizeConstraint(QLayout::SetMinimumSize);
  // SetFixedSize also held the window's maximum at the layout's size. SetMinimumSize governs only
  // the minimum, so the maximum is lifted by hand.
  window_.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}
