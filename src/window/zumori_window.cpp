#include "window/zumori_window.h"

#include "platform/controls.h"
#include "play/colours.h"
#include "play/keyboard.h"
#include "play/note_name.h"
#include "play/pads.h"
#include "play/piano.h"
#include "play/random_hit.h"
#include "settings/instruments.h"
#include "settings/pitch_velocity.h"
#include "window/catalogue.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

constexpr int kTimerPeriodMs = 1000;
constexpr int kPopupPointSize = 12;
constexpr int kButtonPointSize = 10;

enum class Event { MouseDown, ValueChanged, Open, Change, Action };

constexpr std::array<std::string_view, 5> kEventNames = {"MouseDown", "ValueChanged", "Open", "Change", "Action"};

std::string_view eventName(Event event) { return kEventNames[static_cast<std::size_t>(event)]; }

template <class Kind>
Kind& as(QObject& object) {
  return *qobject_cast<Kind*>(&object);
}

// Which handler each control event runs. The pads and the keys are wired by family, from their
// own tables, in createControl.
struct Wiring {
  std::string_view control;
  Event event;
  void (*handler)(ZUMORI& window, QObject& control, RandomSource& random);
};

const std::array kWiring = {
    Wiring{"PitchSlider", Event::ValueChanged,
           [](ZUMORI&, QObject& c, RandomSource&) { pitchValueChanged(as<QAbstractSlider>(c)); }},
    Wiring{"VelocitySlider", Event::Open, [](ZUMORI&, QObject&, RandomSource&) { velocityOpen(); }},
    Wiring{"VelocitySlider", Event::ValueChanged,
           [](ZUMORI&, QObject& c, RandomSource&) { velocityValueChanged(as<QAbstractSlider>(c)); }},
    Wiring{"MusicPopupMenu", Event::Change,
           [](ZUMORI& w, QObject& c, RandomSource&) { instrumentChosen(w.content(), as<QComboBox>(c)); }},
    Wiring{"MusicPopupMenu", Event::Open,
           [](ZUMORI& w, QObject& c, RandomSource&) { instrumentChosen(w.content(), as<QComboBox>(c)); }},
    Wiring{"NotePlayer1", Event::Open, [](ZUMORI& w, QObject&, RandomSource&) { notePlayerOpen(w.content()); }},
    Wiring{"PushButton1", Event::Action,
           [](ZUMORI& w, QObject&, RandomSource& random) { randomHit(w.content(), random); }},
    Wiring{"VeclotityBar", Event::Open, [](ZUMORI&, QObject&, RandomSource&) { velocityOpen(); }},
    Wiring{"VeclotityBar", Event::ValueChanged,
           [](ZUMORI&, QObject& c, RandomSource&) { velocityValueChanged(as<QAbstractSlider>(c)); }},
    Wiring{"PitchBar", Event::Open, [](ZUMORI&, QObject&, RandomSource&) {}},  // deliberately nothing
    Wiring{"PitchBar", Event::ValueChanged,
           [](ZUMORI&, QObject& c, RandomSource&) { pitchValueChanged(as<QAbstractSlider>(c)); }},
};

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

QFont systemFont(int pointSize, QFont::Weight weight = QFont::Normal) {
  QFont font;
  font.setPointSize(pointSize);
  font.setWeight(weight);
  return font;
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

}  // namespace

QString keyText(const QKeyEvent& event) {
  constexpr std::array<std::pair<int, char16_t>, 4> kArrows = {{
      {Qt::Key_Left, 28}, {Qt::Key_Right, 29}, {Qt::Key_Up, 30}, {Qt::Key_Down, 31}}};
  for (const auto& [key, code] : kArrows) {
    if (event.key() == key) {
      return QString(QChar(code));
    }
  }
  return event.text();
}

