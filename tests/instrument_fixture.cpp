#include "command_line.h"
#include "instrument_fixture.h"

#include "play/colours.h"
#include "play/pads.h"
#include "window/controls.h"
#include "window/preferences_dialog.h"
#include "window/qt_colour.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

CommandLine commandLine;

// QTest reads the point (0, 0) as "no point given" and clicks the window's centre instead. This one
// pixel is clicked the way QTest clicks every other: as the window system would deliver it.
void clickTopLeftPixel(QWindow* window) {
  const QPointF local(0, 0);
  const QPointF global = window->mapToGlobal(local);
  QTest::lastMouseTimestamp += 1;
  qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, Qt::NoModifier,
                      QTest::lastMouseTimestamp);
  qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, Qt::NoModifier,
                      QTest::lastMouseTimestamp);
  QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;  // never part of a double click
  QCoreApplication::processEvents();
}

}  // namespace

void LiveInstrument::start(NotePlayerFactory makePlayer, MidiBackend midi, const QString& soundFont,
                           std::optional<KeysPlay> keys, SoundStart soundStart) {
  begin(std::move(makePlayer), midi, soundFont, keys, soundStart);
  waitUntilPlayable();
}

void LiveInstrument::waitUntilPlayable() {
  window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
  ASSERT_TRUE(QTest::qWaitFor([this] { return app_->soundStarted(); }));
}

void LiveInstrument::begin(NotePlayerFactory makePlayer, MidiBackend midi, const QString& soundFont,
                           std::optional<KeysPlay> keys, SoundStart soundStart) {
  Platform platform;
  platform.makeNotePlayer = std::move(makePlayer);
  platform.midi = midi;
  platform.soundFont = soundFont;
  platform.keysPlay = keys;
  launch(std::move(platform), soundStart);
}

void LiveInstrument::startOn(Platform platform) {
  launch(std::move(platform), SoundStart::AfterFirstFrame);
  waitUntilPlayable();
}

void LiveInstrument::launch(Platform platform, SoundStart soundStart) {
  auto dice = std::make_unique<ScriptedRandomSource>();
  dice_ = dice.get();
  platform.random = std::move(dice);
  platform.dialogs = Dialogs::Hide;
  app_ = startUp(commandLine.argc, commandLine.argv, std::move(platform), soundStart);
}

void InstrumentTest::SetUp() {
  start([this] {
    auto player = std::make_unique<RecordingPlayer>();
    player_ = player.get();
    return player;
  });
}

std::vector<PlayerCall> InstrumentTest::takeCalls() {
  std::vector<PlayerCall> fresh(player().calls.begin() + static_cast<std::ptrdiff_t>(seen_), player().calls.end());
  seen_ = player().calls.size();
  return fresh;
}

void LiveInstrument::clickAt(QPoint point) {
  const QPoint at = content().mapTo(&window(), point);
  if (at.isNull()) {
    clickTopLeftPixel(window().windowHandle());
    return;
  }
  QTest::mouseClick(window().windowHandle(), Qt::LeftButton, {}, at);
}

void LiveInstrument::click(std::string_view name) {
  auto& target = control<QWidget>(content(), name);
  clickAt(target.mapTo(&content(), target.rect().center()));
}

void LiveInstrument::clickAt(std::string_view name, QPoint offset) {
  auto& target = control<QWidget>(content(), name);
  clickAt(target.mapTo(&content(), offset));
}

void LiveInstrument::type(Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers) {
  QTest::sendKeyEvent(QTest::Click, window().windowHandle(), key, text, modifiers);
}

PreferencesDialog& LiveInstrument::openPreferencesWithTheShortcut() {
  // A shortcut reaches only the active window, and headless, after a take was saved on its worker,
  // the window is now and then left with no window active at all: the player's click on it first.
  if (QApplication::activeWindow() != &window()) {
    window().activateWindow();
  }
  EXPECT_TRUE(QTest::qWaitForWindowActive(&window()));
  type(Qt::Key_Comma, QStringLiteral(","), Qt::ControlModifier);
  PreferencesDialog* dialog = window().preferences();
  if (dialog == nullptr) {
    // Thrown rather than dereferenced: GoogleTest reports it as this test's failure.
    throw std::runtime_error("Ctrl+, did not open the preferences");
  }
  EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
  return *dialog;
}

