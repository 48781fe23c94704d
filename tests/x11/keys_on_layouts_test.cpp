// Real key presses on a real X server with the layouts players use switched on it (French AZERTY,
// German QWERTZ, US Dvorak): by place, every key of the typing block plays what a US keyboard plays
// by letters in the same place, and nothing where that plays nothing; by letters, a key plays what
// the active layout makes it type, as it always has.
#include "instrument_fixture.h"
#include "private_x.h"
#include "scoped_environment.h"

#include "play/keyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <ostream>

namespace {

// Far longer than a key takes to reach the window, so that a busy machine never fails a test.
constexpr int kKeyLimitMs = 5000;

using Layout = std::vector<std::string>;  // setxkbmap's arguments
using Heard = std::map<unsigned, std::vector<std::int64_t>>;  // X key code -> the notes it started

// The X key codes of the typing block's four rows: the digits', q's, a's and z's.
std::vector<unsigned> typingBlock() {
  std::vector<unsigned> codes;
  for (const auto& [first, last] : {std::pair{10U, 21U}, {24U, 35U}, {38U, 48U}, {52U, 61U}}) {
    for (unsigned code = first; code <= last; ++code) {
      codes.push_back(code);
    }
  }
  return codes;
}

// Counts the key releases the application hears. X delivers a key's release after its press, so
// once the release is in, the press has been played.
class Releases : public QObject {
public:
  int count = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    count += event->type() == QEvent::KeyRelease ? 1 : 0;
    return false;
  }
};

class OnX : public LiveInstrument {
protected:
  static void SetUpTestSuite() { x_ = std::make_unique<PrivateX>(); }
  static void TearDownTestSuite() { x_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    environment_.set("HOME", home_.path().toStdString());
    environment_.set("XDG_CONFIG_HOME", home_.filePath("config").toStdString());
    environment_.set("DISPLAY", x_->display());
    environment_.set("QT_QPA_PLATFORM", "xcb");
  }

  // Starts the instrument on the layout with the keys playing as keys says, presses each key in
  // turn, and ends it: the notes each key started.
  Heard press(const Layout& layout, KeysPlay keys, const std::vector<unsigned>& codes) {
    x_->useLayout(layout);
    RecordingPlayer* player = nullptr;
    start(
        [&player] {
          auto recording = std::make_unique<RecordingPlayer>();
          player = recording.get();
          return recording;
        },
        MidiBackend::None, {}, keys);
    Releases releases;
    QApplication::instance()->installEventFilter(&releases);
    Heard heard;
    for (const unsigned code : codes) {
      const std::size_t before = player->calls.size();
      const int released = releases.count;
      x_->pressKey(code);
      EXPECT_TRUE(QTest::qWaitFor([&] { return releases.count > released; }, kKeyLimitMs)) << "key " << code;
      for (std::size_t i = before; i < player->calls.size(); ++i) {
        const PlayerCall& call = player->calls[i];
        if (call.kind == PlayerCall::Kind::Note && call.second > 0) {
          heard[code].push_back(call.first);
        }
      }
    }
    QApplication::instance()->removeEventFilter(&releases);
    close();
    return heard;
  }

  static std::unique_ptr<PrivateX> x_;

private:
  QTemporaryDir home_;
  ScopedEnvironment environment_;
};

std::unique_ptr<PrivateX> OnX::x_;

std::string nameOf(const Layout& layout) {
  std::string name;
  for (const std::string& part : layout) {
    name += part.front() == '-' ? "" : part;
  }
  return name;
}

class ByPlace : public OnX, public ::testing::WithParamInterface<Layout> {};

TEST_P(ByPlace, EveryKeyPlaysWhatAUsKeyboardPlaysInItsPlace) {
  const Heard us = press({"us"}, KeysPlay::ByLetters, typingBlock());
  // The US keyboard itself, as the key table has it: z is B3, q is C5, a nothing.
  ASSERT_EQ(us.at(52), std::vector<std::int64_t>{59});
  ASSERT_EQ(us.at(24), std::vector<std::int64_t>{72});
  ASSERT_EQ(us.count(38), 0U) << "a plays nothing";

  EXPECT_EQ(press(GetParam(), KeysPlay::ByPlace, typingBlock()), us);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ByPlace,
                         ::testing::Values(Layout{"us"}, Layout{"fr"}, Layout{"de"}, Layout{"us", "-variant", "dvorak"}),
                         [](const auto& info) { return nameOf(info.param); });

struct LetterCase {
  Layout layout;
  Heard expected;  // what each key pressed plays, none where it plays nothing
};

void PrintTo(const LetterCase& row, std::ostream* out) { *out << nameOf(row.layout); }

class ByLetters : public OnX, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(ByLetters, EachKeyPlaysWhatTheLayoutMakesItType) {
  std::vector<unsigned> codes;
  Heard expected;
  for (const auto& [code, notes] : GetParam().expected) {
    codes.push_back(code);
    if (!notes.empty()) {
      expected[code] = notes;
    }
  }
  EXPECT_EQ(press(GetParam().layout, KeysPlay::ByLetters, codes), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ByLetters,
    ::testing::Values(
        // AZERTY: a where a US keyboard has q, q where it has a, w and z swapped, m on ;'s place.
        LetterCase{{"fr"}, {{24, {}}, {38, {72}}, {52, {74}}, {25, {59}}, {47, {69}}}},
        // QWERTZ: z and y swapped.
        LetterCase{{"de"}, {{29, {59}}, {52, {81}}, {53, {60}}}},
        // Dvorak: ; on z's place, q on x's, ' on q's, , on w's.
        LetterCase{{"us", "-variant", "dvorak"}, {{52, {73}}, {53, {72}}, {24, {}}, {25, {71}}}}),
    [](const auto& info) { return nameOf(info.param.layout); });

}  // namespace
