/*
 * Runs the main window: it places the catalogue's controls on a black stage, turns key presses
 * into the instrument's key-downs, scales the content in full screen and keeps the preferences
 * dialog in step. Key events and size changes come in through eventFilter. The instrument arrives
 * later, through play(); until then key presses are swallowed and do nothing. What the dialog
 * needs is kept in members, because the dialog is made only when first opened and takes its state
 * from them then.
 */
#include "window/zumori_window.h"

#include "window/catalogue.h"
#include "window/control_builder.h"
#include "window/controls.h"
#include "window/full_screen.h"
#include "window/midi_section.h"
#include "window/playback_strip.h"
#include "window/preferences_dialog.h"
#include "window/window_shortcuts.h"
#include "window/wiring.h"

#include "play/note_name.h"
#include "play/pads.h"
#include "play/piano.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>

#include <algorithm>
#include <array>
#include <cmath>

QString keyText(const QKeyEvent& event, KeysPlay keys) {
  // Looked at before the way of playing, so the arrows give the same codes in both: Left becomes a
  // single character with the code 28.
  constexpr std::array<std::pair<int, char16_t>, 4> kArrows = {{
      {Qt::Key_Left, 28}, {Qt::Key_Right, 29}, {Qt::Key_Up, 30}, {Qt::Key_Down, 31}}};
  for (const auto& [key, code] : kArrows) {
    if (event.key() == key) {
      return QString(QChar(code));
    }
  }
  // A platform that names no key's place (0) leaves the letters to say it. The space bar is in its
  // place and types a space on every layout.
  if (keys == KeysPlay::ByLetters || event.nativeScanCode() == 0 || event.key() == Qt::Key_Space) {
    return event.text();
  }
  // By place, Shift and the layout's levels change nothing: on AZERTY the digits' row types é, ",
  // ' without Shift and still plays. With Ctrl or the logo key held the key meant something else.
  if ((event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0) {
    return {};
  }
  const auto place = static_cast<KeyPlace>(event.nativeScanCode()) - kNativeScanCodeOffset;
  // A place outside the table gives 0, which becomes an empty text here and 0 again in keyCode.
  const char32_t usKey = keyAtPlace(place);
  return usKey == 0 ? QString() : QString::fromUcs4(&usKey, 1);
}

char32_t keyCode(QStringView text) {
  if (text.isEmpty()) {
    return 0;
  }
  // A character beyond U+FFFF takes two UTF-16 units: D834 followed by DD1E gives 1D11E. The size
  // is tested first so that text[1] exists; half a pair on its own is returned as it stands.
  if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate()) {
    return QChar::surrogateToUcs4(text[0], text[1]);
  }
  return text[0].unicode();
}

// Layout has to run first: it makes the FullScreen that CreateControls hands to the shortcuts.
ZUMORI::ZUMORI(QMenuBar* menuBar, NotePlayer& player) : content_(new QWidget(this)) {
  Layout(menuBar);
  CreateControls(player);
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
  // CustomizeWindowHint turns off the default title bar hints, so only those listed are asked for,
  // without minimise or maximise.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowFullscreenButtonHint);
  content_->setObjectName("content");
  content_->setFixedSize(kWindowWidth, kWindowHeight);
  // The content sits on a black stage of its own size, or in the middle of the screen when full.
  auto* stage = new QWidget(this);
  stage->setObjectName("stage");
  stage_ = stage;
  for (QWidget* black : {stage, content_}) {
    // A child widget does not fill its background by itself, so without this the black of the
    // palette would not show.
    black->setAutoFillBackground(true);
    QPalette palette = black->palette();
    palette.setColor(QPalette::Window, Qt::black);
    black->setPalette(palette);
  }
  centring_ = new QGridLayout(stage);
  centring_->setContentsMargins(0, 0, 0, 0);
  centring_->setSpacing(0);
  centring_->addWidget(content_, 0, 0, Qt::AlignCenter);
  setCentralWidget(stage);
  fullScreen_ = new FullScreen(*this);
  // The window is watched for its state and the stage for its size, both of which lead to
  // fitToStage.
  installEventFilter(this);
  content_->installEventFilter(this);
  stage->installEventFilter(this);
}

