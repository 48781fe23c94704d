/*
 * Checks the built window against its design: size, title, each control's class, place and
 * stacking, the look at rest, and which control a click reaches where shapes overlap. Controls are
 * looked up by object name below content(), and their expected places come from kCatalogue,
 * whereas the points to click are written out by hand. Spies on the mouseDown signals of pads and
 * keys tell who received a click. Points are given in the content's coordinates, not the window's.
 */
#include "instrument_fixture.h"

#include "play/colours.h"
#include "play/pads.h"
#include "play/piano.h"
#include "window/catalogue.h"
#include "window/controls.h"
#include "window/qt_colour.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>

#include <map>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Window = InstrumentTest;

namespace {
// Gives the class name Qt's meta-object reports for a kind, to be compared as text. The switch has
// no default, so a compiler can warn when a new kind lacks its case.
const char* kindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Oval: return "Oval";
    case ControlKind::Rectangle: return "Rectangle";
    case ControlKind::Slider: return "QSlider";
    case ControlKind::ScrollBar: return "QScrollBar";
    case ControlKind::PopupMenu: return "QComboBox";
    case ControlKind::PushButton: return "QPushButton";
    case ControlKind::TextField: return "QLineEdit";
    case ControlKind::Timer: return "QTimer";
    case ControlKind::NotePlayer: return "NotePlayerControl";
  }
  // Reached only by a value outside the enumerators; no class has an empty name, so the comparison
  // in the test then fails.
  return "";
}
}  // namespace

TEST_F(Window, IsAFixedBlackWindowTitledZumori) {
  EXPECT_EQ(window().windowTitle(), "ZUMORI");
  EXPECT_EQ(content().size(), QSize(1050, 500));
  // Equal minimum and maximum sizes are what keeps a Qt window from being resized.
  EXPECT_EQ(window().minimumSize(), window().maximumSize());
  EXPECT_EQ(content().palette().color(QPalette::Window), QColor(0, 0, 0));
  EXPECT_TRUE(window().isVisible());
}

TEST_F(Window, HasEveryCatalogueControlWithItsKindPlaceAndStacking) {
  // Maps each control made to its index in the catalogue, which the stacking check below reads as
  // its height.
  std::map<const QObject*, int> order;
  for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
    const ControlSpec& design = kCatalogue[i];
    SCOPED_TRACE(std::string(design.name));
    QObject& made = control<QObject>(content(), design.name);
    EXPECT_STREQ(made.metaObject()->className(), kindName(design.kind));
    order[&made] = static_cast<int>(i);
    // Timers and the note player are no widgets and have no place to compare.
    if (auto* widget = qobject_cast<QWidget*>(&made)) {
      // Mapped to the content because some controls are children of Rectangle19, and their own
      // pos() counts from there.
      const QRect place(widget->mapTo(&content(), QPoint(0, 0)), widget->size());
      EXPECT_EQ(place, QRect(design.left, design.top, design.width, design.height));
    }
  }
  // Qt stacks siblings in the order of its children list: later is higher.
  for (QObject* parent : {static_cast<QObject*>(&content()), static_cast<QObject*>(&control<QWidget>(content(), "Rectangle19"))}) {
    // Starts below the first index, 0. Within one parent the catalogue indices must rise but may
    // skip: 3, 7, 9 passes, 7 before 3 fails.
    int previous = -1;
    for (QObject* child : parent->children()) {
      // Children that are not in the catalogue are passed over. Without this test, order[child]
      // would insert them with index 0.
      if (order.contains(child)) {
        EXPECT_GT(order[child], previous) << child->objectName().toStdString();
        previous = order[child];
      }
    }
  }
}

TEST_F(Window, ShowsPadsAtRestKeysInBlackAndWhiteAndHidesTheSlidersAndField) {
  for (const Pad& pad : kPads) {
    EXPECT_EQ(colourOf(pad.name), toQColor(coloursOf(pad.baseNote).rest)) << pad.name;
    EXPECT_TRUE(control<Oval>(content(), pad.name).isVisible());
  }
  for (const PianoKey& key : kPianoKeys) {
    EXPECT_EQ(control<Rectangle>(content(), key.name).fillColor(), isBlackKey(key) ? Qt::black : Qt::white) << key.name;
  }
  // Being hidden and being disabled are separate states in Qt, so both are checked.
  for (const char* hidden : {"PitchSlider", "VelocitySlider", "textfield"}) {
    EXPECT_FALSE(control<QWidget>(content(), hidden).isVisible()) << hidden;
    EXPECT_FALSE(control<QWidget>(content(), hidden).isEnabled()) << hidden;
  }
  EXPECT_EQ(control<QPushButton>(content(), "PushButton1").text(), "Randam Hit");
  EXPECT_EQ(control<QComboBox>(content(), "MusicPopupMenu").currentIndex(), 0);
  EXPECT_EQ(control<QTimer>(content(), "Mytimer").interval(), 1000);
}

