/*
 * Sends each message heard at its proper length: two bytes for program change and channel
 * pressure, three for the rest.
 */
#include "app/song_to_midi.h"

#include <array>

void SongToMidi::heard(const HeardMessage& message) {
  constexpr std::uint8_t kChannelPressure = 0xD0;
  const std::uint8_t kind = kindOf(message.status);
  const std::array<std::uint8_t, 3> bytes{message.status, message.first, message.second};
  const bool oneDataByte = kind == kStatusProgram || kind == kChannelPressure;
  sender_.send(std::span(bytes.data(), oneDataByte ? 2 : 3));
}
