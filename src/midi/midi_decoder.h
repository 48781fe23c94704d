#pragma once
// Reads the bytes one MIDI source sends, as they come, into the messages the instrument acts on.
// Any bytes are safe: running status, data bytes with no status, unknown messages, system exclusive
// of any length (also split over several packets), real-time bytes inside other messages.
// Every channel is taken: a keyboard set to channel 2 plays as well as one on channel 1.
#include "midi/midi_message.h"

#include <array>
#include <cstdint>
#include <optional>

class MidiDecoder {
public:
  // The next byte; a message when it completes one. Keeps its place between calls, so a message
  // may arrive over several packets.
  std::optional<MidiMessage> feed(std::uint8_t byte);

private:
  // The channel message being read (its status byte), kept for running status; 0 when the data
  // bytes that come are to be skipped: before any status, inside system exclusive, after a system
  // message.
  std::uint8_t status_ = 0;
  std::array<std::uint8_t, 2> data_{};
  int count_ = 0;
};
