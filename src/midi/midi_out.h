#pragma once
// MIDI out: a listener of the notes ZUMORI plays, sending each at once as MIDI on channel 1, as
// the synthesiser gets it.
#include "core/note_player.h"

#include <cstdint>
#include <optional>
#include <span>

// Where MIDI out's bytes go: one complete message at a time.
class MidiSender {
public:
  virtual ~MidiSender() = default;
  virtual void send(std::span<const std::uint8_t> message) = 0;
};

// A MIDI keyboard's controllers and pitch bend are not sent on: only the instrument's own notes go
// out, so nothing that came in over MIDI goes back out.
class MidiOut : public NotePlayer {
public:
  explicit MidiOut(MidiSender& sender);

  // A program change when the program differs from the last one sent; a program outside 1..128 is
  // not sent, as the synthesiser ignores it.
  void setInstrument(std::int64_t program) override;
  // Note-on, or note-off for a velocity of 0 or less. Velocities above 127 go out as 127, as the
  // synthesiser plays them; notes outside 0..127 are not sent.
  void playNote(std::int64_t note, std::int64_t velocity) override;

private:
  MidiSender& sender_;
  std::optional<std::int64_t> program_;
};
