#include "window/control_builder.h"

#include "play/colours.h"
#include "play/note_name.h"
#include "play/pads.h"
#include "play/piano.h"
#include "settings/instruments.h"
#include "settings/pitch_velocity.h"
#include "window/controls.h"
#include "window/qt_colour.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kTimerPeriodMs = 1000;
constexpr int kPopupPointSize = 12;
constexpr int kPopupVisibleItems = 24;
constexpr int kButtonPointSize = 10;

// What a screen reader calls the controls that neither show a note nor say it in a caption.
struct AccessibleName {
  std::string_view control;
  const char* name;
};

constexpr std::array<AccessibleName, 3> kAccessibleNames = {{
    {"MusicPopupMenu", "Instrument"},
    {"VeclotityBar", "Velocity"},
    {"PitchBar", "Transposition"},
}};

QString accessibleNameOf(std::string_view control) {
  const auto* named = std::ranges::find(kAccessibleNames, control, &AccessibleName::control);
  return named == kAccessibleNames.end() ? QString() : QString::fromUtf8(named->name);
}

QString text(std::string_view latin1) {
  return QString::fromLatin1(latin1.data(), static_cast<qsizetype>(latin1.size()));
}

QFont systemFont(double pointSize, QFont::Weight weight = QFont::Normal) {
  QFont font;
  font.setPointSizeF(pointSize);
  font.setWeight(weight);
  return font;
}

// The catalogue's box scaled by its edges, so that neighbours that touch (the piano keys) still
// touch and none overlaps another more than the catalogue has it.
QRect scaled(const ControlSpec& design, double scale) {
  const auto at = [scale](int coordinate) { return static_cast<int>(std::lround(coordinate * scale)); };
  return QRect(QPoint(at(design.left), at(design.top)),
               QPoint(at(design.left + design.width) - 1, at(design.top + design.height) - 1));
}

void applyRange(QAbstractSlider& slider, std::string_view name) {
  const SliderRange& range = sliderRange(name);
  slider.setRange(range.minimum, range.maximum);
  slider.setValue(range.initial);
  slider.setSingleStep(range.lineStep);
  slider.setPageStep(range.pageStep);
  // Value changes are reported when the player lets go, not at every step of a drag.
  slider.setTracking(false);
}

QObject* make(const ControlSpec& design, QWidget* parent, NotePlayer& player, QObject& keys) {
  const bool horizontal = design.width > design.height;
  switch (design.kind) {
    case ControlKind::Oval: {
      const std::int64_t note = padNamed(design.name).baseNote;
      auto* pad = new Oval(parent);
      pad->setFillColor(toQColor(coloursOf(note).rest));
      pad->setAccessibleName(QString::fromStdString(noteName(note)));
      return pad;
    }
    case ControlKind::Rectangle: {
      const PianoKey& pianoKey = pianoKeyNamed(design.name);
      auto* key = new Rectangle(parent);
      key->setFillColor(isBlackKey(pianoKey) ? Qt::black : Qt::white);
      key->setAccessibleName(QString::fromStdString(noteName(pianoKey.baseNote)));
      return key;
    }
    case ControlKind::Slider: {
      auto* slider = new QSlider(horizontal ? Qt::Horizontal : Qt::Vertical, parent);
      applyRange(*slider, design.name);
      slider->setTickPosition(horizontal ? QSlider::NoTicks : QSlider::TicksBothSides);
      slider->setVisible(false);
      slider->setEnabled(false);
      return slider;
    }
    case ControlKind::ScrollBar: {
      auto* bar = new QScrollBar(horizontal ? Qt::Horizontal : Qt::Vertical, parent);
      applyRange(*bar, design.name);
      bar->setFocusPolicy(Qt::StrongFocus);
      bar->installEventFilter(&keys);
      return bar;
    }
    case ControlKind::PopupMenu: {
      auto* popup = new QComboBox(parent);
      for (std::string_view instrument : kInstrumentNames) {
        popup->addItem(text(instrument));
      }
      popup->setCurrentIndex(0);
      popup->setMaxVisibleItems(kPopupVisibleItems);
      popup->installEventFilter(&keys);
      // On Linux Qt names a combo box after its current item and leaves what it chooses to the
      // label whose buddy it is. The window shows no label: an invisible one tells screen readers.
      auto* label = new QLabel(accessibleNameOf(design.name), parent);
      label->setBuddy(popup);
      label->hide();
      return popup;
    }
    case ControlKind::PushButton: {
      auto* button = new QPushButton(QStringLiteral("Randam Hit"), parent);
      button->setAutoDefault(false);
      button->setDefault(false);
      button->installEventFilter(&keys);
      return button;
    }
    case ControlKind::TextField: {
      auto* field = new QLineEdit(parent);
      field->setVisible(false);
      field->setEnabled(false);
      return field;
    }
    case ControlKind::Timer: {
      // Its ticks have no effect, so it is never started: a period of 0, which the random hit can
      // set, would otherwise spin the processor.
      auto* timer = new QTimer(parent);
      timer->setInterval(kTimerPeriodMs);
      return timer;
    }
    case ControlKind::NotePlayer: return new NotePlayerControl(player, parent);
  }
  return nullptr;
}

// A key inside another is placed in its coordinates; the other was placed before it.
void place(QWidget& widget, const ControlSpec& design, const QWidget& content, double scale) {
  const QPoint origin = widget.parentWidget() == &content ? QPoint() : widget.parentWidget()->pos();
  widget.setGeometry(scaled(design, scale).translated(-origin));
  if (design.kind == ControlKind::PopupMenu) {
    widget.setFont(systemFont(kPopupPointSize * scale));
  } else if (design.kind == ControlKind::PushButton) {
    widget.setFont(systemFont(kButtonPointSize * scale, QFont::Bold));
  }
}

}  // namespace

void buildControl(const ControlSpec& design, QWidget& content, NotePlayer& player, QObject& keys) {
  QWidget* parent = design.inside.empty() ? &content : &control<QWidget>(content, design.inside);
  QObject* made = make(design, parent, player, keys);
  made->setObjectName(text(design.name));
  if (auto* widget = qobject_cast<QWidget*>(made)) {
    if (const QString spoken = accessibleNameOf(design.name); !spoken.isEmpty()) {
      widget->setAccessibleName(spoken);
    }
    place(*widget, design, content, 1.0);
  }
}

void placeControl(const ControlSpec& design, QWidget& content, double scale) {
  // The timer and the note player have no place.
  if (auto* widget = content.findChild<QWidget*>(text(design.name))) {
    place(*widget, design, content, scale);
  }
}