ZUMORI::ZUMORI(QMenuBar* menuBar, NotePlayerFactory makeNotePlayer, RandomSource& random)
    : content_(new QWidget(this)), makeNotePlayer_(std::move(makeNotePlayer)), random_(random) {
  Layout(menuBar);
  CreateControls();
  raiseOpenEvents();
}

void ZUMORI::Layout(QMenuBar* menuBar) {
  setMenuBar(menuBar);
  // The quit item's menu is hidden, and Qt only fires shortcuts of actions on visible widgets.
  for (QAction* action : menuBar->findChildren<QAction*>()) {
    if (action->menuRole() == QAction::QuitRole) {
      addAction(action);
    }
  }
  setObjectName("ZUMORI");
  setWindowTitle("ZUMORI");
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowFullscreenButtonHint);
  content_->setObjectName("content");
  content_->setFixedSize(kWindowWidth, kWindowHeight);
  content_->setAutoFillBackground(true);
  QPalette black = content_->palette();
  black.setColor(QPalette::Window, Qt::black);
  content_->setPalette(black);
  setCentralWidget(content_);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  installEventFilter(this);
  content_->installEventFilter(this);
}

void ZUMORI::CreateControls() {
  for (const ControlSpec& design : kCatalogue) {
    createControl(design);
    wire(design);
  }
  for (std::size_t i = 1; i < kTabOrder.size(); ++i) {
    setTabOrder(&control<QWidget>(*content_, kTabOrder[i - 1]), &control<QWidget>(*content_, kTabOrder[i]));
  }
}

void ZUMORI::createControl(const ControlSpec& design) {
  QWidget* parent = design.inside.empty() ? content_ : &control<QWidget>(*content_, design.inside);
  const QPoint origin = parent == content_ ? QPoint() : parent->pos();
  const QRect place = QRect(design.left, design.top, design.width, design.height).translated(-origin);
  const QString name = QString::fromLatin1(design.name.data(), static_cast<qsizetype>(design.name.size()));
  const bool horizontal = design.width > design.height;

  QObject* made = nullptr;
  switch (design.kind) {
    case ControlKind::Oval: {
      const std::int64_t note = padNamed(design.name).baseNote;
      auto* pad = new Oval(parent);
      pad->setFillColor(coloursOf(note).rest);
      pad->setAccessibleName(noteName(note));
      made = pad;
      break;
    }
    case ControlKind::Rectangle: {
      const PianoKey& pianoKey = pianoKeyNamed(design.name);
      auto* key = new Rectangle(parent);
      key->setFillColor(isBlackKey(pianoKey) ? Qt::black : Qt::white);
      key->setAccessibleName(noteName(pianoKey.baseNote));
      made = key;
      break;
    }
    case ControlKind::Slider: {
      auto* slider = new QSlider(horizontal ? Qt::Horizontal : Qt::Vertical, parent);
      applyRange(*slider, design.name);
      slider->setTickPosition(horizontal ? QSlider::NoTicks : QSlider::TicksBothSides);
      slider->setVisible(false);
      slider->setEnabled(false);
      made = slider;
      break;
    }
    case ControlKind::ScrollBar: {
      auto* bar = new QScrollBar(horizontal ? Qt::Horizontal : Qt::Vertical, parent);
      applyRange(*bar, design.name);
      bar->setFocusPolicy(Qt::StrongFocus);
      bar->installEventFilter(this);
      made = bar;
      break;
    }
    case ControlKind::PopupMenu: {
      auto* popup = new QComboBox(parent);
      for (std::string_view instrument : kInstrumentNames) {
        popup->addItem(QString::fromLatin1(instrument.data(), static_cast<qsizetype>(instrument.size())));
      }
      popup->setCurrentIndex(0);
      popup->setFont(systemFont(kPopupPointSize));
      popup->setMaxVisibleItems(24);
      popup->installEventFilter(this);
      // On Linux Qt names a combo box after its current item and leaves what it chooses to the
      // label whose buddy it is. The window shows no label: an invisible one tells screen readers.
      auto* label = new QLabel(accessibleNameOf(design.name), parent);
      label->setBuddy(popup);
      label->hide();
      made = popup;
      break;
    }
    case ControlKind::PushButton: {
      auto* button = new QPushButton(QStringLiteral("Randam Hit"), parent);
      button->setFont(systemFont(kButtonPointSize, QFont::Bold));
      button->setAutoDefault(false);
      button->setDefault(false);
      button->installEventFilter(this);
      made = button;
      break;
    }
    case ControlKind::TextField: {
      auto* field = new QLineEdit(parent);
      field->setVisible(false);
      field->setEnabled(false);
      made = field;
      break;
    }
    case ControlKind::Timer: {
      // Its ticks have no effect, so it is never started: a period of 0, which the random hit can
      // set, would otherwise spin the processor.
      auto* timer = new QTimer(parent);
      timer->setInterval(kTimerPeriodMs);
      made = timer;
      break;
    }
    case ControlKind::NotePlayer: {
      std::unique_ptr<NotePlayer> player = makeNotePlayer_();
      player->setParent(parent);
      made = player.release();
      break;
    }
  }
  made->setObjectName(name);
  if (auto* widget = qobject_cast<QWidget*>(made)) {
    widget->setGeometry(place);
    if (const QString spoken = accessibleNameOf(design.name); !spoken.isEmpty()) {
      widget->setAccessibleName(spoken);
    }
  }
}

