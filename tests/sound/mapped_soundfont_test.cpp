// SoundFonts read the light way: the headers kept as the file has them, the samples played from the
// mapped file. They must sound exactly as FluidSynth's own loader makes them sound, hold a fraction
// of its memory, stay mapped while a voice still plays from them, and survive damaged files.
#include "sound/listening.h"
#include "sound/mapped_soundfont.h"
#include "sound/played_notes.h"
#include "sound/synth_settings.h"
#include "sound/synthesiser.h"
#include "sound/tiny_soundfont.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr const char* kGeneralMidi = "/usr/share/sounds/sf2/default-GM.sf2";
constexpr int kRenderBlock = 64;

// Whether the process has the file mapped.
bool mapped(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.ends_with(" " + path)) {
      return true;
    }
  }
  return false;
}

long anonymousKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("RssAnon:")) {
      return std::stol(line.substr(8));
    }
  }
  return -1;
}

// How much of the file's mapping is in the process's memory, in KiB.
long residentKiBOf(const std::string& path) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  long resident = 0;
  while (std::getline(smaps, line)) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find(' ') < line.find(':')) {
      inside = line.ends_with(" " + path);  // a mapping's own line: its range, then its fields
    } else if (inside && line.starts_with("Rss:")) {
      resident += std::stol(line.substr(4));
    }
  }
  return resident;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The loudest sample of the left channel over the next frames the synthesiser renders.
double loudestOf(Synthesiser& synth, int frames) {
  std::array<float, kRenderBlock> left{}, right{};
  std::array<float*, 2> out{left.data(), right.data()};
  double loudest = 0;
  for (int done = 0; done < frames; done += kRenderBlock) {
    left.fill(0);
    right.fill(0);
    synth.process(kRenderBlock, 0, nullptr, 2, out.data());
    loudest = std::max(loudest, double(std::ranges::max(left, {}, [](float s) { return std::abs(s); })));
  }
  return loudest;
}

// A FluidSynth synthesiser with ZUMORI's settings, reading with its own loader, or with the light
// one tried first as ZUMORI's synthesisers do.
class RawSynth {
public:
  explicit RawSynth(bool light) : settings_(new_fluid_settings()) {
    applySynthSettings(settings_);
    synth_ = new_fluid_synth(settings_);
    if (light) {
      fluid_synth_add_sfloader(synth_, newMappedSoundFontLoader());
    }
  }
  ~RawSynth() {
    delete_fluid_synth(synth_);
    delete_fluid_settings(settings_);
  }
  RawSynth(const RawSynth&) = delete;
  RawSynth& operator=(const RawSynth&) = delete;

  fluid_synth_t* get() const { return synth_; }

  // Left channel only: the comparison needs no more.
  std::vector<float> render(int frames) {
    std::vector<float> sound;
    std::array<float, kRenderBlock> left{}, right{};
    std::array<float*, 2> out{left.data(), right.data()};
    for (int done = 0; done < frames; done += kRenderBlock) {
      left.fill(0);
      right.fill(0);
      fluid_synth_process(synth_, kRenderBlock, 0, nullptr, 2, out.data());
      sound.insert(sound.end(), left.begin(), left.end());
    }
    return sound;
  }

private:
  fluid_settings_t* settings_;
  fluid_synth_t* synth_ = nullptr;
};

struct Played {
  const char* what;
  int bank;
  int program;  // FluidSynth's, from 0
  int channel;
  int key;
  int velocity;
};

void PrintTo(const Played& played, std::ostream* out) { *out << played.what; }

// A note held, a controller moved and the wheel bent while it sounds, then let go and its release.
std::vector<float> performance(RawSynth& synth, int font, const Played& played) {
  fluid_synth_program_select(synth.get(), played.channel, font, played.bank, played.program);
  fluid_synth_noteon(synth.get(), played.channel, played.key, played.velocity);
  std::vector<float> sound = synth.render(kRate / 4);
  fluid_synth_cc(synth.get(), played.channel, 1, 100);  // modulation wheel
  fluid_synth_cc(synth.get(), played.channel, 7, 90);   // volume
  fluid_synth_pitch_bend(synth.get(), played.channel, 12000);
  const std::vector<float> held = synth.render(kRate / 4);
  fluid_synth_noteoff(synth.get(), played.channel, played.key);
  const std::vector<float> released = synth.render(kRate / 2);
  sound.insert(sound.end(), held.begin(), held.end());
  sound.insert(sound.end(), released.begin(), released.end());
  return sound;
}

