/*
 * Turns clicks, touches, computer keys, control changes and MIDI input into calls on the
 * synthesiser and the listeners, and repaints the pads to match. On-screen notes and piano keys go
 * through trigger(), which reads state_ and leaves the new note in LastPitch, the note that the
 * next one normally stops. fingers_ exempts notes still held on the touch screen from that rule,
 * while midiHeld_ tracks the MIDI keyboard's notes apart from LastPitch. Output leaves through the
 * send methods, where source_ decides which listeners hear it.
 */
#include "play/instrument.h"

#include "play/colours.h"
#include "play/keyboard.h"
#include "play/random_hit.h"
#include "settings/instruments.h"
#include "settings/notes.h"

#include <algorithm>

namespace {

// The handlers' names in failure reports: the control and its event.
constexpr std::string_view kMouseDown = "MouseDown";
constexpr std::string_view kValueChanged = "ValueChanged";
constexpr std::string_view kOpen = "Open";
constexpr std::string_view kWindow = "Event";
constexpr std::string_view kMidiIn = "MidiIn";
constexpr std::string_view kApplicationOpen = "App.Event_Open";

// The two C♯ pads outside the middle octave stop middle C before they play, whatever sounds.
constexpr std::array<std::string_view, 2> kPadsStoppingMiddleC = {"miniOval111", "miniOval11"};

// MIDI controllers that silence every note of the channel.
constexpr int kAllSoundOff = 120;
constexpr int kAllNotesOff = 123;
constexpr int kSustainPedal = 64;
constexpr int kPedalUp = 0;

// The names are looked up once, on the first call. padNamed() throws for an unknown name; the
// static then stays uninitialised and the next call tries again.
const std::array<const Pad*, kCentreGroup.size()>& centreGroup() {
  static const auto pads = [] {
    std::array<const Pad*, kCentreGroup.size()> found{};
    std::ranges::transform(kCentreGroup, found.begin(), [](std::string_view name) { return &padNamed(name); });
    return found;
  }();
  return pads;
}



}  // namespace

// Only references are kept, so everything world refers to must outlive the instrument.
Instrument::Instrument(World world)
    : player_(world.player), pads_(world.pads), controls_(world.controls), random_(world.random),
      report_(world.report) {}

// The listener's address is stored, so it must be removed before it is destroyed. Adding it twice
// makes it hear everything twice.
void Instrument::addListener(NotePlayer& listener, Hears hears) { listeners_.push_back({&listener, hears}); }

void Instrument::removeListener(NotePlayer& listener) {
  std::erase_if(listeners_, [&listener](const Listener& heard) { return heard.player == &listener; });
}

// While source_ is Midi, a listener registered with OwnNotes is skipped; while it is Own, the
// whole list is served.
template <class Send>
void Instrument::toListeners(Send&& send) {
  for (const Listener& listener : listeners_) {
    if (source_ == Source::Own || listener.hears == Hears::Everything) {
      send(*listener.player);
    }
  }
}

void Instrument::sendInstrument(std::int64_t program) {
  player_.setInstrument(program);
  toListeners([program](NotePlayer& listener) { listener.setInstrument(program); });
}

// Velocity 0 serves as the note-off throughout this class. If player_ throws, the listeners do not
// hear the note either.
void Instrument::sendNote(std::int64_t note, std::int64_t velocity) {
  player_.playNote(note, velocity);
  toListeners([note, velocity](NotePlayer& listener) { listener.playNote(note, velocity); });
}

void Instrument::sendControl(int controller, int value) {
  player_.controlChange(controller, value);
  toListeners([controller, value](NotePlayer& listener) { listener.controlChange(controller, value); });
}

void Instrument::sendPitchBend(int value) {
  player_.pitchBend(value);
  toListeners([value](NotePlayer& listener) { listener.pitchBend(value); });
}

// ---- The trigger sequence. ------------------------------------------------------------------------

void Instrument::restoreCentreGroup() {
  for (const Pad* pad : centreGroup()) {
    pads_.paint(*pad, coloursOf(pad->baseNote).rest);
  }
}

