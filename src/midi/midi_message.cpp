/*
 * Gives a decoded message its two outlets: a line of text, and the matching call on a MidiHandler.
 * Both switch on the kind, which decides what first and second mean; kinds that carry no second
 * value leave it out.
 */
#include "midi/midi_message.h"

std::ostream& operator<<(std::ostream& out, const MidiMessage& message) {
  switch (message.kind) {
    case MidiMessage::Kind::NoteOn:
      return out << "note on " << message.first << " velocity " << message.second;
    case MidiMessage::Kind::NoteOff:
      return out << "note off " << message.first;
    case MidiMessage::Kind::ProgramChange:
      return out << "program " << message.first;
    case MidiMessage::Kind::ControlChange:
      return out << "controller " << message.first << " = " << message.second;
    case MidiMessage::Kind::PitchBend:
      return out << "pitch bend " << message.first;
    case MidiMessage::Kind::AllNotesOff:
      return out << "all notes off";
    case MidiMessage::Kind::SourceGone:
      return out << "source gone";
  }
  // Reached only by a kind outside the enumeration.
  return out << "?";
}

// Makes one handler call at most, on the caller's thread and before it returns. For example,
// controlChange(64, 127) becomes midiControlChange(64, 127). Values pass through unchecked, so
// their ranges are up to whoever built the message.
void deliver(const MidiMessage& message, MidiHandler& handler) {
  switch (message.kind) {
    case MidiMessage::Kind::NoteOn:
      handler.midiNoteOn(message.first, message.second);
      break;
    case MidiMessage::Kind::NoteOff:
      handler.midiNoteOff(message.first);
      break;
    case MidiMessage::Kind::ProgramChange:
      handler.midiProgramChange(message.first);
      break;
    case MidiMessage::Kind::ControlChange:
      handler.midiControlChange(message.first, message.second);
      break;
    case MidiMessage::Kind::PitchBend:
      handler.midiPitchBend(message.first);
      break;
    case MidiMessage::Kind::AllNotesOff:
      handler.midiAllNotesOff();
      break;
    case MidiMessage::Kind::SourceGone:
      handler.midiSourceGone();
      break;
  }
}
