#pragma once
// A MIDI file as ZUMORI plays it: every channel message of the sequence played, in the order it
// sounds, each at its time from the start, whatever the file's division and tempo changes were.
#include <chrono>
#include <cstdint>
#include <vector>

struct SongEvent {
  std::chrono::microseconds time;  // from the start of the piece
  std::uint8_t status;             // a channel message: 0x80..0xEF
  std::uint8_t first;
  std::uint8_t second;  // 0 for program change and channel pressure
  friend bool operator==(const SongEvent&, const SongEvent&) = default;
};

// MIDI's channel of a message, 0..15; channel 10 (9 here) is General MIDI's drum channel.
inline constexpr int kMidiChannelsInFile = 16;
inline constexpr std::uint8_t kDrumChannel = 9;
inline constexpr std::uint8_t kStatusNoteOff = 0x80;
inline constexpr std::uint8_t kStatusNoteOn = 0x90;
inline constexpr std::uint8_t kStatusProgram = 0xC0;
constexpr std::uint8_t channelOf(std::uint8_t status) { return status & 0x0F; }
constexpr std::uint8_t kindOf(std::uint8_t status) { return status & 0xF0; }

// Which of a format-2 file's sequences are played: only the first.
enum class Sequences { All, FirstOnly };

struct Song {
  std::vector<SongEvent> events;
  std::chrono::microseconds length{};  // to the last track's end, silences included
  Sequences played = Sequences::All;
};