void Instrument::trigger(const Trigger& how) {
  sendInstrument(state_.MyInstrument);
  if (how.restore == Restore::CentreGroup) {
    restoreCentreGroup();
  }
  // A note under a finger is spared: with one finger on 60, a second on 64 sends no note-off for
  // 60 and both sound. lift() stops 60 later.
  if (how.noteOff == NoteOff::Send && !heldByFinger(state_.LastPitch)) {
    sendNote(state_.LastPitch, 0);
  }
  if (how.flash != nullptr) {
    pads_.paint(*how.flash, coloursOf(how.flash->baseNote).highlight);
  }
  // The transposition shifts the sound but not the colours: base note 60 with MyPitch 2 plays 62,
  // while the pads are painted by their own base note.
  const std::int64_t note = how.baseNote + state_.MyPitch;
  const std::int64_t velocity = state_.MyVelocity;
  sendNote(note, velocity);
  if (how.flash != nullptr) {
    pads_.paint(*how.flash, coloursOf(how.flash->baseNote).rest);
  }
  // Recorded only once the note-on has gone out, so after a failed send LastPitch still names the
  // earlier note.
  state_.LastPitch = how.baseNote + state_.MyPitch;
  if (how.highlight != nullptr) {
    pads_.paint(*how.highlight, coloursOf(how.highlight->baseNote).highlight);
  }
}

// ---- The window's events. -------------------------------------------------------------------------

void Instrument::padPressed(const Pad& pad) {
  guarded(report_, pad.name, kMouseDown, [&] {
    if (std::ranges::find(kPadsStoppingMiddleC, pad.name) != kPadsStoppingMiddleC.end() && !heldByFinger(kMiddleC)) {
      // Sends note 60 as it is, without MyPitch, and in addition to the note-off that trigger()
      // sends for LastPitch.
      sendNote(kMiddleC, 0);
    }
    // restoreCentreGroup() does not reach the outer pads, so an outer sharp has to put itself back
    // to rest by flashing.
    if (padSet(pad) == PadSet::OuterSharp) {
      trigger({.baseNote = pad.baseNote, .restore = Restore::CentreGroup, .flash = &pad});
    } else {
      trigger({.baseNote = pad.baseNote, .restore = Restore::CentreGroup, .highlight = &pad});
    }
  });
}

void Instrument::pianoKeyPressed(const PianoKey& key) {
  guarded(report_, key.name, kMouseDown, [&] { trigger({.baseNote = key.baseNote}); });
}

// The press must come first: trigger() leaves the note as played in LastPitch, and the finger is
// recorded with that. Pad 60 with MyPitch 2 is stored as 62, so moving the slider while the finger
// is down does not change which note lift() stops.
void Instrument::padTouched(const Pad& pad, int finger) {
  padPressed(pad);
  fingers_.push_back({finger, state_.LastPitch});
}

void Instrument::pianoKeyTouched(const PianoKey& key, int finger) {
  pianoKeyPressed(key);
  fingers_.push_back({finger, state_.LastPitch});
}

void Instrument::fingerLifted(int finger) {
  guarded(report_, kWindow, "TouchEnd", [&] {
    // A finger with no entry in fingers_ is ignored.
    if (const auto lifted = std::ranges::find(fingers_, finger, &Finger::id); lifted != fingers_.end()) {
      lift(lifted);
    }
  });
}

void Instrument::touchCancelled() {
  guarded(report_, kWindow, "TouchCancel", [&] {
    // lift() erases the entry it is given, so taking the first one each time empties the list.
    while (!fingers_.empty()) {
      lift(fingers_.begin());
    }
  });
}

// The note is copied before erase() invalidates the iterator, and the entry goes before
// heldByFinger() is asked, so that only the other fingers count. With two fingers on the same
// note, the first to lift stops nothing. With LastPitch at 64, lifting 60 stops it, but lifting 64
// leaves it for the next note to stop.
void Instrument::lift(std::vector<Finger>::iterator finger) {
  const std::int64_t note = finger->note;
  fingers_.erase(finger);
  if (note != state_.LastPitch && !heldByFinger(note)) {
    sendNote(note, 0);
  }
}

bool Instrument::heldByFinger(std::int64_t note) const {
  return std::ranges::find(fingers_, note, &Finger::note) != fingers_.end();
}

