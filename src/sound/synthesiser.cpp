#include "sound/synthesiser.h"

#include "core/handler_guard.h"
#include "sound/mapped_soundfont.h"
#include "sound/synth_settings.h"

#include <fluidsynth.h>

#include <array>
#include <filesystem>

namespace {

constexpr int kChannel = 0;
constexpr int kBlock = 64;                                  // FluidSynth's own block
constexpr int kLongestTail = Synthesiser::kSampleRate / 2;  // the default reverb is quiet after this

}  // namespace

Synthesiser::Synthesiser() {
  settings_ = new_fluid_settings();
  if (settings_ == nullptr) {
    throw Failure("FluidSynth could not create its settings");
  }
  // The same settings as a take rendered offline, so that it sounds as it was heard.
  if (!applySynthSettings(settings_)) {
    delete_fluid_settings(settings_);
    throw Failure("FluidSynth refused the synthesiser's settings");
  }
  synth_ = new_fluid_synth(settings_);
  if (synth_ == nullptr) {
    delete_fluid_settings(settings_);
    throw Failure("FluidSynth could not create a synthesiser");
  }
  fluid_synth_add_sfloader(synth_, newMappedSoundFontLoader());
  // FluidSynth's chorus starts from a delay line it never cleared: on memory that held other data,
  // a new synthesiser sounded that garbage, infinite values even, until a SoundFont was loaded. The
  // output opens while the SoundFont loads, and stays open when none can be: a reset clears the
  // effects before the first render.
  fluid_synth_system_reset(synth_);
}

Synthesiser::~Synthesiser() {
  delete_fluid_synth(synth_);
  delete_fluid_settings(settings_);
}

SoundFontLoad Synthesiser::loadSoundFont(const char* path) {
  if (!std::filesystem::exists(path)) {
    return SoundFontLoad::Missing;
  }
  const int font = fluid_synth_sfload(synth_, path, 1);
  if (font == FLUID_FAILED) {
    return SoundFontLoad::Unreadable;
  }
  font_ = font;
  keepOnlyThePlayingChannel();
  return SoundFontLoad::Loaded;
}

void Synthesiser::keepOnlyThePlayingChannel() {
  // Loading selects a preset on every channel; only the first plays live (a MIDI file played back
  // selects its own as it goes), so the others let go of theirs, and the drum kit's samples leave
  // memory. Once unset, they stay so through later loads.
  for (int channel = 0; channel < kSynthChannels; ++channel) {
    if (channel != kChannel) {
      fluid_synth_unset_program(synth_, channel);
    }
  }
}

void Synthesiser::switchTo(ReadSoundFont read) {
  fluid_sfont_t* font = read.take();
  if (font == nullptr) {
    return;
  }
  // The old one first: with it gone, a program the new one lacks falls back within the new one, as
  // FluidSynth falls back, rather than sounding from the old. Its voices play on from their samples,
  // which FluidSynth frees only once they end.
  if (font_ != kNoSoundFont) {
    fluid_synth_sfunload(synth_, font_, 0);
  }
  const bool first = font_ == kNoSoundFont;
  font_ = fluid_synth_add_sfont(synth_, font);
  if (first) {
    keepOnlyThePlayingChannel();
  }
}

bool Synthesiser::hasProgram(std::int64_t program) const {
  fluid_sfont_t* font = fluid_synth_get_sfont_by_id(synth_, font_);
  return font != nullptr && fluid_sfont_get_preset(font, 0, static_cast<int>(program - 1)) != nullptr;
}

int Synthesiser::soundFontsLoaded() const { return fluid_synth_sfcount(synth_); }

std::string Synthesiser::presetName() const {
  fluid_preset_t* preset = fluid_synth_get_channel_preset(synth_, kChannel);
  const char* name = preset == nullptr ? nullptr : fluid_preset_get_name(preset);
  return name == nullptr ? std::string() : std::string(name);
}

void Synthesiser::selectProgram(std::int64_t program) {
  fluid_synth_program_change(synth_, kChannel, static_cast<int>(program - 1));
  releaseMappedSamples();
}

void Synthesiser::noteOn(int note, int velocity) { fluid_synth_noteon(synth_, kChannel, note, velocity); }

void Synthesiser::noteOff(int note) { fluid_synth_noteoff(synth_, kChannel, note); }

void Synthesiser::controlChange(int controller, int value) { fluid_synth_cc(synth_, kChannel, controller, value); }

void Synthesiser::pitchBend(int value) { fluid_synth_pitch_bend(synth_, kChannel, value); }

void Synthesiser::allSoundsOff() { fluid_synth_all_sounds_off(synth_, -1); }

void Synthesiser::forgetWhatSounded() {
  allSoundsOff();
  std::array<float, kBlock> left{}, right{};
  std::array<float*, 4> out = {left.data(), right.data(), left.data(), right.data()};
  for (int frames = 0; frames < kLongestTail; frames += kBlock) {
    process(kBlock, static_cast<int>(out.size()), out.data(), 2, out.data());
  }
}

int Synthesiser::activeVoices() const { return fluid_synth_get_active_voice_count(synth_); }

int Synthesiser::process(int frames, int effectCount, float* effects[], int outCount, float* out[]) {
  const std::lock_guard lock(rendering_);
  return fluid_synth_process(synth_, frames, effectCount, effects, outCount, out);
}
