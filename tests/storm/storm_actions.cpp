/*
 * Turns a seed into an endless run of clicks, key presses and scroll bar moves, and prints an
 * action for the failure report. next() rolls a kind of action, fills it through the helpers and
 * ends by drawing its dice. The helpers share one engine, and nothing here looks at the
 * instrument, so the sequence depends on the seed and the aims alone. That is how storm_test.cpp
 * can rebuild a failing history with a second source. Adding, dropping or reordering a draw
 * changes what later draws give for the same seed.
 */
#include "storm/storm_actions.h"

#include <array>
#include <cmath>
#include <iomanip>
#include <limits>
#include <numbers>

namespace storm {
namespace {

// Items are drawn from 0 to 127, and closePopups in storm_test.cpp uses the number as a row of the
// popup's list.
constexpr int kItems = 128;
constexpr std::array<int, 2> kPitchRange = {1, 9};
constexpr std::array<int, 2> kVelocityRange = {1, 20};

// Every character the instrument plays or stops with, as the keyboard sends it.
constexpr std::u16string_view kPlayed = u"zxdcfvbhnjmk,.;/]\u00DBq2w3er5t6y7ui9o0p ";

// The Qt key a character's own key reports: letters and Latin-1 symbols as their upper case.
int qtKeyOf(QChar character) {
  const char16_t upper = character.toUpper().unicode();
  // For example z gives 0x5A, which is Qt::Key_Z, while ÿ has its upper case at U+0178, past
  // Latin-1, and so gives Key_unknown.
  return upper < 0x100 ? (upper == u' ' ? Qt::Key_Space : int(upper)) : Qt::Key_unknown;
}

struct NamedKey {
  Qt::Key key;
  const char16_t* text;
};
// Keys outside the table, with the text a keyboard gives them.
constexpr std::array<NamedKey, 16> kOtherKeys = {{
    {Qt::Key_Return, u"\r"}, {Qt::Key_Enter, u"\r"},   {Qt::Key_Escape, u"\x1b"}, {Qt::Key_Tab, u"\t"},
    {Qt::Key_Backtab, u""},  {Qt::Key_Backspace, u"\b"}, {Qt::Key_Delete, u"\x7f"}, {Qt::Key_F1, u""},
    {Qt::Key_Home, u""},     {Qt::Key_PageDown, u""},  {Qt::Key_Shift, u""},      {Qt::Key_Control, u""},
    {Qt::Key_Alt, u""},      {Qt::Key_Meta, u""},      {Qt::Key_CapsLock, u""},   {Qt::Key_1, u"1"},
}};

// Sent without text: keyCodeOf knows the arrows by their Qt key.
constexpr std::array<Qt::Key, 4> kArrows = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};

QString codePoint(char32_t code) { return QString::fromUcs4(&code, 1); }

}  // namespace

// There must be at least one aim, and no rectangle may be empty, or uniform() would be asked for a
// range whose high end lies below its low end.
ActionSource::ActionSource(std::uint64_t seed, std::vector<Aim> aims) : engine_(seed), aims_(std::move(aims)) {}

// The distribution is made anew for each draw, so the engine holds all the state that a replay has
// to repeat.
int ActionSource::uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }

// Mostly any double in [0, 1), now and then the very ends of the range, where truncation turns.
double ActionSource::die() {
  switch (uniform(0, 9)) {
    case 0: return 0.0;
    // The largest double below 1: times 12 it still truncates to 11, not 12.
    case 1: return std::nextafter(1.0, 0.0);
    case 2: return double(uniform(1, 11)) / 12.0;  // on a boundary of some draw's steps
    default: return std::uniform_real_distribution<double>(0.0, 1.0)(engine_);
  }
}

// The braces matter: they fix that x is drawn before y. As arguments in parentheses the two draws
// could come in either order, and a seed could then give other points under another compiler.
QPoint ActionSource::anyPoint() { return {uniform(-30, 1080), uniform(-60, 530)}; }

