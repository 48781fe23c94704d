#pragma once
// FluidSynth's synthesiser with its settings and the General MIDI SoundFont: the one place that
// makes sound from notes. Safe to call from several threads; rendering is one period at a time.
#include "sound/soundfont_reader.h"
#include "sound/synth_settings.h"

#include <cstdint>
#include <mutex>
#include <string>

struct _fluid_synth_t;
struct _fluid_hashtable_t;

class Synthesiser {
public:
  static constexpr int kSampleRate = kSynthSampleRate;
  static constexpr int kPolyphony = kSynthPolyphony;

  Synthesiser();
  ~Synthesiser();
  Synthesiser(const Synthesiser&) = delete;
  Synthesiser& operator=(const Synthesiser&) = delete;

  // Reads the SoundFont and leaves only the playing channel with a preset (the others would keep
  // the drum kit's samples in memory). Slow: a second for a large font.
  SoundFontLoad loadSoundFont(const char* path);
  // Reads another SoundFont while the one loaded plays on: slow.
  ReadSoundFont readSoundFont(const char* path) { return reader_.read(path); }
  // Plays from the SoundFont read from now on, with the program selected before (or the one
  // FluidSynth takes in its place); the one before is unloaded, and freed once its last notes have
  // ended. Slow: reads the program's samples. From the thread that loads.
  void switchTo(ReadSoundFont font);
  // Whether the SoundFont playing has the General MIDI program (1..128) in bank 0.
  bool hasProgram(std::int64_t program) const;
  // The name of the preset the playing channel sounds with; empty when it has none.
  std::string presetName() const;
  // The SoundFonts FluidSynth plays from: one, once a switch is done (an old one still sounding is
  // freed later, but no longer counts).
  int soundFontsLoaded() const;
  // Selects the General MIDI program (1..128) on the playing channel, reading its samples: slow.
  void selectProgram(std::int64_t program);
  void noteOn(int note, int velocity);
  void noteOff(int note);
  // A MIDI controller's value (0..127) on the playing channel, and its pitch bend (0..16383, 8192
  // the centre).
  void controlChange(int controller, int value);
  void pitchBend(int value);
  // Every voice stops at once, without its release.
  void allSoundsOff();
  // Every voice stops, and the reverb and chorus tails are rendered away into nothing: after a time
  // without an output, nothing played then may sound when one opens.
  void forgetWhatSounded();
  int activeVoices() const;

  // Adds the next frames to the buffers, as fluid_synth_process does. Only one render at a time:
  // an output that was given up but still runs cannot render over the one that replaced it.
  int process(int frames, int effectCount, float* effects[], int outCount, float* out[]);

  // FluidSynth's synthesiser itself, for its MIDI file player, which plays into it on channels of
  // its own. Thread-safe as the calls above are.
  _fluid_synth_t* handle() const { return synth_; }

  // The settings an audio driver opens with.
  _fluid_hashtable_t* settings() const { return settings_; }

private:
  void keepOnlyThePlayingChannel();

  SoundFontReader reader_;  // outlives the synthesiser: the SoundFonts it read are freed first
  _fluid_hashtable_t* settings_ = nullptr;
  _fluid_synth_t* synth_ = nullptr;
  std::mutex rendering_;
  static constexpr int kNoSoundFont = -1;  // FluidSynth's ids count from 1
  int font_ = kNoSoundFont;                // the SoundFont playing, by FluidSynth's id
};
