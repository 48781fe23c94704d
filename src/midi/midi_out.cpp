#include "midi/midi_out.h"

#include <array>

namespace {

// Channel 1 in MIDI's bytes is channel number 0.
constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kProgramChange = 0xC0;
constexpr std::int64_t kMidiMax = 127;
constexpr std::int64_t kPrograms = 128;
// What a note-off says when the player could not say how fast the key came up.
constexpr std::uint8_t kReleaseVelocity = 64;

}  // namespace

MidiOut::MidiOut(MidiSender& sender) : sender_(sender) {}

void MidiOut::setInstrument(std::int64_t program) {
  if (program < 1 || program > kPrograms || program == program_) {
    return;
  }
  program_ = program;
  const std::array<std::uint8_t, 2> message{kProgramChange, static_cast<std::uint8_t>(program - 1)};
  sender_.send(message);
}

void MidiOut::playNote(std::int64_t note, std::int64_t velocity) {
  if (note < 0 || note > kMidiMax) {
    return;
  }
  const auto key = static_cast<std::uint8_t>(note);
  if (velocity <= 0) {
    const std::array<std::uint8_t, 3> message{kNoteOff, key, kReleaseVelocity};
    sender_.send(message);
    return;
  }
  const auto loudness = static_cast<std::uint8_t>(velocity > kMidiMax ? kMidiMax : velocity);
  const std::array<std::uint8_t, 3> message{kNoteOn, key, loudness};
  sender_.send(message);
}
