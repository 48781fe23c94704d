#include "window/controls.h"

#include "window/qt_colour.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// A pad or a key as assistive technology sees it: a button whose press action does what a click
// does.
template <class Control>
class PressableControl : public QAccessibleWidget {
public:
  explicit PressableControl(Control* control) : QAccessibleWidget(control, QAccessible::Button) {}

  QStringList actionNames() const override { return QAccessibleWidget::actionNames() << pressAction(); }

  void doAction(const QString& action) override {
    if (action != pressAction()) {
      QAccessibleWidget::doAction(action);
      return;
    }
    auto* control = static_cast<Control*>(widget());
    emit control->mouseDown(control->rect().center());
  }
};

QAccessibleInterface* pressableControl(const QString& className, QObject* object) {
  if (className == QLatin1String(Oval::staticMetaObject.className())) {
    return new PressableControl<Oval>(static_cast<Oval*>(object));
  }
  if (className == QLatin1String(Rectangle::staticMetaObject.className())) {
    return new PressableControl<Rectangle>(static_cast<Rectangle*>(object));
  }
  return nullptr;
}

void offerToAssistiveTechnology() {
  static const bool installed = (QAccessible::installFactory(pressableControl), true);
  Q_UNUSED(installed);
}

// Every pixel of size that the inscribed ellipse touches, however little. The mask clips painting
// too, so a mask of only the pixels mostly inside would cut the antialiased edge into steps, and
// at a scale of 2 or more it would cut whole device pixels off the circle. The square's corners
// stay outside.
QRegion touchedPixels(QSize size) {
  const double radiusX = size.width() / 2.0;
  const double radiusY = size.height() / 2.0;
  QRegion touched;
  for (int row = 0; row < size.height(); ++row) {
    // A row of pixels is widest where it comes nearest the horizontal diameter.
    const double nearest = std::clamp(radiusY, double(row), double(row + 1));
    const double fromCentre = (nearest - radiusY) / radiusY;
    const double halfWidth = radiusX * std::sqrt(std::max(0.0, 1.0 - fromCentre * fromCentre));
    const int left = static_cast<int>(std::floor(radiusX - halfWidth));
    const int right = static_cast<int>(std::ceil(radiusX + halfWidth));
    touched += QRect(left, row, right - left, 1);
  }
  return touched;
}

// A label's letters: a third of the control's height, readable on the smallest pad and key, and
// no larger than a caption.
void drawLabel(QPainter& painter, const QRect& box, Qt::Alignment where, const QString& label, QColor fill) {
  constexpr int kSmallest = 9;
  constexpr int kLargest = 15;
  QFont font = painter.font();
  font.setPixelSize(std::clamp(box.height() / 3, kSmallest, kLargest));
  // Thin strokes would blur into the smallest pads' colour.
  font.setWeight(QFont::DemiBold);
  painter.setFont(font);
  painter.setPen(labelColourOn(fill));
  painter.drawText(box, int(where), label);
}

// Fingers on a pad or a key: each finger put down or lifted is told once. The touch is accepted,
// so Qt makes no mouse press of it as well, which would play the note a second time; a finger
// that slides off keeps its note until it lifts, as a finger holding a key does.
template <class Control>
bool takeTouch(Control& control, QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      break;
    default:
      return false;
  }
  event->accept();
  if (event->type() == QEvent::TouchCancel) {
    // A cancel names no fingers: every one is gone.
    emit control.touchCancelled();
    return true;
  }
  for (const QEventPoint& point : static_cast<QTouchEvent*>(event)->points()) {
    if (point.state() == QEventPoint::Pressed) {
      emit control.fingerDown(point.id());
    } else if (point.state() == QEventPoint::Released) {
      emit control.fingerUp(point.id());
    }
  }
  return true;
}

}  // namespace

QColor labelColourOn(QColor fill) {
  return toQColor(readableTextOn(Rgb{std::uint8_t(fill.red()), std::uint8_t(fill.green()), std::uint8_t(fill.blue())}));
}

Oval::Oval(QWidget* parent) : QWidget(parent) {
  offerToAssistiveTechnology();
  setAttribute(Qt::WA_AcceptTouchEvents);
}

bool Oval::event(QEvent* event) { return takeTouch(*this, event) || QWidget::event(event); }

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
  // Half a pen inside the square, so the ring lies wholly within the square and so the mask.
  painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  if (!label_.isEmpty()) {
    drawLabel(painter, rect(), Qt::AlignCenter, label_, fill_);
  }
}

void Oval::setLabel(const QString& label) {
  if (label != label_) {
    label_ = label;
    update();
  }
}

void Oval::mousePressEvent(QMouseEvent* event) {
  // Always accepted: an ignored press would travel on to the window behind the pad.
  event->accept();
  emit mouseDown(event->position().toPoint());
}

void Oval::resizeEvent(QResizeEvent*) { setMask(touchedPixels(size())); }

Rectangle::Rectangle(QWidget* parent) : QFrame(parent) {
  offerToAssistiveTechnology();
  setAttribute(Qt::WA_AcceptTouchEvents);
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

bool Rectangle::event(QEvent* event) { return takeTouch(*this, event) || QFrame::event(event); }

void Rectangle::setLabel(const QString& label) {
  if (label != label_) {
    label_ = label;
    update();
  }
}

void Rectangle::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (!label_.isEmpty()) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // At the foot, where a black key lying over a white one leaves the white key's face free.
    constexpr int kMargin = 4;
    drawLabel(painter, rect().adjusted(0, 0, 0, -kMargin), Qt::AlignHCenter | Qt::AlignBottom, label_, fillColor());
  }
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
