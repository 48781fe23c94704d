/*
 * Writes a song's events as one track, each preceded by its gap in ticks from the one before, the
 * last gap carrying any closing silence up to the song's length.
 */
#include "playback/song_bytes.h"

#include "take/midi_bytes.h"

namespace {

constexpr std::uint32_t kQuarter = 500'000;  // microseconds: 120 beats per minute
constexpr std::uint16_t kTicksPerQuarter = kQuarter / kSongTickLength.count();
constexpr std::uint8_t kChannelPressure = 0xD0;

std::uint32_t ticks(std::chrono::microseconds time) {
  // Adding half a tick rounds to the nearest: 149 microseconds give tick 1, 150 give tick 2.
  return std::uint32_t((time.count() + kSongTickLength.count() / 2) / kSongTickLength.count());
}

bool hasSecondByte(std::uint8_t status) {
  const std::uint8_t kind = kindOf(status);
  return kind != kStatusProgram && kind != kChannelPressure;
}

}  // namespace

QByteArray songMidiBytes(const Song& song) {
  QByteArray track;
  appendMidiTempo(track, kQuarter);
  std::uint32_t now = 0;
  for (const SongEvent& event : song.events) {
    const std::uint32_t at = ticks(event.time);
    // Subtracting rounded absolute times keeps rounding errors from adding up. The subtraction is
    // unsigned, so events must come in time order.
    appendMidiVariable(track, at - now);
    now = at;
    track.append(char(event.status)).append(char(event.first));
    if (hasSecondByte(event.status)) {
      track.append(char(event.second));
    }
  }
  appendMidiVariable(track, ticks(song.length) - now);
  track.append(char(kMidiMeta)).append(char(kMidiEndOfTrack)).append('\0');
  return singleTrackMidiFile(kTicksPerQuarter, track);
}
