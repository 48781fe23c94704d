/*
 * Works out, from its own copy of the design tables, which control a point hits and what an input
 * does to the instrument. targetsAt and keyCodeOf turn positions and key events into the pads,
 * keys and codes that the Rules methods take. Those methods change state_ and, through call,
 * append to steps_ the player call together with the pad colours at that moment, so the order of
 * colour changes and calls is part of the result. LastPitch links the inputs: a note stores it and
 * later note-offs stop it. A pad's index is its base note less 48 throughout.
 */
#include "storm/rules_model.h"

#include <Qt>

#include <algorithm>
#include <cmath>

namespace storm {
namespace {

// ---- The design tables, restated. -------------------------------------------------------------

constexpr std::int64_t kLowestPad = 48;  // C3; pads run chromatically up to C6
constexpr std::int64_t kCentreLow = 60;  // the centre group is C4 to C5
constexpr std::int64_t kCentreHigh = 72;

// Pads by base note, 48 upwards.
constexpr std::array<std::string_view, kPadCount> kPadNames = {
    "Oval19", "miniOval111", "Oval18", "miniOval211", "Oval17", "Oval16", "miniOval311", "Oval14",
    "miniOval411", "Oval10", "miniOval511", "Oval9", "Oval1", "miniOval1", "Oval2", "miniOval2",
    "Oval3", "Oval4", "miniOval3", "Oval5", "miniOval4", "Oval6", "miniOval5", "Oval7", "Oval8",
    "miniOval11", "Oval11", "miniOval21", "Oval12", "Oval13", "miniOval31", "Oval15", "miniOval41",
    "Oval20", "miniOval51", "Oval21", "Oval22"};

// Restored in this order by every trigger that restores.
constexpr std::array<std::string_view, 13> kRestoreOrder = {
    "Oval1", "Oval2", "Oval3", "Oval4", "Oval5", "Oval6", "Oval7", "Oval8",
    "miniOval1", "miniOval2", "miniOval3", "miniOval4", "miniOval5"};

struct PitchClassColours {
  Rgb rest;
  Rgb highlight;
};
// isSharpNote recognises a sharp by this resting colour, so no natural may be given the same one.
constexpr Rgb kSharpRest{255, 255, 128};
constexpr Rgb kSharpLit{255, 255, 64};
// C, C♯, D, D♯, E, F, F♯, G, G♯, A, A♯, B.
constexpr std::array<PitchClassColours, 12> kColours = {{
    {{255, 128, 128}, {255, 0, 0}},   {kSharpRest, kSharpLit},
    {{255, 192, 255}, {255, 128, 192}}, {kSharpRest, kSharpLit},
    {{128, 0, 255}, {160, 32, 255}},  {{0, 128, 128}, {0, 192, 192}},
    {kSharpRest, kSharpLit},          {{128, 128, 255}, {192, 192, 255}},
    {kSharpRest, kSharpLit},          {{0, 64, 128}, {0, 96, 160}},
    {kSharpRest, kSharpLit},          {{0, 0, 128}, {0, 0, 255}},
}};

// Where each visible control lies, by creation order (a later one lies on top). Pads are
// circles of the given size.
struct Place {
  std::string_view name;
  int order;
  int left, top, width, height;
};

constexpr std::array<Place, 37> kPadPlaces = {{
    {"Oval1", 4, 312, 270, 72, 72},     {"Oval3", 5, 437, 294, 72, 72},
    {"Oval4", 6, 501, 247, 72, 72},     {"Oval5", 7, 559, 294, 72, 72},
    {"Oval6", 8, 621, 241, 72, 72},     {"Oval7", 9, 674, 294, 72, 72},
    {"Oval8", 10, 746, 270, 72, 72},    {"miniOval1", 11, 342, 228, 42, 42},
    {"miniOval2", 12, 455, 228, 42, 42}, {"miniOval3", 13, 548, 210, 42, 42},
    {"miniOval4", 14, 595, 210, 42, 42}, {"miniOval5", 15, 692, 242, 42, 42},
    {"Oval2", 16, 382, 241, 72, 72},    {"Oval9", 19, 267, 247, 48, 48},
    {"Oval10", 20, 231, 210, 48, 48},   {"Oval11", 21, 789, 230, 48, 48},
    {"Oval12", 22, 838, 247, 48, 48},   {"Oval13", 23, 880, 219, 48, 48},
    {"Oval14", 24, 180, 194, 48, 48},   {"Oval15", 25, 899, 170, 48, 48},
    {"Oval16", 26, 148, 150, 48, 48},   {"Oval17", 27, 148, 100, 48, 48},
    {"Oval18", 28, 138, 50, 48, 48},    {"Oval19", 29, 132, -1, 48, 48},
    {"Oval20", 30, 909, 117, 48, 48},   {"Oval21", 31, 940, 75, 48, 48},
    {"Oval22", 32, 940, 24, 48, 48},    {"miniOval111", 33, 180, 28, 30, 30},
    {"miniOval21", 34, 838, 219, 30, 30}, {"miniOval11", 35, 758, 236, 30, 30},
    {"miniOval211", 36, 189, 68, 30, 30}, {"miniOval31", 37, 865, 194, 30, 30},
    {"miniOval311", 38, 198, 126, 30, 30}, {"miniOval41", 39, 880, 143, 30, 30},
    {"miniOval411", 40, 231, 170, 30, 30}, {"miniOval51", 41, 909, 84, 30, 30},
    {"miniOval511", 42, 285, 210, 30, 30},
}};

struct KeyPlace {
  Place place;
  std::int64_t baseNote;
};

// Two keys lie inside another key (Rectangle20 in Rectangle19, Rectangle40 in Rectangle27); both
// are wholly within their parent, so the creation order alone decides.
constexpr std::array<KeyPlace, 40> kKeyPlaces = {{
    {{"Rectangle23", 1, 865, 424, 50, 76}, 79},  {{"Rectangle1", 46, 344, 424, 50, 76}, 60},
    {{"Rectangle2", 47, 394, 424, 49, 76}, 62},  {{"Rectangle3", 48, 444, 424, 50, 76}, 64},
    {{"Rectangle4", 49, 494, 424, 50, 76}, 65},  {{"Rectangle5", 50, 589, 424, 49, 76}, 69},
    {{"Rectangle6", 51, 542, 424, 49, 76}, 67},  {{"Rectangle7", 52, 635, 424, 49, 76}, 71},
    {{"Rectangle8", 53, 683, 424, 49, 76}, 72},  {{"Rectangle10", 54, 431, 424, 30, 43}, 63},
    {{"Rectangle11", 55, 528, 424, 30, 43}, 66}, {{"Rectangle12", 56, 573, 424, 30, 43}, 68},
    {{"Rectangle17", 57, 820, 424, 50, 76}, 77}, {{"Rectangle13", 58, 625, 424, 30, 43}, 70},
    {{"Rectangle9", 59, 379, 424, 30, 43}, 61},  {{"Rectangle15", 60, 727, 424, 49, 76}, 74},
    {{"Rectangle16", 61, 774, 424, 49, 76}, 76}, {{"Rectangle19", 62, 769, 424, 30, 43}, 75},
    {{"Rectangle20", 63, 769, 424, 30, 43}, 75}, {{"Rectangle18", 64, 720, 424, 30, 43}, 73},
    {{"Rectangle24", 65, 914, 424, 49, 76}, 81}, {{"Rectangle25", 66, 896, 424, 30, 43}, 80},
    {{"Rectangle26", 67, 959, 424, 49, 76}, 83}, {{"Rectangle30", 68, 144, 424, 50, 76}, 53},
    {{"Rectangle31", 69, 244, 424, 50, 76}, 57}, {{"Rectangle32", 70, 194, 424, 50, 76}, 55},
    {{"Rectangle33", 71, 290, 424, 54, 76}, 59}, {{"Rectangle35", 72, 177, 424, 30, 43}, 54},
    {{"Rectangle36", 73, 231, 424, 30, 43}, 56}, {{"Rectangle14", 74, 283, 424, 30, 43}, 58},
    {{"Rectangle38", 75, 941, 424, 30, 43}, 82}, {{"Rectangle21", 76, 765, 424, 30, 43}, 75},
    {{"Rectangle39", 77, 854, 424, 30, 43}, 78}, {{"Rectangle27", 78, 1006, 424, 49, 76}, 84},
    {{"Rectangle40", 79, 1025, 424, 30, 43}, 85}, {{"Rectangle22", 80, 0, 424, 50, 76}, 48},
    {{"Rectangle41", 81, 50, 424, 50, 76}, 50},  {{"Rectangle42", 82, 100, 424, 50, 76}, 52},
    {{"Rectangle45", 83, 90, 424, 30, 43}, 51},  {{"Rectangle44", 84, 33, 417, 30, 46}, 49},
}};

constexpr Place kPopup{"MusicPopupMenu", 18, 656, 24, 152, 34};
constexpr Place kButton{"PushButton1", 44, 463, 24, 119, 33};
constexpr Place kVelocityBar{"VeclotityBar", 85, 20, 100, 57, 218};
constexpr Place kPitchBar{"PitchBar", 86, 811, 378, 200, 15};
// Rectangle27 and Rectangle40 reach to 1055, so their last five columns lie outside the content
// and hit nothing.
constexpr int kContentWidth = 1050;
constexpr int kContentHeight = 500;

// Computer keyboard: each row plays its characters chromatically upwards.
constexpr std::u32string_view kLowerRow = U"zxdcfvbhnjmk,.;/]\u00DB";  // from B3 (59)
constexpr std::int64_t kLowerRowFrom = 59;
constexpr std::u32string_view kUpperRow = U"q2w3er5t6y7ui9o0p";  // from C5 (72)
constexpr std::int64_t kUpperRowFrom = 72;
// The two upper-row characters that stop the previous note first; the other characters of both
// rows let it ring on.
constexpr std::u32string_view kStopFirst = U"u2";
constexpr char32_t kSpace = 32;
constexpr char32_t kLeft = 28;
constexpr char32_t kRight = 29;
constexpr char32_t kUp = 30;
constexpr char32_t kDown = 31;

constexpr int kPitchMin = 1, kPitchMax = 9, kPitchMiddle = 5;
constexpr int kVelocityMin = 1, kVelocityMax = 20;

// The random hit.
constexpr std::array<std::array<int, 3>, 6> kTriadSteps = {{{0, 2, 4}, {0, 4, 2}, {2, 0, 4}, {2, 4, 0}, {4, 2, 0}, {4, 0, 2}}};
constexpr std::array<std::int64_t, 7> kMajor = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<std::int64_t, 5> kBlackIntervals = {1, 3, 6, 8, 10};
constexpr std::array<std::int64_t, 5> kOctaveShift = {12, -12, 0, 0, 0};
constexpr std::array<int, 3> kLongToneForPattern = {2, 0, 1};  // pattern 0: tone 2 is long, ...

// ---- Helpers. ---------------------------------------------------------------------------------

int pitchClass(std::int64_t note) { return static_cast<int>(((note % 12) + 12) % 12); }
bool isSharpNote(std::int64_t note) { return kColours[pitchClass(note)].rest == kSharpRest; }
const PitchClassColours& coloursOfPad(int pad) { return kColours[pitchClass(kLowestPad + pad)]; }

// A name that is not in the table gives kPadCount, one past the last pad, so callers must pass
// names that are.
int padNamed(std::string_view name) {
  return static_cast<int>(std::ranges::find(kPadNames, name) - kPadNames.begin());
}

// The interval of a triad degree. Degrees past B (a triad on F to B runs over the octave) are
// free for the implementer; this instrument plays the major-scale tone an octave up.
std::int64_t degreeInterval(int degree) { return 12 * (degree / 7) + kMajor[degree % 7]; }

enum class Inside { No, Maybe, Yes };

// Measures from the pixel's centre, hence the 0.5, and leaves a band of one pixel on either side
// of the edge undecided. Oval1 has its centre at (348, 306) and radius 36: along row 306, x = 382
// is inside (34.5), 383 undecided (35.5) and 385 outside (37.5).
Inside insideCircle(const Place& pad, int x, int y) {
  const double radius = pad.width / 2.0;
  const double dx = x + 0.5 - (pad.left + radius);
  const double dy = y + 0.5 - (pad.top + radius);
  const double distance = std::sqrt(dx * dx + dy * dy);
  if (distance < radius - 1.0) {
    return Inside::Yes;
  }
  return distance > radius + 1.0 ? Inside::No : Inside::Maybe;
}

// Left and top edges belong to the rectangle, right and bottom do not, so Rectangle1 (344 to 393)
// and Rectangle2 (from 394) share no pixel.
bool insideRect(const Place& place, int x, int y) {
  return x >= place.left && x < place.left + place.width && y >= place.top && y < place.top + place.height;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Rgb& colour) {
  return out << "RGB(" << colour.r << "," << colour.g << "," << colour.b << ")";
}

std::string_view padName(int pad) { return kPadNames[pad]; }
int padBaseNote(int pad) { return static_cast<int>(kLowestPad) + pad; }

PadColours State::restingPads() {
  PadColours pads;
  for (int pad = 0; pad < kPadCount; ++pad) {
    pads[pad] = coloursOfPad(pad).rest;
  }
  return pads;
}

std::ostream& operator<<(std::ostream& out, const State& state) {
  out << "MyInstrument " << state.MyInstrument << ", MyPitch " << state.MyPitch << ", MyVelocity "
      << state.MyVelocity << ", LastPitch " << state.LastPitch << ", PitchSlider " << state.pitchSlider
      << ", VelocitySlider " << state.velocitySlider << ", PitchBar " << state.pitchBar << ", VeclotityBar "
      << state.velocityBar << ", popup " << state.popupIndex << ", timer " << state.timerPeriod << " ms, lit:";
  for (int pad = 0; pad < kPadCount; ++pad) {
    if (state.pads[pad] != coloursOfPad(pad).rest) {
      out << " " << kPadNames[pad] << "=" << state.pads[pad];
    }
  }
  return out;
}

// Lists the acceptable targets from the top down, ending at the first control that surely contains
// the point. An empty Target stands for hitting nothing, so the result always has at least one
// entry.
std::vector<Target> targetsAt(int x, int y) {
  std::vector<Target> targets;
  if (x < 0 || y < 0 || x >= kContentWidth || y >= kContentHeight) {
    targets.push_back({});
    return targets;
  }
  struct Candidate {
    int order;
    Target target;
    Inside inside;
  };
  std::vector<Candidate> under;
  for (const Place& pad : kPadPlaces) {
    if (const Inside inside = insideCircle(pad, x, y); inside != Inside::No) {
      under.push_back({pad.order, {Target::Kind::Pad, padNamed(pad.name), pad.name}, inside});
    }
  }
  for (int key = 0; key < static_cast<int>(kKeyPlaces.size()); ++key) {
    if (insideRect(kKeyPlaces[key].place, x, y)) {
      under.push_back({kKeyPlaces[key].place.order, {Target::Kind::Key, key, kKeyPlaces[key].place.name}, Inside::Yes});
    }
  }
  const std::array<std::pair<const Place*, Target::Kind>, 4> others = {{{&kPopup, Target::Kind::Popup},
                                                                        {&kButton, Target::Kind::Button},
                                                                        {&kVelocityBar, Target::Kind::VelocityBar},
                                                                        {&kPitchBar, Target::Kind::PitchBar}}};
  for (const auto& [place, kind] : others) {
    if (insideRect(*place, x, y)) {
      under.push_back({place->order, {kind, 0, place->name}, Inside::Yes});
    }
  }
  // Later controls lie on top, so the highest order comes first. At (385, 430) Rectangle9 (order
  // 59) comes before Rectangle1 (46), and being a sure hit it is the only target returned.
  std::ranges::sort(under, std::greater{}, &Candidate::order);
  for (const Candidate& candidate : under) {
    targets.push_back(candidate.target);
    if (candidate.inside == Inside::Yes) {
      return targets;
    }
  }
  // Reached when nothing lies under the point or each candidate was a Maybe, so missing them all
  // is acceptable too.
  targets.push_back({});
  return targets;
}

char32_t keyCodeOf(int qtKey, const QString& text) {
  switch (qtKey) {
    case Qt::Key_Left: return kLeft;
    case Qt::Key_Right: return kRight;
    case Qt::Key_Up: return kUp;
    case Qt::Key_Down: return kDown;
    default: break;
  }
  if (text.isEmpty()) {
    return 0;
  }
  if (text.size() >= 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate()) {
    return QChar::surrogateToUcs4(text[0], text[1]);
  }
  return text[0].unicode();
}

// ---- The rules. -------------------------------------------------------------------------------

void Rules::call(PlayerCall playerCall) { steps_.push_back({playerCall, state_.pads}); }

// Covers notes 60 to 72 only. A natural pad outside that range keeps its highlight once pressed,
// since nothing in these rules resets it.
void Rules::restoreCentreGroup() {
  for (std::string_view name : kRestoreOrder) {
    const int pad = padNamed(name);
    state_.pads[pad] = coloursOfPad(pad).rest;
  }
}

// The order shows in the recorded steps, because call takes the pads as they are. With restore
// set, the instrument step still has the old colours, the note-off step has the centre group at
// rest, and the note step has the flash but not the highlight, which first appears in whatever
// step comes next.
void Rules::trigger(std::int64_t baseNote, bool restore, std::optional<int> highlight, bool noteOff,
                    std::optional<int> flash) {
  call(PlayerCall::instrument(state_.MyInstrument));
  if (restore) {
    restoreCentreGroup();
  }
  if (noteOff) {
    call(PlayerCall::off(state_.LastPitch));
  }
  if (flash) {
    state_.pads[*flash] = coloursOfPad(*flash).highlight;
  }
  const std::int64_t note = baseNote + state_.MyPitch;
  call({PlayerCall::Kind::Note, note, state_.MyVelocity});
  if (flash) {
    state_.pads[*flash] = coloursOfPad(*flash).rest;
  }
  // Stores the note as played, transposition included, so a later note-off still matches after
  // MyPitch has changed: pad 60 with MyPitch 12 stores 72.
  state_.LastPitch = note;
  if (highlight) {
    state_.pads[*highlight] = coloursOfPad(*highlight).highlight;
  }
}

void Rules::pressPad(int pad) {
  const std::int64_t base = padBaseNote(pad);
  const std::string_view name = kPadNames[pad];
  if (name == "miniOval111" || name == "miniOval11") {
    call(PlayerCall::off(60));
  }
  const bool centre = base >= kCentreLow && base <= kCentreHigh;
  // Sharps outside the centre group are lit for the note call alone, while the other pads remain
  // lit afterwards: 49 flashes, 50 and 61 stay lit.
  if (!centre && isSharpNote(base)) {
    trigger(base, true, std::nullopt, true, pad);
  } else {
    trigger(base, true, pad, true, std::nullopt);
  }
}

// The piano strip only sounds: it restores and lights no pad.
void Rules::pressKey(int key) { trigger(kKeyPlaces[key].baseNote, false, std::nullopt, true, std::nullopt); }

// Tries the two rows first, then space and the arrows; the first match decides and an unknown code
// changes nothing. The comparison is exact, so "Z" does nothing where "z" plays 59.
void Rules::keyDown(char32_t code) {
  if (const auto lower = kLowerRow.find(code); code != 0 && lower != std::u32string_view::npos) {
    const std::int64_t note = kLowerRowFrom + static_cast<std::int64_t>(lower);
    // ; and ] light the centre group's C♯ and D♯, not the pads of their own notes.
    const bool centreSharp = code == U';' || code == U']';
    // Passes false for the note-off, so a lower-row note joins whatever is still sounding. The
    // semicolon plays 73 but lights the pad of 61, index 13.
    trigger(note, true, static_cast<int>((centreSharp ? note - 12 : note) - kLowestPad), false, std::nullopt);
  } else if (const auto upper = kUpperRow.find(code); code != 0 && upper != std::u32string_view::npos) {
    const std::int64_t note = kUpperRowFrom + static_cast<std::int64_t>(upper);
    // The centre pad of the note's pitch class: an octave down, two for the notes above C6.
    const std::int64_t lit = note - (note <= 84 ? 12 : 24);
    // "q" (72) lights 60, "i" (84) lights 72 and "p" (88) lights 64, so the lit pad stays within
    // the centre group.
    trigger(note, true, static_cast<int>(lit - kLowestPad), kStopFirst.find(code) != std::u32string_view::npos, std::nullopt);
  } else if (code == kSpace) {
    // Comes before the call so that the note-off step already shows the centre group at rest.
    // LastPitch is kept, so a second space stops the same note again.
    restoreCentreGroup();
    call(PlayerCall::off(state_.LastPitch));
  } else if (code == kLeft || code == kRight) {
    stepSlider(state_.pitchSlider, kPitchMin, kPitchMax, code == kLeft ? -1 : 1);
  } else if (code == kUp || code == kDown) {
    stepSlider(state_.velocitySlider, kVelocityMin, kVelocityMax, code == kUp ? -1 : 1);
  }
}

// value has to be one of the two slider fields of state_ itself, not a copy, because its address
// decides which handler runs. With slidersClamp_ set, a step past the end changes nothing and
// returns early. Without it the value goes on past the end: pitch 10 is stored but leaves MyPitch
// alone, while velocity 21 gives 34.
void Rules::stepSlider(int& value, int minimum, int maximum, int by) {
  int next = value + by;
  if (slidersClamp_) {
    next = std::clamp(next, minimum, maximum);
  }
  if (next == value) {
    return;
  }
  value = next;
  if (&value == &state_.pitchSlider) {
    pitchValue(next);
  } else {
    velocityValue(next);
  }
}

// Moves in octaves around 5: 1 gives -48 and 9 gives 48. A value outside the range leaves MyPitch
// as it was.
void Rules::pitchValue(int value) {
  if (value >= kPitchMin && value <= kPitchMax) {
    state_.MyPitch = 12 * (value - kPitchMiddle);
  }
}

void Rules::velocityValue(int value) { state_.MyVelocity = 160 - 6 * value; }

// The bar's value is kept apart from the slider's. Both write MyPitch, so the last one to change
// wins, and neither moves the other. Showing the same value again does nothing.
void Rules::pitchBarShows(int value) {
  if (value != state_.pitchBar) {
    state_.pitchBar = value;
    pitchValue(value);
  }
}

void Rules::velocityBarShows(int value) {
  if (value != state_.velocityBar) {
    state_.velocityBar = value;
    velocityValue(value);
  }
}

void Rules::popupChose(int index) {
  if (index == state_.popupIndex) {
    return;  // the selection did not change, so there is no change event
  }
  state_.popupIndex = index;
  call(PlayerCall::off(state_.LastPitch));
  // No instrument call is made here: the new number, one above the zero-based index, goes to the
  // player with the next trigger or random hit.
  state_.MyInstrument = index + 1;
}

// Each die must be at least 0 and below 1: a 1 would give order 6, past the end of kTriadSteps. No
// pad is touched, so all the steps of a hit carry the same colours.
void Rules::randomHit(const Dice& dice) {
  call(PlayerCall::instrument(state_.MyInstrument));
  const auto whole = [](double value) { return static_cast<int>(std::trunc(value)); };
  const int root = whole(7 * dice[0]);
  const int order = whole(6 * dice[1]);
  const int pattern = whole(3 * dice[2]);
  const int selector = whole(12 * dice[3]);
  const int octave = whole(5 * dice[4]);
  // Zero for a die below two thirds, otherwise 1, so timerPeriod becomes either 0 or the tone's
  // own period.
  const int factor = whole((1 + 3 * dice[5]) / 3);
  // Replaces the transposition set by slider or bar without moving either, and lasts until the
  // next change.
  state_.MyPitch = kOctaveShift[octave];

  std::vector<std::pair<std::int64_t, bool>> tones;  // interval, long period
  if (selector <= 4) {
    tones.emplace_back(kBlackIntervals[selector], pattern == 1);
  } else {
    for (int tone = 0; tone < 3; ++tone) {
      // Root 5 with order 0 asks for degrees 5, 7 and 9, which are intervals 9, 12 and 16.
      tones.emplace_back(degreeInterval(root + kTriadSteps[order][tone]), kLongToneForPattern[pattern] == tone);
    }
  }
  for (const auto& [interval, isLong] : tones) {
    call(PlayerCall::off(state_.LastPitch));
    const std::int64_t note = 60 + state_.MyPitch + interval;
    call({PlayerCall::Kind::Note, note, state_.MyVelocity});
    state_.LastPitch = note;
    // Overwritten for each tone, so the last one decides: with factor 1, a triad ends at 1000 for
    // pattern 0 and at 500 for patterns 1 and 2.
    state_.timerPeriod = factor * (isLong ? 1000 : 500);
  }
}

}  // namespace storm
