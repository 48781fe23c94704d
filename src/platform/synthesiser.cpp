/*
 * Wraps one FluidSynth synthesiser that plays on a single channel. Settings are made first and
 * freed last, as the synthesiser uses them. Notes and controllers go straight to FluidSynth, while
 * rendering goes through process(), whose lock keeps two renders from running at once;
 * forgetWhatSounded() renders through it too.
 */
#include "platform/synthesiser.h"

#include "platform/handler_guard.h"

#include <fluidsynth.h>

#include <array>
#include <filesystem>

namespace {

constexpr int kChannel = 0;
constexpr int kBlock = 64;                                  // FluidSynth's own block
constexpr int kLongestTail = Synthesiser::kSampleRate / 2;  // the default reverb is quiet after this
constexpr int kMidiChannels = 16;

}  // namespace

Synthesiser::Synthesiser() {
  settings_ = new_fluid_settings();
  if (settings_ == nullptr) {
    throw Failure("FluidSynth could not create its settings");
  }
  // Set before new_fluid_synth(), which reads the sample rate and polyphony as it creates the
  // synthesiser.
  fluid_settings_setnum(settings_, "synth.sample-rate", kSampleRate);
  fluid_settings_setint(settings_, "synth.polyphony", kPolyphony);
  // Only the samples of the selected instrument are read into memory: FluidR3 GM is 145 MB.
  fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
  synth_ = new_fluid_synth(settings_);
  if (synth_ == nullptr) {
    // The destructor does not run when the constructor throws, so the settings are freed here.
    delete_fluid_settings(settings_);
    throw Failure("FluidSynth could not create a synthesiser");
  }
}

Synthesiser::~Synthesiser() {
  delete_fluid_synth(synth_);
  delete_fluid_settings(settings_);
}

SoundFontLoad Synthesiser::loadSoundFont(const char* path) {
  if (!std::filesystem::exists(path)) {
    return SoundFontLoad::Missing;
  }
  if (fluid_synth_sfload(synth_, path, 1) == FLUID_FAILED) {
    return SoundFontLoad::Unreadable;
  }
  // Loading selects a preset on every channel; only the first ever plays, so the others let go of
  // theirs, and the drum kit's samples leave memory.
  for (int channel = 0; channel < kMidiChannels; ++channel) {
    if (channel != kChannel) {
      fluid_synth_unset_program(synth_, channel);
    }
  }
  return SoundFontLoad::Loaded;
}

void Synthesiser::selectProgram(std::int64_t program) {
  // Programs count from 1 here and from 0 in FluidSynth: 1 becomes 0 and 128 becomes 127.
  fluid_synth_program_change(synth_, kChannel, static_cast<int>(program - 1));
}

void Synthesiser::noteOn(int note, int velocity) { fluid_synth_noteon(synth_, kChannel, note, velocity); }

void Synthesiser::noteOff(int note) { fluid_synth_noteoff(synth_, kChannel, note); }

void Synthesiser::controlChange(int controller, int value) { fluid_synth_cc(synth_, kChannel, controller, value); }

void Synthesiser::pitchBend(int value) { fluid_synth_pitch_bend(synth_, kChannel, value); }

// In FluidSynth, channel -1 stands for every channel.
void Synthesiser::allSoundsOff() { fluid_synth_all_sounds_off(synth_, -1); }

// Cutting the voices leaves the reverb and chorus still ringing, so the loop renders their tail
// and throws it away. Dry sound and effects share the two buffers, as nobody hears them.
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
