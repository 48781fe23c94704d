#pragma once
// The numbers a Standard MIDI file is written in: big-endian words and MIDI's variable-length
// quantity (seven bits a byte, most significant first, the top bit set on every byte but the last).
#include <QByteArray>

#include <cstdint>

inline constexpr std::uint8_t kMidiMeta = 0xFF;
inline constexpr std::uint8_t kMidiEndOfTrack = 0x2F;
inline constexpr std::uint8_t kMidiTempo = 0x51;
inline constexpr std::uint8_t kMidiTempoLength = 3;
inline constexpr std::uint32_t kMidiHeaderLength = 6;

inline void appendMidi16(QByteArray& bytes, std::uint16_t value) {
  bytes.append(char(value >> 8)).append(char(value & 0xFF));
}

inline void appendMidi32(QByteArray& bytes, std::uint32_t value) {
  appendMidi16(bytes, std::uint16_t(value >> 16));
  appendMidi16(bytes, std::uint16_t(value & 0xFFFF));
}

inline void appendMidiVariable(QByteArray& bytes, std::uint32_t value) {
  constexpr int kSevenBits = 7;
  constexpr std::uint32_t kLowSeven = 0x7F;
  constexpr std::uint8_t kMoreFollows = 0x80;
  std::uint8_t groups[5];
  int count = 0;
  do {
    groups[count++] = std::uint8_t(value & kLowSeven);
    value >>= kSevenBits;
  } while (value != 0);
  while (count > 1) {
    bytes.append(char(groups[--count] | kMoreFollows));
  }
  bytes.append(char(groups[0]));
}

// A tempo change at the start of a track: microseconds a quarter note.
inline void appendMidiTempo(QByteArray& track, std::uint32_t microsecondsPerQuarter) {
  track.append('\0').append(char(kMidiMeta)).append(char(kMidiTempo)).append(char(kMidiTempoLength));
  track.append(char(microsecondsPerQuarter >> 16)).append(char((microsecondsPerQuarter >> 8) & 0xFF));
  track.append(char(microsecondsPerQuarter & 0xFF));
}

// A format-0 file of one track, timed in ticks per quarter note.
inline QByteArray singleTrackMidiFile(std::uint16_t ticksPerQuarter, const QByteArray& track) {
  constexpr std::uint16_t kFormatSingleTrack = 0;
  constexpr std::uint16_t kTracks = 1;
  QByteArray bytes("MThd");
  appendMidi32(bytes, kMidiHeaderLength);
  appendMidi16(bytes, kFormatSingleTrack);
  appendMidi16(bytes, kTracks);
  appendMidi16(bytes, ticksPerQuarter);
  bytes.append("MTrk");
  appendMidi32(bytes, std::uint32_t(track.size()));
  bytes.append(track);
  return bytes;
}