void LiveInstrument::typeText(const QString& text) {
  for (QChar character : text) {
    type(Qt::Key_unknown, QString(character));
  }
}

void LiveInstrument::moveScrollBar(std::string_view name, int value) {
  auto& bar = control<QScrollBar>(content(), name);
  // Clicks on the bar's arrow buttons, one step each, as a player nudging the bar would.
  QStyleOptionSlider option;
  option.initFrom(&bar);
  option.orientation = bar.orientation();
  option.minimum = bar.minimum();
  option.maximum = bar.maximum();
  option.sliderPosition = bar.sliderPosition();
  option.sliderValue = bar.value();
  option.singleStep = bar.singleStep();
  option.pageStep = bar.pageStep();
  option.upsideDown = bar.invertedAppearance();
  if (bar.orientation() == Qt::Horizontal) {
    option.state |= QStyle::State_Horizontal;
  }
  const auto arrow = value > bar.value() ? QStyle::SC_ScrollBarAddLine : QStyle::SC_ScrollBarSubLine;
  const QRect button = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, &bar);
  for (int guard = 0; bar.value() != value && guard < 64; ++guard) {
    clickAt(bar.mapTo(&content(), button.center()));
  }
  ASSERT_EQ(bar.value(), value);
}

void LiveInstrument::chooseInstrument(int index) {
  auto& popup = control<QComboBox>(content(), "MusicPopupMenu");
  QAbstractItemView* list = popup.view();
  QWidget* listWindow = list->window();
  const QModelIndex item = popup.model()->index(index, 0);
  // On a busy machine a click can land while the list is still settling; it then opens nothing,
  // or closes the list without a choice, as it would for a player, who simply tries again.
  for (int attempt = 0; attempt < 3 && popup.currentIndex() != index; ++attempt) {
    click("MusicPopupMenu");
    if (!QTest::qWaitForWindowExposed(listWindow, 2000)) {
      continue;
    }
    list->scrollTo(item, QAbstractItemView::PositionAtCenter);
    // The popup ignores a release that comes too soon after it opened, as from the click that
    // opened it; a player's second click comes later.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // Aims where the list itself says the item is now, once its scrolling has settled.
    const auto itemCentre = [&] { return list->visualRect(item).center(); };
    // A list that never settles is missed, and the next attempt or the check below tells.
    static_cast<void>(QTest::qWaitFor([&] {
      return list->viewport()->rect().contains(itemCentre()) && list->indexAt(itemCentre()) == item;
    }));
    QTest::mouseClick(listWindow->windowHandle(), Qt::LeftButton, {},
                      list->viewport()->mapTo(listWindow, itemCentre()));
    static_cast<void>(QTest::qWaitFor([listWindow] { return !listWindow->isVisible(); }));
  }
  ASSERT_EQ(popup.currentIndex(), index);
}

int LiveInstrument::quitWithTheShortcut() {
  QTimer::singleShot(0, &app(), [this] { type(Qt::Key_Q, QString(QChar(17)), Qt::ControlModifier); });
  QTimer::singleShot(5000, &app(), [] { QCoreApplication::exit(99); });
  return app().exec();
}

QColor LiveInstrument::colourOf(std::string_view pad) { return control<Oval>(content(), pad).fillColor(); }

std::vector<std::string> LiveInstrument::litPads() {
  std::vector<std::string> lit;
  for (const Pad& pad : kPads) {
    if (colourOf(pad.name) != toQColor(coloursOf(pad.baseNote).rest)) {
      lit.emplace_back(pad.name);
    }
  }
  return lit;
}
