// The menu bar never takes the keyboard from the instrument: a tap on Alt, Escape out of a menu
// and the mnemonics of the hidden menus all leave every key playing.
#include "instrument_fixture.h"

#include <QApplication>
#include <QMenuBar>
#include <QTest>

#include <functional>

using ::testing::ElementsAre;

namespace {

struct MenuBarCase {
  const char* name;
  std::function<void(InstrumentTest&)> before;
};

void PrintTo(const MenuBarCase& menuBarCase, std::ostream* out) { *out << menuBarCase.name; }

class MenuBarKeys : public InstrumentTest, public ::testing::WithParamInterface<MenuBarCase> {
public:
  using InstrumentTest::type;
  using InstrumentTest::window;
};

TEST_P(MenuBarKeys, LeaveEveryKeyPlaying) {
  GetParam().before(*this);
  ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
  takeCalls();

  type(Qt::Key_Right);
  EXPECT_EQ(state().MyPitch, 12) << "the right arrow";
  type(Qt::Key_E, QStringLiteral("e"), Qt::AltModifier);
  type(Qt::Key_F, QStringLiteral("f"), Qt::AltModifier);
  type(Qt::Key_Space, QStringLiteral(" "));
  EXPECT_THAT(takeCalls(), ElementsAre(PlayerCall::instrument(1), PlayerCall::on(88, 64), PlayerCall::instrument(1),
                                       PlayerCall::on(75, 64), PlayerCall::off(75)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuBarKeys,
    ::testing::Values(MenuBarCase{"RightAfterStartUp", [](InstrumentTest&) {}},
                      MenuBarCase{"AfterATapOnAlt",
                                  [](InstrumentTest& test) { static_cast<MenuBarKeys&>(test).type(Qt::Key_Alt); }},
                      MenuBarCase{"AfterEscapeOutOfAMenu",
                                  [](InstrumentTest& test) {
                                    // The first menu of the bar, opened with the mouse and left with Escape.
                                    QMenuBar& bar = *static_cast<MenuBarKeys&>(test).window().menuBar();
                                    QAction* first = bar.actions().constFirst();
                                    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.actionGeometry(first).center());
                                    if (QWidget* menu = QApplication::activePopupWidget()) {
                                      QTest::keyClick(menu, Qt::Key_Escape);
                                    }
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
