// The computer keys by their place: the key where a US keyboard has z plays B3 whatever the layout
// makes it type, and so on along both rows; keys outside the rows play nothing, the space bar and
// the arrows work as ever, and Ctrl keeps its shortcuts. By letters (the default) a key plays what
// it types. The choice applies at once from the preferences, is remembered for the next start, and
// the command line's holds for its run only. A key press is made here as X11 and Wayland make it:
// its place as the native scan code, its text from the layout; the real X server's own key presses
// under real layouts are tested beside the other X tests.
#include "scratch_home.h"

#include "play/keyboard.h"
#include "settings/notes.h"
#include "window/preferences_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QTest>

#include <optional>
#include <ostream>

namespace {

// Linux's codes for the places the cases press (as on a US keyboard).
constexpr KeyPlace kPlaceOf2 = 3, kPlaceOfQ = 16, kPlaceOfRightBracket = 27, kPlaceOfA = 30, kPlaceOfSemicolon = 39,
                   kPlaceOfZ = 44, kPlaceOfSpace = 57;

class KeysByPlace : public InstrumentInScratchHome {
protected:
  // A key pressed and released as the window system hands it over: at place (none: a platform that
  // does not tell), typing text on the active layout.
  void press(std::optional<KeyPlace> place, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             Qt::Key key = Qt::Key_unknown) {
    const auto scanCode = static_cast<quint32>(place ? *place + kNativeScanCodeOffset : 0);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent event(type, key, modifiers, scanCode, 0, 0, text);
      QApplication::sendEvent(focus, &event);
    }
  }

  // The notes the presses since the last look started, in order.
  std::vector<std::int64_t> notesStarted() {
    std::vector<std::int64_t> notes;
    for (const PlayerCall& call : takeCalls()) {
      if (call.kind == PlayerCall::Kind::Note && call.second > 0) {
        notes.push_back(call.first);
      }
    }
    return notes;
  }

  // Picks in the preferences with the arrow keys on the list, as a player does, and closes them.
  void choose(KeysPlay keys) {
    PreferencesDialog& dialog = openPreferencesWithTheShortcut();
    QComboBox& list = dialog.keysPlay();
    list.setFocus();
    QTest::keyClick(&list, keys == KeysPlay::ByPlace ? Qt::Key_Down : Qt::Key_Up);
    dialog.close();
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
  }
};

struct KeyCase {
  const char* name;
  std::optional<KeyPlace> place;
  const char16_t* text;  // what the layout types there
  Qt::KeyboardModifiers modifiers;
  std::vector<std::int64_t> byPlace;
  std::vector<std::int64_t> byLetters;
};

void PrintTo(const KeyCase& row, std::ostream* out) { *out << row.name; }

class EachKey : public KeysByPlace, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(EachKey, PlaysByItsPlaceOrByItsLetterAsChosen) {
  const KeyCase& key = GetParam();
  const QString text = QString::fromUtf16(key.text);
  press(key.place, text, key.modifiers);
  EXPECT_EQ(notesStarted(), key.byLetters) << "by letters";
  choose(KeysPlay::ByPlace);
  takeCalls();
  press(key.place, text, key.modifiers);
  EXPECT_EQ(notesStarted(), key.byPlace) << "by place";
}

INSTANTIATE_TEST_SUITE_P(
    OnAzertyAndWithout, EachKey,
    ::testing::Values(
        // AZERTY moves the letters: w where a US keyboard has z, a where it has q, m where it has ;.
        KeyCase{"ZPlaceTypingW", kPlaceOfZ, u"w", Qt::NoModifier, {59}, {74}},
        KeyCase{"QPlaceTypingA", kPlaceOfQ, u"a", Qt::NoModifier, {72}, {}},
        KeyCase{"APlaceTypingQ", kPlaceOfA, u"q", Qt::NoModifier, {}, {72}},
        KeyCase{"SemicolonPlaceTypingM", kPlaceOfSemicolon, u"m", Qt::NoModifier, {73}, {69}},
        KeyCase{"RightBracketPlaceTypingDollar", kPlaceOfRightBracket, u"$", Qt::NoModifier, {75}, {}},
        // Right of /, where Japanese and Brazilian keyboards have a key: E5 by place, as Û by letters.
        KeyCase{"RightOfSlashTypingBackslash", kPlaceRightOfSlash, u"\\", Qt::NoModifier, {76}, {}},
        // Its digits' row types é, ", ' without Shift: by place Shift changes nothing.
        KeyCase{"TwoPlaceTypingEAcute", kPlaceOf2, u"é", Qt::NoModifier, {73}, {}},
        KeyCase{"TwoPlaceWithShiftTypingTwo", kPlaceOf2, u"2", Qt::ShiftModifier, {73}, {73}},
        // A key with Ctrl held is not a note, by place as by letters.
        KeyCase{"ZPlaceWithCtrl", kPlaceOfZ, u"\u0017", Qt::ControlModifier, {}, {}},
        // A platform that tells no place: the letter says it.
        KeyCase{"NoPlaceTypingX", std::nullopt, u"x", Qt::NoModifier, {60}, {60}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeysByPlace, TheSpaceBarAndTheArrowsWorkAsEverByPlace) {
  choose(KeysPlay::ByPlace);
  press(kPlaceOfZ, "w");
  ASSERT_EQ(notesStarted(), std::vector<std::int64_t>{59});
  press(kPlaceOfSpace, " ", Qt::NoModifier, Qt::Key_Space);
  EXPECT_EQ(takeCalls(), std::vector<PlayerCall>{PlayerCall::off(59)});
  const std::int64_t pitch = state().MyPitch;
  press(106 /* where the right arrow is */, {}, Qt::NoModifier, Qt::Key_Right);
  EXPECT_EQ(state().MyPitch, pitch + kOctave) << "the right arrow transposes an octave up";
}

TEST_F(KeysByPlace, TheChoiceIsRememberedForTheNextStartAndTheCommandLinesHoldsForItsRunOnly) {
  choose(KeysPlay::ByPlace);
  close();
  InstrumentInScratchHome::SetUp();
  EXPECT_EQ(window().keysPlay(), KeysPlay::ByPlace);
  press(kPlaceOfZ, "w");
  EXPECT_EQ(notesStarted(), std::vector<std::int64_t>{59});
  EXPECT_EQ(openPreferencesWithTheShortcut().keysPlay().currentIndex(), 1) << "the list shows the choice";

  // Started once by letters from the command line: that run plays by letters, the next by place.
  close();
  start([] { return std::make_unique<RecordingPlayer>(); }, MidiBackend::None, {}, KeysPlay::ByLetters);
  EXPECT_EQ(window().keysPlay(), KeysPlay::ByLetters);
  close();
  InstrumentInScratchHome::SetUp();
  EXPECT_EQ(window().keysPlay(), KeysPlay::ByPlace);
}

}  // namespace
