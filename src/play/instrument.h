#pragma once
// The instrument itself: the musical state and every rule of playing. Every note source (a click, a
// key, the random hit, a MIDI keyboard, a test) makes the same calls; every listener (the
// synthesiser, MIDI out, the take) hears the same notes. Standard C++ only: the world is reached
// through the small interfaces handed to it.
#include "core/handler_guard.h"
#include "core/note_player.h"
#include "core/random_source.h"
#include "play/pads.h"
#include "play/piano.h"
#include "play/surface.h"
#include "settings/musical_state.h"
#include "settings/pitch_velocity.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

// Which notes a listener hears: all of them, or only those the instrument played itself (MIDI out,
// so that what came in over MIDI never goes back out).
enum class Hears { Everything, OwnNotes };

enum class PopupEvent { Change, Open };

class Instrument {
public:
  struct World {
    NotePlayer& player;  // the synthesiser; a failure to reach it abandons the handler
    PadLights& pads;
    HiddenControls& controls;
    RandomSource& random;
    FailureReport& report;
  };

  explicit Instrument(World world);
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;

  const MusicalState& state() const { return state_; }

  // Hears every note from now on, after the synthesiser has.
  void addListener(NotePlayer& listener, Hears hears);
  void removeListener(NotePlayer& listener);

  // The window's events. Each is one handler: a failure abandons the rest of it, keeps the steps
  // already done, is reported as "<control>_<event>", and never escapes.
  void padPressed(const Pad& pad);                                 // <pad>_MouseDown
  void pianoKeyPressed(const PianoKey& key);                       // <key>_MouseDown
  void keyDown(char32_t code);                                     // Event_KeyDown
  void randomHit();                                                // PushButton1_Action
  void controlMoved(SettingControl control, std::int64_t value);   // <control>_ValueChanged
  void controlOpened(SettingControl control);                      // <control>_Open
  void instrumentChosen(std::int64_t listIndex, PopupEvent event); // MusicPopupMenu_Change, _Open
  void playerOpened();                                             // NotePlayer1_Open
  void windowOpened(std::int64_t popupListIndex);                  // the window's Event_Open
  void applicationOpened();                                        // App.Event_Open

  // Fingers on a touch screen. A finger on a pad or a key plays as a click does, and while it stays
  // down its note is never the one a new note stops: several fingers sound together. Once it lifts,
  // its note goes by the usual rule: if a later note has sounded since, the rule would have stopped
  // it then, so it stops now; if not, the next note stops it, as after a click.
  void padTouched(const Pad& pad, int finger);            // <pad>_MouseDown
  void pianoKeyTouched(const PianoKey& key, int finger);  // <key>_MouseDown
  void fingerLifted(int finger);                          // Event_TouchEnd
  // The system took the touches away (a gesture of its own): every finger counts as lifted.
  void touchCancelled();                                  // Event_TouchCancel

  // A MIDI keyboard. Its notes are polyphonic: each sounds until its own note-off, lights its pad
  // while held, and leaves LastPitch to the on-screen notes. Its velocity and key are taken as
  // sent: neither the velocity bar nor the transposition applies.
  void midiNoteOn(int note, int velocity);
  void midiNoteOff(int note);
  void midiProgramChange(int program);  // 1..128: selects that instrument in the popup
  void midiControlChange(int controller, int value);
  void midiPitchBend(int value);
  void midiAllNotesOff();
  // The source went away: the notes it left on stop, and its sustain pedal lets go.
  void midiSourceGone();

private:
  enum class Restore { CentreGroup, None };
  enum class NoteOff { Send, Skip };
  struct Trigger {
    std::int64_t baseNote;
    Restore restore = Restore::None;
    const Pad* highlight = nullptr;   // lit at the end and left lit
    NoteOff noteOff = NoteOff::Send;  // keyboard notes mostly skip it, so they overlap
    const Pad* flash = nullptr;       // lit just before the note-on and put back just after it
  };
  enum class Source { Own, Midi };

  // Instrument, restore, note-off, note-on, record, highlight: in that order, each value read from
  // the state in the step that uses it. A failing step abandons the rest; earlier steps stay done.
  void trigger(const Trigger& how);
  void restoreCentreGroup();
  void playRandomFigure();
  void stopHeldMidiNotes();

  // To the synthesiser first, then to every listener that hears the current source.
  void sendInstrument(std::int64_t program);
  void sendNote(std::int64_t note, std::int64_t velocity);
  void sendControl(int controller, int value);
  void sendPitchBend(int value);
  template <class Send>
  void toListeners(Send&& send);
  // Runs a MIDI input handler, reported as "MidiIn_<event>", with its notes marked as come from MIDI.
  template <class Handler>
  void fromMidi(std::string_view event, Handler&& handler);

  NotePlayer& player_;
  PadLights& pads_;
  HiddenControls& controls_;
  RandomSource& random_;
  FailureReport& report_;
  MusicalState state_;
  Source source_ = Source::Own;

  struct Listener {
    NotePlayer* player;
    Hears hears;
  };
  std::vector<Listener> listeners_;

  // The notes a MIDI keyboard holds. A note struck twice is still held once: the synthesiser stops
  // every voice of a key at its first note-off.
  static constexpr int kMidiNoteCount = 128;
  static bool isMidiNote(int note) { return note >= 0 && note < kMidiNoteCount; }
  std::array<bool, kMidiNoteCount> midiHeld_{};

  // The fingers down and the note each holds, in the order they came.
  struct Finger {
    int id;
    std::int64_t note;
  };
  std::vector<Finger> fingers_;
  bool heldByFinger(std::int64_t note) const;
  void lift(std::vector<Finger>::iterator finger);
};