void Instrument::keyDown(char32_t code) {
  guarded(report_, kWindow, "KeyDown", [&] {
    if (const auto* key = std::ranges::find(kKeyboardKeys, code, &KeyboardKey::code); key != kKeyboardKeys.end()) {
      // Even when the note-off is skipped, LastPitch moves on to the new note: after z (59) and x
      // (60), untransposed, u stops 60.
      trigger({.baseNote = key->baseNote,
               .restore = Restore::CentreGroup,
               .highlight = &padNamed(key->pad),
               .noteOff = key->stopsFirst == StopsFirst::Yes ? NoteOff::Send : NoteOff::Skip});
    } else if (code == kSpaceKey) {
      restoreCentreGroup();
      // Space stops the last note even under a finger. LastPitch keeps its value.
      sendNote(state_.LastPitch, 0);
    } else if (const auto* arrow = std::ranges::find(kArrowKeys, code, &ArrowKey::code); arrow != kArrowKeys.end()) {
      // The slider raises its own value-changed event, whose handler sets the state; past either
      // end the slider keeps its value and nothing changes.
      controls_.stepSlider(arrow->slider, arrow->step);
    }
  });
}

void Instrument::randomHit() {
  guarded(report_, "PushButton1", "Action", [this] { playRandomFigure(); });
}

void Instrument::playRandomFigure() {
  sendInstrument(state_.MyInstrument);
  const RandomFigure figure = RandomFigure::draw(random_);
  // Overwrites the player's transposition, and it stays after the figure: later triggers are
  // shifted by it until MyPitch is set again.
  state_.MyPitch = figure.transposition();
  const FigureTones figureTones = tonesOf(figure);
  for (std::size_t i = 0; i < figureTones.count; ++i) {
    const FigureTone& tone = figureTones.tones[i];
    // The first pass stops the note from before the figure, each later pass the previous tone. The
    // last tone is left sounding in LastPitch for the next note to stop.
    sendNote(state_.LastPitch, 0);
    // A transposition of 3 and an interval of 4 give 60 + 3 + 4 = 67.
    const std::int64_t note = kMiddleC + state_.MyPitch + tone.interval;
    const std::int64_t velocity = state_.MyVelocity;
    sendNote(note, velocity);
    state_.LastPitch = kMiddleC + state_.MyPitch + tone.interval;
    controls_.setFigureTimerPeriod(tone.timerPeriodMs);
  }
}

void Instrument::controlMoved(SettingControl control, std::int64_t value) {
  const SliderRange& range = sliderRange(control);
  guarded(report_, range.name, kValueChanged, [&] {
    if (range.setting == Setting::Velocity) {
      state_.MyVelocity = velocityFor(value);
    } else if (const auto pitch = pitchFor(value)) {
      // When pitchFor() gives no value, MyPitch stays as it was. A new value sends nothing by
      // itself; it applies from the next note.
      state_.MyPitch = *pitch;
    }
  });
}

void Instrument::controlOpened(SettingControl control) {
  const SliderRange& range = sliderRange(control);
  // The velocity in force at start, whatever the controls show; the pitch controls' open events do
  // nothing.
  guarded(report_, range.name, kOpen, [&] {
    if (range.setting == Setting::Velocity) {
      state_.MyVelocity = kStartVelocity;
    }
  });
}

void Instrument::instrumentChosen(std::int64_t listIndex, PopupEvent event) {
  guarded(report_, "MusicPopupMenu", event == PopupEvent::Change ? "Change" : kOpen, [&] {
    // The old note is stopped first; the new instrument is only stored here and goes out with the
    // next note, since trigger() starts by sending it.
    sendNote(state_.LastPitch, 0);
    state_.MyInstrument = instrumentFor(listIndex);
  });
}

void Instrument::playerOpened() {
  guarded(report_, "NotePlayer1", kOpen, [this] { sendInstrument(state_.MyInstrument); });
}

