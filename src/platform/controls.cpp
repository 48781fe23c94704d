#include "platform/controls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include <string>

Oval::Oval(QWidget* parent) : QWidget(parent) {}

void Oval::setFillColor(QColor colour) {
  // Restoring the centre group repaints thirteen pads per note; most already have the colour.
  if (colour != fill_) {
    fill_ = colour;
    update();
  }
}

void Oval::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1.0));
  painter.setBrush(fill_);
  // Half a pen inside the square, so the ring lies wholly within the mask.
  painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void Oval::mousePressEvent(QMouseEvent* event) {
  // Always accepted: an ignored press would travel on to the window behind the pad.
  event->accept();
  emit mouseDown(event->position().toPoint());
}

void Oval::resizeEvent(QResizeEvent*) { setMask(QRegion(rect(), QRegion::Ellipse)); }

Rectangle::Rectangle(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, Qt::black);
  setPalette(colours);
}

QColor Rectangle::fillColor() const { return palette().color(QPalette::Window); }

void Rectangle::setFillColor(QColor colour) {
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colour);
  setPalette(colours);
}

void Rectangle::mousePressEvent(QMouseEvent* event) {
  // Accepted even though the handler reports "not handled": a key nested in another key must not
  // pass the press on to its parent, which would play a second note.
  event->accept();
  emit mouseDown(event->position().toPoint());
}

namespace detail {

QObject* findControl(const QObject& root, std::string_view name) {
  const QString wanted = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
  // Nearly every control is a direct child; only keys placed inside another key sit deeper.
  for (QObject* child : root.children()) {
    if (child->objectName() == wanted) {
      return child;
    }
  }
  return root.findChild<QObject*>(wanted);
}

void controlMissing(std::string_view name, const char* kind, const QObject* found) {
  std::string message = "control " + std::string(name);
  if (found == nullptr) {
    message += " is missing";
  } else {
    message += " is a " + std::string(found->metaObject()->className()) + ", not a " + kind;
  }
  throw Failure(message);
}

}  // namespace detail
