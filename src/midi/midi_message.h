#pragma once
// What ZUMORI takes from a MIDI source: the few messages the instrument acts on, and the calls they
// make on it. Plain C++, so the rules that answer them need nothing of the ports.
#include <cstdint>
#include <ostream>

// The instrument's side of MIDI input. Every call arrives on the user-interface thread, from the
// event loop, and must not throw: a handler reports its own failures, as the instrument's calls do.
class MidiHandler {
public:
  virtual ~MidiHandler() = default;
  virtual void midiNoteOn(int note, int velocity) = 0;  // note 0..127, velocity 1..127
  virtual void midiNoteOff(int note) = 0;
  virtual void midiProgramChange(int program) = 0;  // General MIDI program 1..128
  virtual void midiControlChange(int controller, int value) = 0;  // 0..127 each
  virtual void midiPitchBend(int value) = 0;  // 0..16383, 8192 is the centre
  // All Notes Off, All Sound Off, and the mode changes that imply them.
  virtual void midiAllNotesOff() = 0;
  // A source was unplugged or disconnected: whatever it left sounding must stop.
  virtual void midiSourceGone() = 0;
};

// One decoded message, small enough to hand from a port's thread to the user-interface thread.
struct MidiMessage {
  enum class Kind : std::uint8_t { NoteOn, NoteOff, ProgramChange, ControlChange, PitchBend, AllNotesOff, SourceGone };
  Kind kind = Kind::AllNotesOff;
  int first = 0;   // note, program, controller or pitch bend
  int second = 0;  // velocity or controller value

  static constexpr MidiMessage noteOn(int note, int velocity) { return {Kind::NoteOn, note, velocity}; }
  static constexpr MidiMessage noteOff(int note) { return {Kind::NoteOff, note, 0}; }
  static constexpr MidiMessage programChange(int program) { return {Kind::ProgramChange, program, 0}; }
  static constexpr MidiMessage controlChange(int controller, int value) {
    return {Kind::ControlChange, controller, value};
  }
  static constexpr MidiMessage pitchBend(int value) { return {Kind::PitchBend, value, 0}; }
  static constexpr MidiMessage allNotesOff() { return {Kind::AllNotesOff, 0, 0}; }
  static constexpr MidiMessage sourceGone() { return {Kind::SourceGone, 0, 0}; }
  friend bool operator==(const MidiMessage&, const MidiMessage&) = default;
};

std::ostream& operator<<(std::ostream& out, const MidiMessage& message);

// Makes the handler call the message stands for.
void deliver(const MidiMessage& message, MidiHandler& handler);
