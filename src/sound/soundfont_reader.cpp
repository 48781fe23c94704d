#include "sound/soundfont_reader.h"

#include "sound/mapped_soundfont.h"
#include "sound/synth_settings.h"

#include <fluidsynth.h>

#include <filesystem>
#include <utility>

namespace {

constexpr int kMidiChannels = 16;
constexpr int kKeepPresets = 0;  // fluid_synth_sfload's and fluid_synth_sfunload's "reset presets": no
constexpr int kFewestVoices = 1;

}  // namespace

ReadSoundFont::ReadSoundFont(ReadSoundFont&& other) noexcept
    : reader_(std::exchange(other.reader_, nullptr)), font_(std::exchange(other.font_, nullptr)), load_(other.load_) {}

ReadSoundFont& ReadSoundFont::operator=(ReadSoundFont&& other) noexcept {
  if (this != &other) {
    drop();
    reader_ = std::exchange(other.reader_, nullptr);
    font_ = std::exchange(other.font_, nullptr);
    load_ = other.load_;
  }
  return *this;
}

ReadSoundFont::~ReadSoundFont() { drop(); }

fluid_sfont_t* ReadSoundFont::take() { return std::exchange(font_, nullptr); }

void ReadSoundFont::drop() {
  if (font_ != nullptr && reader_ != nullptr) {
    reader_->unload(std::exchange(font_, nullptr));
  }
}

bool SoundFontReader::start() {
  if (synth_ != nullptr) {
    return true;
  }
  settings_ = new_fluid_settings();
  if (settings_ == nullptr) {
    return false;
  }
  // Read as the player reads: samples on demand. It never sounds, so it keeps no voices or effects.
  if (!(applySynthSettings(settings_) && setSetting(settings_, "synth.polyphony", kFewestVoices) &&
        setSetting(settings_, "synth.reverb.active", 0) && setSetting(settings_, "synth.chorus.active", 0))) {
    delete_fluid_settings(std::exchange(settings_, nullptr));
    return false;
  }
  synth_ = new_fluid_synth(settings_);
  if (synth_ == nullptr) {
    delete_fluid_settings(std::exchange(settings_, nullptr));
    return false;
  }
  fluid_synth_add_sfloader(synth_, newMappedSoundFontLoader());
  // No channel ever chooses a preset here, so no sample is read into this synthesiser.
  for (int channel = 0; channel < kMidiChannels; ++channel) {
    fluid_synth_unset_program(synth_, channel);
  }
  return true;
}

SoundFontReader::~SoundFontReader() {
  if (synth_ != nullptr) {
    delete_fluid_synth(synth_);
    delete_fluid_settings(settings_);
  }
}

ReadSoundFont SoundFontReader::read(const char* path) {
  if (!std::filesystem::exists(path)) {
    return ReadSoundFont(SoundFontLoad::Missing);
  }
  if (!start()) {
    return ReadSoundFont(SoundFontLoad::Unreadable);
  }
  const int id = fluid_synth_sfload(synth_, path, kKeepPresets);
  fluid_sfont_t* font = id == FLUID_FAILED ? nullptr : fluid_synth_get_sfont_by_id(synth_, id);
  if (font == nullptr) {
    return ReadSoundFont(SoundFontLoad::Unreadable);
  }
  // Off this synthesiser's list without being freed: the playing one adds it to its own.
  fluid_synth_remove_sfont(synth_, font);
  return ReadSoundFont(*this, font);
}

void SoundFontReader::unload(fluid_sfont_t* font) {
  // Back on the list it came from, to be freed the way FluidSynth frees its own.
  const int id = fluid_synth_add_sfont(synth_, font);
  if (id != FLUID_FAILED) {
    fluid_synth_sfunload(synth_, id, kKeepPresets);
  }
}