void ZUMORI::wire(const ControlSpec& design) {
  QObject& made = control<QObject>(*content_, design.name);
  if (design.kind == ControlKind::Oval) {
    const Pad* pad = &padNamed(design.name);
    connect(&as<Oval>(made), &Oval::mouseDown, this, [this, pad](QPoint) {
      guarded(pad->name, eventName(Event::MouseDown), [&] { padMouseDown(*content_, *pad); });
    });
  } else if (design.kind == ControlKind::Rectangle) {
    const PianoKey* key = &pianoKeyNamed(design.name);
    connect(&as<Rectangle>(made), &Rectangle::mouseDown, this, [this, key](QPoint) {
      guarded(key->name, eventName(Event::MouseDown), [&] { keyMouseDown(*content_, *key); });
    });
  }
  for (const Wiring& wiring : kWiring) {
    if (wiring.control != design.name) {
      continue;
    }
    auto run = [this, &wiring, target = &made] {
      guarded(wiring.control, eventName(wiring.event), [&] { wiring.handler(*this, *target, random_); });
    };
    switch (wiring.event) {
      case Event::ValueChanged: connect(&as<QAbstractSlider>(made), &QAbstractSlider::valueChanged, this, run); break;
      case Event::Change: connect(&as<QComboBox>(made), &QComboBox::currentIndexChanged, this, run); break;
      case Event::Action: connect(&as<QAbstractButton>(made), &QAbstractButton::clicked, this, run); break;
      case Event::Open: openEvents_.emplace_back(run); break;
      case Event::MouseDown: break;
    }
  }
}

void ZUMORI::raiseOpenEvents() {
  for (const auto& open : openEvents_) {
    open();
  }
  openEvents_.clear();
  guarded("Event", eventName(Event::Open), [this] { windowOpen(*content_); });
}

bool ZUMORI::Event_KeyDown(QStringView text) {
  guarded("Event", "KeyDown", [&] { windowKeyDown(*content_, text); });
  return true;
}

bool ZUMORI::eventFilter(QObject* watched, QEvent* event) {
  const bool press = event->type() == QEvent::KeyPress;
  if (press || event->type() == QEvent::KeyRelease) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    // Tab still moves the focus; every other key plays, whatever control has the focus, so a
    // focused button never takes the space bar and a focused scroll bar never takes the arrows.
    if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) {
      return false;
    }
    if (press) {
      Event_KeyDown(keyText(key));
    }
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}