// A click at each point lands on the named control, whatever lies beneath.
struct HitCase {
  // Printed by PrintTo when a case fails; it plays no part in the check.
  const char* what;
  QPoint point;
  const char* receiver;  // nullptr: no control
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in HitCase's namespace;
// otherwise a failure would show the struct's raw bytes.
void PrintTo(const HitCase& hitCase, std::ostream* out) { *out << hitCase.what; }

class WindowHits : public InstrumentTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(WindowHits, LandOnTheTopmostControl) {
  // The spies are held by pointer because a QSignalSpy is a QObject and cannot be copied or moved
  // into the map.
  std::map<QString, std::unique_ptr<QSignalSpy>> spies;
  for (Oval* pad : content().findChildren<Oval*>()) {
    spies[pad->objectName()] = std::make_unique<QSignalSpy>(pad, &Oval::mouseDown);
  }
  for (Rectangle* key : content().findChildren<Rectangle*>()) {
    spies[key->objectName()] = std::make_unique<QSignalSpy>(key, &Rectangle::mouseDown);
  }
  clickAt(GetParam().point);
  std::vector<std::string> received;
  // Every pad and key is asked, so a click that reached a second control as well would add a name
  // and fail the match. How often a control was hit is not looked at.
  for (const auto& [name, spy] : spies) {
    if (spy->count() > 0) {
      received.push_back(name.toStdString());
    }
  }
  if (GetParam().receiver == nullptr) {
    EXPECT_THAT(received, IsEmpty());
  } else {
    EXPECT_THAT(received, ElementsAre(GetParam().receiver));
  }
}

// Neighbouring points pin the edges to the pixel: at y 430, x 794 belongs to Rectangle21, 795 to
// Rectangle20 and 799 to Rectangle16. The tests are named by index because a GoogleTest name may
// not hold the spaces and signs of the descriptions.
INSTANTIATE_TEST_SUITE_P(
    OverlapPoints, WindowHits,
    ::testing::Values(HitCase{"Rectangle20 shows only at x 795..798", {795, 430}, "Rectangle20"},
                      HitCase{"right edge of that strip", {798, 440}, "Rectangle20"},
                      HitCase{"Rectangle21 lies over Rectangle20", {794, 430}, "Rectangle21"},
                      HitCase{"Rectangle21's left edge", {765, 466}, "Rectangle21"},
                      HitCase{"white key right of the D♯ keys", {799, 430}, "Rectangle16"},
                      HitCase{"Rectangle17 over Rectangle23", {867, 490}, "Rectangle17"},
                      HitCase{"Rectangle24 over Rectangle23", {914, 490}, "Rectangle24"},
                      HitCase{"Rectangle23 where it shows", {890, 490}, "Rectangle23"},
                      HitCase{"black key over two whites", {860, 430}, "Rectangle39"},
                      HitCase{"Rectangle40 inside Rectangle27", {1040, 430}, "Rectangle40"},
                      HitCase{"Rectangle27 below Rectangle40", {1040, 480}, "Rectangle27"},
                      HitCase{"Rectangle27 over Rectangle26", {1007, 490}, "Rectangle27"},
                      HitCase{"Rectangle44 above the strip", {40, 418}, "Rectangle44"},
                      HitCase{"Oval19 reaches above the top", {156, 0}, "Oval19"},
                      HitCase{"corner of Oval1's square", {382, 340}, nullptr},
                      HitCase{"corner of miniOval111's square", {181, 29}, nullptr},
                      HitCase{"between the pads", {20, 20}, nullptr}),
    [](const ::testing::TestParamInfo<HitCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(Window, TheWindowsTopLeftPixelPlaysNothing) {
  takeCalls();
  // The window's origin lies above the content, so the mapped point has a negative y.
  clickAt(content().mapFrom(&window(), QPoint(0, 0)));  // the menu bar's corner
  EXPECT_THAT(takeCalls(), IsEmpty());
  EXPECT_THAT(litPads(), IsEmpty());
}

TEST_F(Window, TheTinyOverlapOfOval12AndMiniOval21GoesToMiniOval21) {
  auto& below = control<Oval>(content(), "Oval12");
  auto& above = control<Oval>(content(), "miniOval21");
  // A mask counts from its own widget's corner, so each is moved by the widget's pos() before the
  // two are intersected. That needs both pads to have the content as their parent.
  const QRegion shared = below.mask().translated(below.pos()) & above.mask().translated(above.pos());
  // Stops the test if the pads no longer overlap, since an empty region has no first rectangle to
  // take a point from.
  ASSERT_FALSE(shared.isEmpty());
  QSignalSpy onAbove(&above, &Oval::mouseDown);
  QSignalSpy onBelow(&below, &Oval::mouseDown);
  // The corner of one of the region's own rectangles surely lies in it; the corner of its bounding
  // rectangle might not.
  clickAt(shared.begin()->topLeft());
  EXPECT_EQ(onAbove.count(), 1);
  EXPECT_EQ(onBelow.count(), 0);
}
