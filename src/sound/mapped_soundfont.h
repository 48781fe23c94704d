#pragma once
// SoundFont 2 files read the light way. FluidSynth's own loader expands every preset's and
// instrument's zones into full generator tables (about 10 MB for FluidR3 GM, whose headers are
// 200 KB in the file) and copies each chosen preset's samples into memory (7.4 MiB for its piano).
// This one keeps the headers as the file has them and maps the file, so that only the pages of the
// samples that actually sound come into memory, and only while they are wanted.
//
// Files it does not take (compressed or 24-bit samples, DLS, anything not plainly SoundFont 2) are
// left to FluidSynth's loader, which the synthesiser tries next.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct _fluid_sfloader_t;

namespace soundfont {

// Key and velocity limits of a zone, both ends included.
struct Range {
  std::uint8_t keyLow = 0;
  std::uint8_t keyHigh = 127;
  std::uint8_t velocityLow = 0;
  std::uint8_t velocityHigh = 127;

  bool holds(int key, int velocity) const {
    return key >= keyLow && key <= keyHigh && velocity >= velocityLow && velocity <= velocityHigh;
  }
};

struct Generator {
  std::uint16_t id = 0;
  std::int16_t amount = 0;
};

// A modulator with its sources already in FluidSynth's terms (source number and flags).
struct Modulator {
  std::uint8_t source = 0;
  std::uint8_t sourceFlags = 0;
  std::uint8_t amountSource = 0;
  std::uint8_t amountSourceFlags = 0;
  std::uint16_t destination = 0;
  double amount = 0;

  // The same modulator in the format's sense: all but the amount alike.
  bool sameAs(const Modulator& other) const {
    return source == other.source && sourceFlags == other.sourceFlags && amountSource == other.amountSource &&
           amountSourceFlags == other.amountSourceFlags && destination == other.destination;
  }
};

// What a zone plays: an instrument (a preset's zone) or a sample (an instrument's), and how.
struct Zone {
  Range range;
  std::uint32_t firstGenerator = 0, generatorEnd = 0;  // into Bank::generators
  std::uint32_t firstModulator = 0, modulatorEnd = 0;  // into Bank::modulators
  std::uint32_t target = 0;                            // the instrument's or the sample's index
};

// A preset or an instrument: its zones in the file's order, and the global zone when it has one.
struct Part {
  std::optional<Zone> global;
  std::uint32_t firstZone = 0, zoneEnd = 0;  // into Bank::zones
};

struct Preset {
  std::string name;
  int bank = 0;
  int program = 0;
  Part part;
};

struct Sample {
  std::string name;
  std::uint32_t start = 0, end = 0;  // in frames into the sample data; end is past the last one
  std::uint32_t loopStart = 0, loopEnd = 0;
  std::uint32_t rate = 0;
  int rootKey = 60;
  int correction = 0;  // cents
  bool usable = false;
};

// A SoundFont 2 file's headers, checked: every index within its list, every sample within the data.
struct Bank {
  std::vector<Preset> presets;     // in the file's order
  std::vector<Part> instruments;
  std::vector<Zone> zones;         // every preset's and instrument's local zones
  std::vector<Generator> generators;
  std::vector<Modulator> modulators;
  std::vector<Sample> samples;
  std::size_t sampleDataOffset = 0;  // in bytes into the file: 16-bit little-endian frames
  std::size_t sampleFrames = 0;
};

// The bank a whole file holds, or nothing when it is not a SoundFont 2 file this reader takes.
std::optional<Bank> readBank(std::span<const std::byte> file);

}  // namespace soundfont

// A loader for a synthesiser (fluid_synth_add_sfloader), which then owns it. Its SoundFonts keep
// the file mapped for as long as any voice plays from it.
_fluid_sfloader_t* newMappedSoundFontLoader();

// Lets the pages of every sample mapped by such loaders go from this process's memory, when
// another instrument is chosen: the last one's samples would otherwise stay resident, and after a
// few dozen instruments tried, most of the file would be. The pages stay in the page cache, and a
// note maps in again only what it reads.
void releaseMappedSamples();