void ZUMORI::fitToStage() {
  double scale = 1.0;
  if (isFullScreen()) {
    // isVisibleTo leaves aside whether the stage itself is on screen yet; it tells only whether
    // the strip would show with it.
    const int strip = strip_ != nullptr && strip_->isVisibleTo(stage_) ? strip_->sizeHint().height() : 0;
    // The smaller ratio wins, so that both sides fit. On a stage of 1920 × 1080 without a strip,
    // 1920 / 1050 is about 1.83 and 1080 / 500 is 2.16, so the content becomes 1920 × 914.
    scale = std::min(double(stage_->width()) / kWindowWidth, double(stage_->height() - strip) / kWindowHeight);
  }
  // A stage with no room left gives zero or less and is ignored. Stopping at an unchanged scale
  // also ends the round when resizing the content resizes the stage again.
  if (scale <= 0 || scale == scale_) {
    return;
  }
  scale_ = scale;
  content_->setFixedSize(int(std::lround(kWindowWidth * scale)), int(std::lround(kWindowHeight * scale)));
  // Each control is placed from its design and the whole scale, not from its present size, so
  // rounding does not add up over several changes.
  for (const ControlSpec& design : kCatalogue) {
    placeControl(design, *content_, scale);
  }
}

void ZUMORI::CreateControls(NotePlayer& player) {
  for (const ControlSpec& design : kCatalogue) {
    buildControl(design, *content_, player, *this);
  }
  // Links each name to the one before it, so the table reads as the path the Tab key takes.
  for (std::size_t i = 1; i < kTabOrder.size(); ++i) {
    setTabOrder(&control<QWidget>(*content_, kTabOrder[i - 1]), &control<QWidget>(*content_, kTabOrder[i]));
  }
  held_ = std::make_unique<HeldControls>(*content_);
  addWindowShortcuts(*this, {.instruments = control<QComboBox>(*content_, "MusicPopupMenu"),
                             .fullScreen = *fullScreen_,
                             .openPreferences = [this] { openPreferences(); },
                             .toggleNoteNames = [this] { showNoteNames(!noteNamesShown_); }});
}

void ZUMORI::showNoteNames(bool shown) {
  // Nothing is repainted or signalled without a change, so noteNamesShownChanged always means a
  // new state.
  if (shown == noteNamesShown_) {
    return;
  }
  noteNamesShown_ = shown;
  // An empty label takes the name off again.
  const auto name = [shown](std::int64_t note) { return shown ? QString::fromStdString(noteName(note)) : QString(); };
  for (const Pad& pad : kPads) {
    control<Oval>(*content_, pad.name).setLabel(name(pad.baseNote));
  }
  for (const PianoKey& key : kPianoKeys) {
    control<Rectangle>(*content_, key.name).setLabel(name(key.baseNote));
  }
  if (!preferences_.isNull()) {
    // The call may come from the shortcut as well as from the box, so the box is set here, with
    // its toggled signal held back from calling this method again.
    const QSignalBlocker quiet(preferences_->noteNames());
    preferences_->noteNames().setChecked(shown);
  }
  emit noteNamesShownChanged(shown);
}

void ZUMORI::playKeysBy(KeysPlay keys) {
  if (keys == keysPlay_) {
    return;
  }
  keysPlay_ = keys;
  // A pick in the dialog comes here through keysPlayChosen, and a call from elsewhere has to reach
  // the list, so both end up showing the same choice.
  if (!preferences_.isNull()) {
    const QSignalBlocker quiet(preferences_->keysPlay());
    preferences_->showKeysPlay(keys);
  }
  emit keysPlayChanged(keys);
}