class SoundsAsFluidSynthsOwnLoader : public ::testing::TestWithParam<Played> {};

TEST_P(SoundsAsFluidSynthsOwnLoader, SampleForSample) {
  const Played& played = GetParam();
  RawSynth own(false), light(true);
  const int ownFont = fluid_synth_sfload(own.get(), kGeneralMidi, 1);
  ASSERT_FALSE(mapped(std::filesystem::canonical(kGeneralMidi))) << "FluidSynth's own loader reads, not maps";
  const int lightFont = fluid_synth_sfload(light.get(), kGeneralMidi, 1);
  ASSERT_NE(ownFont, FLUID_FAILED);
  ASSERT_NE(lightFont, FLUID_FAILED);
  EXPECT_TRUE(mapped(std::filesystem::canonical(kGeneralMidi))) << "the light loader did not take the file";
  EXPECT_STREQ(fluid_preset_get_name(fluid_synth_get_channel_preset(light.get(), played.channel)),
               fluid_preset_get_name(fluid_synth_get_channel_preset(own.get(), played.channel)));

  const std::vector<float> expected = performance(own, ownFont, played);
  const std::vector<float> heard = performance(light, lightFont, played);

  ASSERT_EQ(heard.size(), expected.size());
  const float loudest = std::ranges::max(expected, {}, [](float s) { return std::abs(s); });
  ASSERT_GT(std::abs(loudest), 0.001f) << "the reference is silent";
  double largest = 0;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    largest = std::max(largest, double(std::abs(heard[i] - expected[i])));
  }
  // Voices summed in another order round differently, far below one step of 16-bit sound.
  EXPECT_LT(largest, 1e-5) << "loudest sample " << loudest;
}

