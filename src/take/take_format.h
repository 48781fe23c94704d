#pragma once
// The forms a take is saved in, with their file-name suffixes and how a file dialog names them.
#include <array>

enum class TakeFormat { Midi, Wav, Flac };

struct TakeFormatInfo {
  TakeFormat format;
  const char* suffix;  // with its dot
  const char* description;
};

inline constexpr std::array kTakeFormats = {
    TakeFormatInfo{TakeFormat::Midi, ".mid", "Standard MIDI file"},
    TakeFormatInfo{TakeFormat::Wav, ".wav", "WAV audio"},
    TakeFormatInfo{TakeFormat::Flac, ".flac", "FLAC audio"},
};

constexpr const TakeFormatInfo& formatInfo(TakeFormat format) {
  for (const TakeFormatInfo& row : kTakeFormats) {
    if (row.format == format) {
      return row;
    }
  }
  return kTakeFormats.front();
}
