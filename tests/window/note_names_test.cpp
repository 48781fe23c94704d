// Note names on the pads and piano keys: off at first, shown and hidden with Ctrl+N or the
// preferences' box, written where the eye finds them on every colour, and remembered for the next
// start. The eyes are the window's own rendering.
#include "scratch_home.h"

#include "play/colours.h"
#include "play/note_name.h"
#include "play/pads.h"
#include "play/piano.h"
#include "window/controls.h"
#include "window/preferences_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QTest>

#include <cstdlib>

namespace {

// The pixels of part (in the content's coordinates) nearer the letters' colour than the fill's:
// letters, their smoothed edges included; where none were drawn there are none.
int letterPixels(const QImage& image, QRect part, QColor fill) {
  const QColor letters = labelColourOn(fill);
  const auto distance = [](QColor one, QColor other) {
    return std::abs(one.red() - other.red()) + std::abs(one.green() - other.green()) +
           std::abs(one.blue() - other.blue());
  };
  int count = 0;
  for (int y = part.top(); y <= part.bottom(); ++y) {
    for (int x = part.left(); x <= part.right(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      count += distance(pixel, letters) < distance(pixel, fill) ? 1 : 0;
    }
  }
  return count;
}

// Where a pad's name is written: its middle, well inside the ring.
QRect middleOf(const QWidget& pad) {
  const QRect box = pad.geometry();
  return QRect(box.center() - QPoint(box.width() / 4, box.height() / 4), box.size() / 2);
}

// Where a key's name is written: the middle half of the lower third of its face, clear of the
// borders (its own, and a neighbour's that overlaps it) and of any black key lying over it.
QRect footOf(const QWidget& key, const QWidget& content) {
  const QRect box(key.mapTo(&content, QPoint(0, 0)), key.size());
  return QRect(box.left() + box.width() / 4, box.bottom() - box.height() / 3, box.width() / 2, box.height() / 3 - 2);
}

class NoteNames : public InstrumentInScratchHome {
protected:
  // A shortcut reaches only the active window: the preferences may have been.
  void pressCtrlN() {
    if (QApplication::activeWindow() != &window()) {
      window().activateWindow();
    }
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    type(Qt::Key_N, QString(QChar(14)), Qt::ControlModifier);
  }
  QImage seen() { return content().grab().toImage(); }
  Oval& pad(const Pad& pad) { return control<Oval>(content(), pad.name); }
  Rectangle& key(const PianoKey& key) { return control<Rectangle>(content(), key.name); }

  // Whether every pad and every key shows its name in letters that stand out from its colour.
  void expectEveryNameWritten(bool shown) {
    const QImage image = seen();
    for (const Pad& each : kPads) {
      Oval& oval = pad(each);
      EXPECT_EQ(oval.label().toStdString(), shown ? noteName(each.baseNote) : "") << each.name;
      EXPECT_EQ(oval.accessibleName().toStdString(), noteName(each.baseNote)) << each.name;
      const int letters = letterPixels(image, middleOf(oval), oval.fillColor());
      if (shown) {
        EXPECT_GT(letters, 5) << each.name << " shows no name";
      } else {
        EXPECT_EQ(letters, 0) << each.name << " shows a name";
      }
    }
    for (const PianoKey& each : kPianoKeys) {
      Rectangle& rectangle = key(each);
      EXPECT_EQ(rectangle.label().toStdString(), shown ? noteName(each.baseNote) : "") << each.name;
      EXPECT_EQ(rectangle.accessibleName().toStdString(), noteName(each.baseNote)) << each.name;
      // Two of the three D♯5 keys lie over the third, which cannot be seen.
      if (each.name == "Rectangle21") {
        continue;
      }
      const int letters = letterPixels(image, footOf(rectangle, content()), rectangle.fillColor());
      if (shown) {
        EXPECT_GT(letters, 5) << each.name << " shows no name";
      } else {
        EXPECT_EQ(letters, 0) << each.name << " shows a name";
      }
    }
  }
};

TEST_F(NoteNames, AreOffAtFirstAndCtrlNShowsThemOnEveryPadAndKeyAndHidesThemAgain) {
  expectEveryNameWritten(false);
  const QImage without = seen();
  pressCtrlN();
  expectEveryNameWritten(true);
  if (const char* folder = std::getenv("ZUMORI_SCREENSHOTS")) {
    window().grab().save(QDir(folder).filePath("note-names.png"));
  }
  pressCtrlN();
  expectEveryNameWritten(false);
  EXPECT_TRUE(seen() == without) << "hiding the names left something behind";

  // A lit pad keeps its name, in letters that read on the lit colour, and plays as ever.
  pressCtrlN();
  click("Oval1");
  EXPECT_EQ(litPads(), std::vector<std::string>{"Oval1"});
  expectEveryNameWritten(true);
  EXPECT_FALSE(takeCalls().empty());
}

TEST_F(NoteNames, AreRememberedForTheNextStartAndFollowThePreferencesBox) {
  pressCtrlN();
  close();
  InstrumentInScratchHome::SetUp();
  expectEveryNameWritten(true);

  QCheckBox& box = openPreferencesWithTheShortcut().noteNames();
  EXPECT_TRUE(box.isChecked());
  box.click();  // as a player unticks it
  expectEveryNameWritten(false);
  pressCtrlN();
  EXPECT_TRUE(box.isChecked()) << "the box follows the shortcut";
  box.click();
  close();
  InstrumentInScratchHome::SetUp();
  expectEveryNameWritten(false);
}

// Every colour a name is written on: each pitch class's rest and lit colours, and the keys'.
TEST(NoteNameColours, ReadOnEveryPadAndKeyColourAtAContrastOfAtLeastFourAndAHalf) {
  std::vector<Rgb> colours{{255, 255, 255}, {0, 0, 0}};
  for (std::int64_t note = 0; note < 12; ++note) {
    colours.push_back(coloursOf(note).rest);
    colours.push_back(coloursOf(note).highlight);
  }
  for (const Rgb& colour : colours) {
    EXPECT_GE(contrastRatio(readableTextOn(colour), colour), 4.5)
        << int(colour.red) << "," << int(colour.green) << "," << int(colour.blue);
  }
}

TEST(NoteNameColours, ContrastIsMeasuredAsTheAccessibilityGuidelinesDo) {
  struct Case {
    Rgb first, second;
    double ratio;
  };
  for (const Case& c : {Case{{0, 0, 0}, {255, 255, 255}, 21.0}, Case{{255, 255, 255}, {0, 0, 0}, 21.0},
                        Case{{128, 128, 128}, {128, 128, 128}, 1.0}, Case{{119, 119, 119}, {255, 255, 255}, 4.48},
                        Case{{255, 0, 0}, {0, 0, 0}, 5.25}}) {
    EXPECT_NEAR(contrastRatio(c.first, c.second), c.ratio, 0.01);
  }
}

}  // namespace
