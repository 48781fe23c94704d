/*
 * Connects the catalogue's controls to an instrument in one walk over kCatalogue. Ovals and
 * rectangles have their mouse and touch signals tied to the pad or piano key of the same name, and
 * the other events are found by control name in kWiring. Open events are no Qt signals: they are
 * gathered during the walk and run after it, followed by the window's own.
 */
#include "window/wiring.h"

#include "settings/pitch_velocity.h"
#include "window/catalogue.h"
#include "window/controls.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>

#include <array>
#include <functional>
#include <vector>

namespace {

enum class Event { ValueChanged, Open, Change, Action };

using Handler = void (*)(Instrument& instrument, QObject& control);

// The cast gives null for an object of another class, so a row's event has to suit its control:
// Change needs a QComboBox, Action a button, ValueChanged a slider or scroll bar.
template <class Kind>
Kind& as(QObject& object) {
  return *qobject_cast<Kind*>(&object);
}

// The object's name decides the setting, so one pair of handlers serves the sliders and the bars
// alike.
SettingControl settingOf(const QObject& control) { return sliderRange(control.objectName().toStdString()).control; }

void settingMoved(Instrument& instrument, QObject& control) {
  instrument.controlMoved(settingOf(control), as<QAbstractSlider>(control).value());
}

void settingOpened(Instrument& instrument, QObject& control) { instrument.controlOpened(settingOf(control)); }

// Which Instrument call each control event makes. The pads and the keys are wired by family, from
// their own tables.
struct Wiring {
  std::string_view control;
  Event event;
  Handler handler;
};

// Names must match the catalogue's spelling exactly; a row that matches no control is passed over
// silently. A control may have several rows, one for each event.
const std::array kWiring = {
    Wiring{"PitchSlider", Event::ValueChanged, settingMoved},
    Wiring{"VelocitySlider", Event::Open, settingOpened},
    Wiring{"VelocitySlider", Event::ValueChanged, settingMoved},
    Wiring{"MusicPopupMenu", Event::Change,
           [](Instrument& i, QObject& c) { i.instrumentChosen(as<QComboBox>(c).currentIndex(), PopupEvent::Change); }},
    Wiring{"MusicPopupMenu", Event::Open,
           [](Instrument& i, QObject& c) { i.instrumentChosen(as<QComboBox>(c).currentIndex(), PopupEvent::Open); }},
    Wiring{"NotePlayer1", Event::Open, [](Instrument& i, QObject&) { i.playerOpened(); }},
    Wiring{"PushButton1", Event::Action, [](Instrument& i, QObject&) { i.randomHit(); }},
    Wiring{"VeclotityBar", Event::Open, settingOpened},
    Wiring{"VeclotityBar", Event::ValueChanged, settingMoved},
    Wiring{"PitchBar", Event::Open, settingOpened},
    Wiring{"PitchBar", Event::ValueChanged, settingMoved},
};

}  // namespace

// The connections hold instrument by reference, so it must outlive them. Calling this again for
// the same content while context lives would connect everything twice.
void wireControls(QWidget& content, Instrument& instrument, QObject& context) {
  std::vector<std::function<void()>> openEvents;
  for (const ControlSpec& design : kCatalogue) {
    QObject& made = control<QObject>(content, design.name);
    if (design.kind == ControlKind::Oval) {
      // The slots keep this pointer, so the pad has to stay in place as long as the connections
      // do.
      const Pad* pad = &padNamed(design.name);
      auto& oval = as<Oval>(made);
      QObject::connect(&oval, &Oval::mouseDown, &context, [&instrument, pad] { instrument.padPressed(*pad); });
      QObject::connect(&oval, &Oval::fingerDown, &context,
                       [&instrument, pad](int finger) { instrument.padTouched(*pad, finger); });
      // A lift passes on only the finger's number, which is all that ties it to the touch before.
      QObject::connect(&oval, &Oval::fingerUp, &context, [&instrument](int finger) { instrument.fingerLifted(finger); });
      QObject::connect(&oval, &Oval::touchCancelled, &context, [&instrument] { instrument.touchCancelled(); });
    } else if (design.kind == ControlKind::Rectangle) {
      const PianoKey* key = &pianoKeyNamed(design.name);
      auto& rectangle = as<Rectangle>(made);
      QObject::connect(&rectangle, &Rectangle::mouseDown, &context,
                       [&instrument, key] { instrument.pianoKeyPressed(*key); });
      QObject::connect(&rectangle, &Rectangle::fingerDown, &context,
                       [&instrument, key](int finger) { instrument.pianoKeyTouched(*key, finger); });
      QObject::connect(&rectangle, &Rectangle::fingerUp, &context,
                       [&instrument](int finger) { instrument.fingerLifted(finger); });
      QObject::connect(&rectangle, &Rectangle::touchCancelled, &context, [&instrument] { instrument.touchCancelled(); });
    }
    for (const Wiring& wiring : kWiring) {
      if (wiring.control != design.name) {
        continue;
      }
      // It takes no arguments, so Qt drops the value the signal carries and the handler reads the
      // control itself. That lets the same callable serve signals and open events.
      auto run = [&instrument, handler = wiring.handler, target = &made] { handler(instrument, *target); };
      switch (wiring.event) {
        case Event::ValueChanged:
          QObject::connect(&as<QAbstractSlider>(made), &QAbstractSlider::valueChanged, &context, run);
          break;
        case Event::Change: QObject::connect(&as<QComboBox>(made), &QComboBox::currentIndexChanged, &context, run); break;
        case Event::Action: QObject::connect(&as<QAbstractButton>(made), &QAbstractButton::clicked, &context, run); break;
        case Event::Open: openEvents.emplace_back(run); break;
      }
    }
  }
  // Run only now, so that a control changed by an open event is already wired. They keep the
  // catalogue's order, and within one control the table's.
  for (const auto& open : openEvents) {
    open();
  }
  // The window opens last, with the index the list has after the controls' own open events.
  instrument.windowOpened(control<QComboBox>(content, "MusicPopupMenu").currentIndex());
}