QPoint ActionSource::inside(const QRect& rect) {
  // QRect's right() and bottom() are the last pixels inside, so a left of 10 and a width of 5 give
  // 10 to 14, and both ends may be drawn.
  return {uniform(rect.left(), rect.right()), uniform(rect.top(), rect.bottom())};
}

// A point within two pixels of a control's outline: pad rims, key edges and the strips where
// keys overlap.
QPoint ActionSource::nearEdge() {
  const Aim& aim = aims_[static_cast<std::size_t>(uniform(0, int(aims_.size()) - 1))];
  const QRect& r = aim.rect;
  if (aim.round) {
    const double angle = std::uniform_real_distribution<double>(0.0, 2 * std::numbers::pi)(engine_);
    const double radius = r.width() / 2.0 + std::uniform_real_distribution<double>(-2.5, 2.5)(engine_);
    // QRectF keeps the half pixel that QRect::center() would round away: a 25 pixel pad at 0 has
    // its centre at 12.5, not 12.
    const QPointF centre = QRectF(r).center();
    // Floor picks the pixel that holds the point on both sides of zero; a plain cast would turn
    // -0.5 into 0 instead of -1.
    return {int(std::floor(centre.x() + radius * std::cos(angle))), int(std::floor(centre.y() + radius * std::sin(angle)))};
  }
  const int slack = uniform(-2, 2);
  switch (uniform(0, 3)) {
    case 0: return {r.left() + slack, uniform(r.top(), r.bottom())};
    // As right() is still inside, a slack of 1 or 2 falls outside the control and 0 to -2 within
    // it.
    case 1: return {r.right() + slack, uniform(r.top(), r.bottom())};
    case 2: return {uniform(r.left(), r.right()), r.top() + slack};
    default: return {uniform(r.left(), r.right()), r.bottom() + slack};
  }
}

Action ActionSource::key() {
  Action action{.kind = Action::Kind::Key};
  const QChar character(kPlayed[static_cast<std::size_t>(uniform(0, int(kPlayed.size()) - 1))]);
  action.qtKey = qtKeyOf(character);
  action.text = QString(character);
  if (uniform(0, 9) == 0) {
    action.modifiers = Qt::ShiftModifier;  // only the text counts, whatever the modifiers
  }
  return action;
}

// Keys and texts the table does not have: upper case, other keys, control characters, several
// characters at once, characters outside the Basic Multilingual Plane, half a surrogate pair.
Action ActionSource::oddKey() {
  Action action{.kind = Action::Kind::Key, .qtKey = Qt::Key_unknown};
  switch (uniform(0, 9)) {
    case 0: {
      const QChar letter(char16_t(u'a' + uniform(0, 25)));
      action.qtKey = qtKeyOf(letter);
      action.text = letter.toUpper();
      action.modifiers = Qt::ShiftModifier;
      break;
    }
    case 1: {
      const NamedKey& named = kOtherKeys[static_cast<std::size_t>(uniform(0, int(kOtherKeys.size()) - 1))];
      action.qtKey = named.key;
      action.text = QString::fromUtf16(named.text);
      break;
    }
    case 2: {
      // Ctrl with a letter; never Q, which quits.
      int letter = uniform(0, 24);
      // The 25 draws are spread over the letters without Q: 15 stays P, 16 becomes 17, which is R,
      // and 24 becomes 25, which is Z.
      letter += letter >= 'q' - 'a' ? 1 : 0;
      action.qtKey = Qt::Key_A + letter;
      // Ctrl with a letter gives its control character, so C, letter 2, sends U+0003.
      action.text = QString(QChar(char16_t(letter + 1)));
      action.modifiers = Qt::ControlModifier;
      break;
    }
    case 3: {
      const QChar letter(char16_t(u'a' + uniform(0, 25)));
      action.qtKey = qtKeyOf(letter);
      action.text = letter;
      action.modifiers = uniform(0, 1) == 0 ? Qt::AltModifier : Qt::MetaModifier;
      break;
    }
    case 4: action.text = QString(QChar(char16_t(uniform(0, 31)))); break;
    case 5:
      for (int count = uniform(2, 5); count > 0; --count) {
        action.text += QChar(kPlayed[static_cast<std::size_t>(uniform(0, int(kPlayed.size()) - 1))]);
      }
      // Only the first character decides the key code, so changing its case tests that the
      // playable ones behind it are ignored.
      if (uniform(0, 1) == 0) {
        action.text[0] = action.text[0].toUpper();
      }
      break;
    case 6: action.text = codePoint(char32_t(uniform(0x10000, 0x10FFFF))) + codePoint(U'x'); break;
    case 7: {
      int code = uniform(0x80, 0xFFFD);
      code = (code >= 0xD800 && code < 0xE000) ? 0xDB : code;  // Û itself now and then
      action.text = codePoint(char32_t(code));
      action.qtKey = qtKeyOf(action.text[0]);
      break;
    }
    // Made from a raw QChar, as half a pair is not a valid UTF-32 value for codePoint() to
    // convert.
    case 8: action.text = QString(QChar(char16_t(uniform(0xD800, 0xDFFF)))); break;
    default: break;  // no text at all
  }
  return action;
}