void ZUMORI::openPreferences() {
  // Built once and then shown again, so later openings skip this block. The functions for MIDI
  // systems and for the own sound are handed over only here, so they must be set before the first
  // opening.
  if (preferences_.isNull()) {
    preferences_ = new PreferencesDialog(installedSoundFontPlaces(), this);
    preferences_->outputSection().follow(outputInUse_);
    midiSection_ = new MidiSection(midi_, preferences_);
    preferences_->addSection(midiSection_);
    preferences_->applySoundFontsWith(applySoundFont_);
    preferences_->applyMidiSystemsWith(applyMidi_);
    preferences_->applyOutputsWith(applyOutput_);
    preferences_->applyOwnSoundWith(applyOwnSound_);
    preferences_->showOwnSound(ownSound_);
    // Set before the connection on the next line, so that the initial state does not call
    // showNoteNames.
    preferences_->noteNames().setChecked(noteNamesShown_);
    connect(&preferences_->noteNames(), &QCheckBox::toggled, this, &ZUMORI::showNoteNames);
    preferences_->showKeysPlay(keysPlay_);
    connect(preferences_, &PreferencesDialog::keysPlayChosen, this, &ZUMORI::playKeysBy);
  }
  preferences_->show();
  // A dialog already open may lie behind the main window, where show() alone changes nothing.
  preferences_->raise();
  preferences_->activateWindow();
}

PreferencesDialog* ZUMORI::preferences() { return preferences_; }

void ZUMORI::showOutputFrom(OutputInUseSource source) {
  outputInUse_ = std::move(source);
  if (!preferences_.isNull()) {
    preferences_->outputSection().follow(outputInUse_);
  }
}

void ZUMORI::showOwnSound(OwnSound sound) {
  ownSound_ = sound;
  if (!preferences_.isNull()) {
    preferences_->showOwnSound(sound);
  }
}

void ZUMORI::applySoundFontsWith(std::function<void(const QString& path)> apply) {
  // Kept as well as passed on, so that a dialog opened later gets it too.
  applySoundFont_ = std::move(apply);
  if (!preferences_.isNull()) {
    preferences_->applySoundFontsWith(applySoundFont_);
  }
}

void ZUMORI::applyOutputsWith(std::function<void(AudioDriver, const QString& device)> apply) {
  applyOutput_ = std::move(apply);
  if (!preferences_.isNull()) {
    preferences_->applyOutputsWith(applyOutput_);
  }
}

void ZUMORI::useMidi(MidiConnections* connections) {
  midi_ = connections;
  if (!midiSection_.isNull()) {
    midiSection_->use(connections);
  }
}

void ZUMORI::play(Instrument& instrument) {
  // Neither this pointer nor the connections own the instrument, so it must live as long as the
  // window can send it events.
  instrument_ = &instrument;
  wireControls(*content_, instrument, *this);
}

bool ZUMORI::Event_KeyDown(QStringView text) {
  if (instrument_ != nullptr) {
    instrument_->keyDown(keyCode(text));
  }
  return true;
}

void ZUMORI::addPlaybackStrip(Playback& playback) {
  auto* strip = new PlaybackStrip(playback, this);
  strip_ = strip;
  // Adding it to the stage's layout makes the strip a child of the stage, in the row below the
  // content; fitToStage relies on that when it asks for its visibility.
  centring_->addWidget(strip, 1, 0);
  connect(strip, &PlaybackStrip::shownOrHidden, this, [this] {
    // Full screen, the stage keeps the screen and the content, fitted again, its middle above the strip.
    if (isFullScreen()) {
      fitToStage();
    } else {
      // In a normal window the stage follows its contents, so the window takes the strip's height
      // on and gives it back.
      adjustSize();
    }
  });
}

bool ZUMORI::eventFilter(QObject* watched, QEvent* event) {
  // Both events are needed: the change of state brings the scale back to 1 on leaving full screen,
  // and the resize brings the stage's real size after entering it. Returning false lets Qt handle
  // them as usual.
  if ((watched == this && event->type() == QEvent::WindowStateChange) ||
      (watched == stage_ && event->type() == QEvent::Resize)) {
    fitToStage();
    return false;
  }
  const bool press = event->type() == QEvent::KeyPress;
  // Releases are swallowed too, though they play nothing, as a focused button acts on the release
  // of the space bar. Qt matches shortcuts before it delivers a key press, so Ctrl+N and the
  // others still work.
  if (press || event->type() == QEvent::KeyRelease) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    // Tab still moves the focus; every other key plays, whatever control has the focus, so a
    // focused button never takes the space bar and a focused scroll bar never takes the arrows.
    if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) {
      return false;
    }
    if (press) {
      Event_KeyDown(keyText(key, keysPlay_));
    }
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}