INSTANTIATE_TEST_SUITE_P(
    GeneralMidi, SoundsAsFluidSynthsOwnLoader,
    ::testing::Values(Played{"piano, soft", 0, 0, 0, 60, 30}, Played{"piano, loud, low", 0, 0, 0, 36, 127},
                      Played{"violin", 0, 40, 0, kA4, 90}, Played{"clarinet", 0, 71, 0, kA4, 100},
                      Played{"nylon guitar, high", 0, 24, 0, 84, 100}, Played{"pad", 0, 88, 0, 57, 100},
                      Played{"snare on the drum channel", 128, 0, 9, 38, 110},
                      Played{"open hi-hat on the drum channel", 128, 0, 9, 46, 90}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(ALightlyReadSoundFont, HoldsAFractionOfTheMemoryOfFluidSynthsOwnLoaderAndUnmapsWhenGone) {
  const std::string path = std::filesystem::canonical(kGeneralMidi);
  long own = 0, light = 0;
  for (const bool lightly : {false, true}) {
    {
      RawSynth synth(lightly);
      const long made = anonymousKiB();
      // Loading selects the piano on channel 1 and the drum kit on channel 10.
      ASSERT_NE(fluid_synth_sfload(synth.get(), kGeneralMidi, 1), FLUID_FAILED);
      fluid_synth_noteon(synth.get(), 0, 60, 100);
      synth.render(kRenderBlock * 4);
      (lightly ? light : own) = anonymousKiB() - made;
      EXPECT_EQ(mapped(path), lightly);
    }
    EXPECT_FALSE(mapped(path)) << "the file stayed mapped after its synthesiser went";
  }
  // FluidSynth's own: the zones of every preset, the piano's and the drum kit's samples (about 28 MB).
  EXPECT_GT(own, 15 * 1024) << "the measure measures nothing";
  EXPECT_LT(light, own / 5) << light << " KiB against FluidSynth's own loader's " << own << " KiB";
}

// Trying instrument after instrument must not gather their samples in memory: once another is
// chosen, the last one's pages go, and the new one's come in as its notes play them.
TEST(ALightlyReadSoundFont, LetsTheLastInstrumentsSamplesGoWhenAnotherIsChosen) {
  constexpr std::int64_t kPianoProgram = 1, kViolinProgram = 41;
  const std::string path = std::filesystem::canonical(kGeneralMidi);
  Synthesiser synth;
  ASSERT_EQ(synth.loadSoundFont(path.c_str()), SoundFontLoad::Loaded);
  const auto play = [&synth](std::int64_t program) {
    synth.selectProgram(program);
    for (int key = 36; key <= 96; key += 6) {
      synth.noteOn(key, 100);
    }
    const double loudest = loudestOf(synth, kRate / 4);
    synth.allSoundsOff();
    return loudest;
  };
  ASSERT_GT(play(kPianoProgram), 0.01);
  const long piano = residentKiBOf(path);
  ASSERT_GT(piano, 256) << "the piano's notes brought too little of its samples in to measure";

  synth.selectProgram(kViolinProgram);
  EXPECT_LT(residentKiBOf(path), 64) << "of the piano's " << piano << " KiB, this much stayed";
  EXPECT_GT(play(kViolinProgram), 0.01) << "the violin is not heard from the pages let go";
  EXPECT_GT(residentKiBOf(path), 64) << "the violin's notes read nothing";
}

// A SoundFont replaced while one of its notes still sounds keeps its samples mapped until the note
// ends, then goes.
TEST(ALightlyReadSoundFont, ReplacedWhileANoteRingsStaysUntilTheNoteEnds) {
  QTemporaryDir folder;
  const QString first = folder.filePath("first.sf2"), second = folder.filePath("second.sf2");
  ASSERT_TRUE(writeFile(first, tinySoundFont("First", {kPiano})));
  ASSERT_TRUE(writeFile(second, tinySoundFont("Second", {kPiano})));
  const std::string firstPath = std::filesystem::canonical(first.toStdString());
  Synthesiser synth;
  ASSERT_EQ(synth.loadSoundFont(firstPath.c_str()), SoundFontLoad::Loaded);
  ASSERT_TRUE(mapped(firstPath));
  const auto render = [&synth](int frames) { return loudestOf(synth, frames); };
  synth.noteOn(kA4, 100);  // the tiny sample loops: it rings until let go
  ASSERT_GT(render(kRate / 10), 0.01);

  synth.switchTo(synth.readSoundFont(second.toLocal8Bit().constData()));
  EXPECT_GT(render(kRate / 10), 0.01) << "the ringing note stopped with the switch";
  EXPECT_TRUE(mapped(firstPath)) << "unmapped under a note that still plays";

  synth.noteOff(kA4);
  // FluidSynth marks a voice ended at the first call after its render finished it, as the next
  // note played would; it asks the font again on a timer of its own until then.
  for (int tries = 0; mapped(firstPath) && tries < 100; ++tries) {
    render(kRate / 10);
    synth.activeVoices();
    QThread::msleep(50);
  }
  EXPECT_FALSE(mapped(firstPath)) << "the replaced SoundFont never went";
}

// An editor rewriting the SoundFont in place cuts the file short under the mapping: the note that
// plays from it falls silent, where reading past the file's new end would stop the program.
TEST(ALightlyReadSoundFont, CutShortOnDiskWhileANotePlaysFallsSilentAndPlaysOn) {
  QTemporaryDir folder;
  const QString path = folder.filePath("edited.sf2");
  ASSERT_TRUE(writeFile(path, tinySoundFont("Edited", {kPiano})));
  RawSynth synth(true);
  ASSERT_NE(fluid_synth_sfload(synth.get(), path.toLocal8Bit().constData(), 1), FLUID_FAILED);
  ASSERT_TRUE(mapped(std::filesystem::canonical(path.toStdString())));
  fluid_synth_noteon(synth.get(), 0, kA4, 100);  // the sample loops for as long as the key is held
  const std::vector<float> before = synth.render(kRate / 10);
  ASSERT_GT(listening::rms(before), 0.001);

  ASSERT_TRUE(QFile::resize(path, 0));
  const std::vector<float> after = synth.render(kRate / 10);

  EXPECT_LT(listening::rms(std::span(after).last(kRate / 20)), 1e-6) << "the note sounds from a file that is gone";
  fluid_synth_noteoff(synth.get(), 0, kA4);
  fluid_synth_noteon(synth.get(), 0, 60, 100);  // and the synthesiser plays on
  synth.render(kRate / 20);
}

// A file this reader does not take, or takes in part, as its bytes say.
struct Damage {
  const char* what;
  QByteArray (*damage)(QByteArray);
  bool taken;
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.what; }

qsizetype at(const QByteArray& file, const char* id) { return file.indexOf(QByteArray(id, 4)); }

void putWord(QByteArray& file, qsizetype offset, quint16 value) {
  file[offset] = static_cast<char>(value & 0xff);
  file[offset + 1] = static_cast<char>(value >> 8);
}

const std::array kDamages{
    Damage{"cut short in its headers", [](QByteArray f) { return f.left(at(f, "pgen")); }, false},
    Damage{"a form whose size leaves no room for its type",
           [](QByteArray f) {
             putWord(f, 4, 0);
             putWord(f, 6, 0);
             return f;
           },
           false},
    Damage{"a chunk longer than the file",
           [](QByteArray f) {
             putWord(f, at(f, "shdr") + 6, 0x7fff);
             return f;
           },
           false},
    Damage{"a preset's zones past its bag list",
           [](QByteArray f) {
             putWord(f, at(f, "phdr") + 8 + 24 + 38, 500);  // the terminal record's first bag
             return f;
           },
           false},
    Damage{"a zone's generators past their list",
           [](QByteArray f) {
             putWord(f, at(f, "ibag") + 8 + 4, 900);
             return f;
           },
           false},
    Damage{"24-bit sample data, left to FluidSynth's own loader",
           [](QByteArray f) {
             f.replace(at(f, "smpl"), 4, "sm24");
             return f;
           },
           false},
    Damage{"a zone naming a sample that is not there",
           [](QByteArray f) {
             putWord(f, at(f, "igen") + 8 + 4 + 2, 7);
             return f;
           },
           true},
    Damage{"a sample ending past the data",
           [](QByteArray f) {
             putWord(f, at(f, "shdr") + 8 + 24 + 2, 0x10);  // end at 2^20 frames
             return f;
           },
           true},
};

class ADamagedSoundFont : public ::testing::TestWithParam<Damage> {};

TEST_P(ADamagedSoundFont, IsTakenOnlyWhereItIsSoundAndNeverPlaysFromOutsideTheFile) {
  const QByteArray file = GetParam().damage(tinySoundFont("Tiny", {kPiano}));
  const auto bank = soundfont::readBank(std::as_bytes(std::span(file.constData(), std::size_t(file.size()))));
  ASSERT_EQ(bank.has_value(), GetParam().taken);
  if (bank) {
    for (const soundfont::Sample& sample : bank->samples) {
      EXPECT_TRUE(!sample.usable || sample.end <= bank->sampleFrames) << "a sample plays from outside the file";
    }
    for (const soundfont::Part& instrument : bank->instruments) {
      for (std::uint32_t zone = instrument.firstZone; zone < instrument.zoneEnd; ++zone) {
        EXPECT_LT(bank->zones[zone].target, bank->samples.size()) << "a zone names a sample that is not there";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, ADamagedSoundFont, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// Bytes changed at random in a small SoundFont of two presets: whatever the loader takes plays every
// key of every preset without reading outside the file (the sanitizer build checks each access).
TEST(ALightlyReadSoundFont, TakesMutatedFilesSafely) {
  constexpr int kMutations = 1500;
  const QByteArray valid = tinySoundFont("Tiny", {kPiano, kViolin});
  QTemporaryDir folder;
  const QString path = folder.filePath("mutated.sf2");
  ASSERT_TRUE(writeFile(path, valid));
  const std::string canonical = std::filesystem::canonical(path.toStdString());
  std::mt19937 random(20261216);
  RawSynth synth(true);
  int taken = 0;
  for (int mutation = 0; mutation < kMutations; ++mutation) {
    QByteArray file = valid;
    const int changes = 1 + int(random() % 4);
    for (int change = 0; change < changes; ++change) {
      file[qsizetype(random() % std::uint32_t(file.size()))] = char(random());
    }
    if (random() % 8 == 0) {
      file.truncate(qsizetype(random() % std::uint32_t(file.size())));
    }
    ASSERT_TRUE(writeFile(path, file));
    const auto bank = soundfont::readBank(std::as_bytes(std::span(file.constData(), std::size_t(file.size()))));
    const int font = fluid_synth_sfload(synth.get(), path.toLocal8Bit().constData(), 0);
    if (!bank || font == FLUID_FAILED || !mapped(canonical)) {
      if (font != FLUID_FAILED) {
        fluid_synth_sfunload(synth.get(), font, 0);
      }
      continue;
    }
    ++taken;
    for (const soundfont::Preset& preset : bank->presets) {
      fluid_synth_program_select(synth.get(), 0, font, preset.bank, preset.program);
      for (int key = 0; key < 128; key += 9) {
        fluid_synth_noteon(synth.get(), 0, key, 1 + key % 127);
      }
      synth.render(kRenderBlock * 2);
      fluid_synth_all_sounds_off(synth.get(), 0);
    }
    synth.render(kRenderBlock);
    fluid_synth_sfunload(synth.get(), font, 0);
  }
  EXPECT_GT(taken, kMutations / 4) << "too few mutations were taken to try the player";
}

}  // namespace