void Instrument::windowOpened(std::int64_t popupListIndex) {
  guarded(report_, kWindow, kOpen, [&] {
    // Sent before it is stored, so if the synthesiser cannot be reached MyInstrument keeps its old
    // value.
    sendInstrument(instrumentFor(popupListIndex));
    state_.MyInstrument = instrumentFor(popupListIndex);
  });
}

void Instrument::applicationOpened() {
  // Named in full, so that its report is told apart from the window's Event_Open. The popup is read
  // only after the note-off, so a popup gone still lets the note-off go out.
  guarded(report_, kApplicationOpen, {}, [this] {
    sendNote(state_.LastPitch, 0);
    state_.MyInstrument = instrumentFor(controls_.instrumentListIndex());
  });
}

// ---- A MIDI keyboard. -----------------------------------------------------------------------------

template <class Handler>
void Instrument::fromMidi(std::string_view event, Handler&& handler) {
  // source_ must be set for the whole handler, as toListeners() reads it at each send. It goes
  // back to Own even after a failed handler, because guarded() lets no failure escape.
  source_ = Source::Midi;
  guarded(report_, kMidiIn, event, std::forward<Handler>(handler));
  source_ = Source::Own;
}

void Instrument::midiNoteOn(int note, int velocity) {
  // In MIDI a note-on with velocity 0 means note-off. It is handed over before fromMidi() starts,
  // so a failure is reported under NoteOff.
  if (velocity == 0) {
    midiNoteOff(note);
    return;
  }
  fromMidi("NoteOn", [&] {
    // The popup's choice reaches the synthesiser with the first note that needs it.
    sendInstrument(state_.MyInstrument);
    sendNote(note, velocity);
    // The number indexes midiHeld_, so one outside 0 to 127 stops here, after it has been sent on.
    if (!isMidiNote(note)) {
      return;
    }
    midiHeld_[static_cast<std::size_t>(note)] = true;
    if (const Pad* pad = padOfNote(note)) {
      pads_.paint(*pad, coloursOf(pad->baseNote).highlight);
    }
  });
}

void Instrument::midiNoteOff(int note) {
  fromMidi("NoteOff", [&] {
    sendNote(note, 0);
    if (!isMidiNote(note)) {
      return;
    }
    midiHeld_[static_cast<std::size_t>(note)] = false;
    // Notes outside the pad field, below 48 or above 84, have no pad to repaint.
    if (const Pad* pad = padOfNote(note)) {
      pads_.paint(*pad, coloursOf(pad->baseNote).rest);
    }
  });
}

void Instrument::midiProgramChange(int program) {
  // As if the player picked it in the popup: the note-off that choice sends stops an on-screen note,
  // which MIDI out hears like any other of the instrument's own.
  guarded(report_, kMidiIn, "ProgramChange", [&] { controls_.selectInstrument(listIndexOf(program)); });
}

void Instrument::midiControlChange(int controller, int value) {
  fromMidi("ControlChange", [&] {
    // The message is passed on first; for the two silencing controllers, each held note then gets
    // its own note-off and its pad goes back to rest.
    sendControl(controller, value);
    if (controller == kAllSoundOff || controller == kAllNotesOff) {
      stopHeldMidiNotes();
    }
  });
}

void Instrument::midiPitchBend(int value) {
  fromMidi("PitchBend", [&] { sendPitchBend(value); });
}

void Instrument::midiAllNotesOff() {
  fromMidi("AllNotesOff", [this] { stopHeldMidiNotes(); });
}

void Instrument::midiSourceGone() {
  fromMidi("SourceGone", [this] {
    // The pedal is released along with the notes, since a synthesiser keeps notes sounding past
    // their note-offs while it is down.
    sendControl(kSustainPedal, kPedalUp);
    stopHeldMidiNotes();
  });
}

void Instrument::stopHeldMidiNotes() {
  for (int note = 0; note < kMidiNoteCount; ++note) {
    if (!midiHeld_[static_cast<std::size_t>(note)]) {
      continue;
    }
    // Cleared before the send, so a note whose note-off fails is not left marked as held.
    midiHeld_[static_cast<std::size_t>(note)] = false;
    sendNote(note, 0);
    if (const Pad* pad = padOfNote(note)) {
      pads_.paint(*pad, coloursOf(pad->baseNote).rest);
    }
  }
}
