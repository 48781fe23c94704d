#pragma once
// A Standard MIDI File read and checked by our own careful reader before anything else sees it:
// every length is held to the bytes there are, so a damaged or hostile file gives a reason, never
// a read past its end, a hang or a piece that lasts for ever. Formats 0, 1 and 2 (its first
// sequence), divisions in ticks per quarter or in SMPTE frames, tempo changes.
#include "playback/song.h"

#include <cstdint>
#include <span>
#include <string>
#include <variant>

// Beyond these a file is no music anyone plays, and is refused rather than held in memory.
inline constexpr std::size_t kLongestSong = 2'000'000;        // channel messages
inline constexpr std::chrono::hours kLongestPlayingTime{6};  // from the start to the last event

// A reason is one line, in words for the player ("a track runs past the end of the file").
using ReadSong = std::variant<Song, std::string>;

ReadSong readMidiFile(std::span<const std::uint8_t> bytes);