Action ActionSource::next() {
  Action action;
  // Out of 100 rolls, 50 are clicks (22 anywhere, 18 near an edge, 10 inside a control), 25
  // playing keys, 8 arrows, 14 odd keys and 3 bar moves.
  const int roll = uniform(0, 99);
  if (roll < 50) {
    action.kind = Action::Kind::Click;
    if (roll < 22) {
      action.point = anyPoint();
    } else if (roll < 40) {
      action.point = nearEdge();
    } else {
      action.point = inside(aims_[static_cast<std::size_t>(uniform(0, int(aims_.size()) - 1))].rect);
    }
    // Drawn for every click, since it isn't known here whether the popup will open; a quarter of
    // them close it with Escape.
    action.item = uniform(0, 3) == 0 ? -1 : uniform(0, kItems - 1);
  } else if (roll < 75) {
    action = key();
  } else if (roll < 83) {
    action = {.kind = Action::Kind::Key, .qtKey = kArrows[static_cast<std::size_t>(uniform(0, 3))]};
  } else if (roll < 97) {
    action = oddKey();
  } else {
    action.kind = Action::Kind::Bar;
    action.pitchBar = uniform(0, 1) == 0;
    const auto& range = action.pitchBar ? kPitchRange : kVelocityRange;
    action.value = uniform(range[0], range[1]);
  }
  // This has to come last: the key branches replace the whole action, which would set dice drawn
  // earlier back to zero.
  for (double& value : action.dice) {
    value = die();
  }
  return action;
}

std::ostream& operator<<(std::ostream& out, const Action& action) {
  switch (action.kind) {
    case Action::Kind::Click:
      out << "click at (" << action.point.x() << ", " << action.point.y() << ")";
      out << (action.item < 0 ? "; if the popup opens, Escape" : "; if the popup opens, choose item ")
          << (action.item < 0 ? "" : std::to_string(action.item));
      break;
    case Action::Kind::Key: {
      out << "key 0x" << std::hex << action.qtKey << std::dec << " text {";
      for (QChar character : action.text) {
        // The width holds for one output only and is set again for each character, so x prints as
        // U+0078; base, case and fill are put back for what follows.
        out << " U+" << std::hex << std::uppercase << std::setw(4) << std::setfill('0') << int(character.unicode())
            << std::dec << std::nouppercase << std::setfill(' ');
      }
      out << " } modifiers 0x" << std::hex << action.modifiers.toInt() << std::dec;
      break;
    }
    case Action::Kind::Bar:
      // Spelled as the control's own name, by which storm_test.cpp finds it.
      out << (action.pitchBar ? "PitchBar" : "VeclotityBar") << " to " << action.value;
      break;
  }
  out << " (dice";
  for (double value : action.dice) {
    // Seventeen significant digits are enough to read back exactly the same double.
    out << " " << std::setprecision(17) << value;
  }
  return out << ")";
}

}  // namespace storm
