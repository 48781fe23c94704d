// What a screen reader finds in the window: every control named, the pads and keys as buttons
// that play when pressed.
#include "instrument_fixture.h"

#include "play/note_name.h"
#include "play/pads.h"
#include "play/piano.h"
#include "window/controls.h"

#include <QAccessible>
#include <QGuiApplication>

namespace {

QAccessibleInterface& accessible(QWidget& widget) {
  QAccessibleInterface* found = QAccessible::queryAccessibleInterface(&widget);
  if (found == nullptr) {
    throw std::runtime_error("no accessible interface for " + widget.objectName().toStdString());
  }
  return *found;
}

std::string spokenName(QWidget& widget) { return accessible(widget).text(QAccessible::Name).toStdString(); }

}  // namespace

TEST(NoteNames, CountOctavesFromMiddleCAsC4) {
  const std::vector<std::pair<std::int64_t, const char*>> cases = {
      {60, "C4"}, {61, "C♯4"}, {59, "B3"}, {48, "C3"}, {75, "D♯5"}, {84, "C6"},
      {85, "C♯6"}, {0, "C-1"}, {127, "G9"}, {-1, "B-2"}, {-12, "C-2"}};
  for (const auto& [note, name] : cases) {
    EXPECT_EQ(noteName(note), name) << note;
  }
}

using Accessibility = InstrumentTest;

TEST_F(Accessibility, EveryPadAndKeyIsAButtonNamedAfterItsNote) {
  const auto expectButtonNamedAfter = [](QWidget& widget, std::int64_t note) {
    EXPECT_EQ(accessible(widget).role(), QAccessible::Button) << widget.objectName().toStdString();
    EXPECT_EQ(spokenName(widget), noteName(note)) << widget.objectName().toStdString();
  };
  for (const Pad& pad : kPads) {
    expectButtonNamedAfter(control<Oval>(content(), pad.name), pad.baseNote);
  }
  for (const PianoKey& key : kPianoKeys) {
    expectButtonNamedAfter(control<Rectangle>(content(), key.name), key.baseNote);
  }
  // A few a player can check by eye: the ends of the field and of the strip, middle C.
  EXPECT_EQ(spokenName(control<Oval>(content(), "Oval19")), "C3");
  EXPECT_EQ(spokenName(control<Oval>(content(), "Oval1")), "C4");
  EXPECT_EQ(spokenName(control<Oval>(content(), "miniOval1")), "C♯4");
  EXPECT_EQ(spokenName(control<Oval>(content(), "Oval22")), "C6");
  EXPECT_EQ(spokenName(control<Rectangle>(content(), "Rectangle40")), "C♯6");
}

TEST_F(Accessibility, TheOtherControlsSayWhatTheySet) {
  struct Named {
    const char* control;
    QAccessible::Role role;
    const char* name;
  };
  for (const Named& named : {Named{"PitchBar", QAccessible::ScrollBar, "Transposition"},
                             Named{"VeclotityBar", QAccessible::ScrollBar, "Velocity"},
                             Named{"PushButton1", QAccessible::Button, "Randam Hit"}}) {
    auto& widget = control<QWidget>(content(), named.control);
    EXPECT_EQ(accessible(widget).role(), named.role) << named.control;
    EXPECT_EQ(spokenName(widget), named.name) << named.control;
  }
  // On Linux Qt speaks a combo box's current item as its name, and what the box chooses through
  // the label whose buddy it is.
  auto& popup = control<QWidget>(content(), "MusicPopupMenu");
  EXPECT_EQ(accessible(popup).role(), QAccessible::ComboBox);
  EXPECT_EQ(popup.accessibleName(), "Instrument");
  const auto labels = accessible(popup).relations(QAccessible::Label);
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels.front().first->text(QAccessible::Name).toStdString(), "Instrument");
}

TEST_F(Accessibility, PressingAPadOrKeyPlaysAsAClickDoes) {
  for (const char* name : {"Oval3", "miniOval41", "Rectangle1", "Rectangle20"}) {
    auto& widget = control<QWidget>(content(), name);
    QAccessibleActionInterface* actions = accessible(widget).actionInterface();
    ASSERT_NE(actions, nullptr) << name;
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction())) << name;

    // The second of two clicks, so that the press starts from the same state as the click did.
    click(name);
    takeCalls();
    click(name);
    const std::vector<PlayerCall> clicked = takeCalls();
    const std::vector<std::string> litByClick = litPads();
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(takeCalls(), clicked) << name;
    EXPECT_EQ(litPads(), litByClick) << name;
    EXPECT_FALSE(clicked.empty()) << name;
  }
}

TEST_F(Accessibility, TheWindowCarriesTheApplicationIdOfItsLauncher) {
  EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), ZUMORI_APP_ID);
}
