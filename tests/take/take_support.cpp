/*
 * Plays scripted takes and reads saved files back through libraries other than the code under
 * test. playInto moves the shared HandClock before each action, so a take sees exactly the
 * scripted times. playThroughFluidSynth renders a MIDI file block by block; while a block renders,
 * the player calls listen for each event, and listen stamps it with the frames counted so far in
 * the shared Listener. readAudio loads a rendered file through libsndfile for the sound checks.
 */
#include "take/take_support.h"

#include <fluidsynth.h>
#include <sndfile.h>

#include <array>
#include <memory>

namespace {

// FluidSynth renders in blocks of 64 frames and times its file player in whole milliseconds: at
// 64 kHz the two agree, so the player sees every millisecond and each event is heard within one
// of its time in the file.
constexpr int kReaderRate = 64000;
constexpr int kBlock = 64;
constexpr int kFluidTempo = 0x51;  // the tempo meta event's type in a file
constexpr double kLongestFile = 4.0 * 3600;  // seconds; playing stops there whatever happens

struct Listener {
  PlayedFile played;
  // Frames rendered before the current block. It serves as the clock for heard events, so results
  // don't depend on how fast the machine is.
  std::int64_t frames = 0;
};

int listen(void* data, fluid_midi_event_t* event) {
  auto& listener = *static_cast<Listener*>(data);
  const int type = fluid_midi_event_get_type(event);
  // The player hands on the tempo it read, as an event type of its own.
  if (type == kFluidTempo) {
    // The key getter returns the event's first parameter, which is where the player puts the
    // tempo.
    listener.played.microsecondsPerQuarter = fluid_midi_event_get_key(event);
    return FLUID_OK;
  }
  const bool program = type == kMidiProgramChange;
  // 30,720 frames at 64 kHz give 480 ms. The event is recorded and not passed on to the
  // synthesiser, so nothing sounds.
  listener.played.events.push_back({1000.0 * double(listener.frames) / kReaderRate, type, fluid_midi_event_get_channel(event),
                            program ? fluid_midi_event_get_program(event) : fluid_midi_event_get_key(event),
                            program ? 0 : fluid_midi_event_get_velocity(event)});
  return FLUID_OK;
}

}  // namespace

void playInto(Take& take, const std::vector<TakeAction>& actions, std::int64_t end) {
  for (const TakeAction& action : actions) {
    // Set before the call, because the take reads the clock while it handles the action.
    HandClock::now = std::chrono::microseconds(action.at);
    switch (action.kind) {
    case TakeAction::Kind::Program:
      take.setInstrument(action.value);
      break;
    case TakeAction::Kind::Note:
      take.playNote(action.value, action.velocity);
      break;
    case TakeAction::Kind::Save:
      // Only starts a new take, as happens after a save; no file is written.
      take.clear();
      break;
    }
  }
  HandClock::now = std::chrono::microseconds(end);
}

std::ostream& operator<<(std::ostream& out, const TakeEvent& event) {
  return out << "{" << event.time.count() << " µs, kind " << int(event.kind) << ", " << int(event.value) << ", "
             << int(event.velocity) << "}";
}

std::ostream& operator<<(std::ostream& out, const HeardEvent& event) {
  return out << "{" << event.milliseconds << " ms, type 0x" << std::hex << event.type << std::dec << ", channel "
             << event.channel << ", " << event.first << ", " << event.second << "}";
}

PlayedFile playThroughFluidSynth(const QString& path, double speed) {
  Listener listener;
  std::unique_ptr<fluid_settings_t, decltype(&delete_fluid_settings)> settings(new_fluid_settings(),
                                                                                delete_fluid_settings);
  // Must precede new_fluid_synth, which takes its sample rate from the settings when it is
  // created.
  fluid_settings_setnum(settings.get(), "synth.sample-rate", kReaderRate);
  // Only the player's timing matters: nothing needs to sound.
  fluid_settings_setint(settings.get(), "synth.reverb.active", 0);
  fluid_settings_setint(settings.get(), "synth.chorus.active", 0);
  std::unique_ptr<fluid_synth_t, decltype(&delete_fluid_synth)> synth(new_fluid_synth(settings.get()),
                                                                      delete_fluid_synth);
  // Declared last so that it is destroyed first: the player uses the synth, and the synth uses the
  // settings.
  std::unique_ptr<fluid_player_t, decltype(&delete_fluid_player)> player(new_fluid_player(synth.get()),
                                                                         delete_fluid_player);
  fluid_player_set_playback_callback(player.get(), listen, &listener);
  if (fluid_player_add(player.get(), path.toLocal8Bit().constData()) != FLUID_OK) {
    return {};
  }
  // Keeps the file's own tempo and multiplies it by speed, so at 100 an hour is heard in 36 s.
  fluid_player_set_tempo(player.get(), FLUID_PLAYER_TEMPO_INTERNAL, speed);
  fluid_player_play(player.get());
  std::array<float, kBlock> left{}, right{};
  const auto longest = std::int64_t(kLongestFile * kReaderRate);
  while (fluid_player_get_status(player.get()) == FLUID_PLAYER_PLAYING && listener.frames < longest) {
    fluid_synth_write_float(synth.get(), kBlock, left.data(), 0, 1, right.data(), 0, 1);
    // Counted after the block is rendered, so events sent during it carry the time of its start.
    listener.frames += kBlock;
  }
  return listener.played;
}

Audio readAudio(const QString& path) {
  Audio audio;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
  if (file == nullptr) {
    return audio;
  }
  audio.rate = info.samplerate;
  audio.channels = info.channels;
  audio.interleaved.resize(std::size_t(info.frames * info.channels));
  sf_readf_short(file, audio.interleaved.data(), info.frames);
  sf_close(file);
  audio.left.resize(std::size_t(info.frames));
  for (std::size_t i = 0; i < audio.left.size(); ++i) {
    // Steps by the channel count to pick the first channel, and dividing by 32768 maps -32768 to
    // -1.0 and 32767 to just under 1.0.
    audio.left[i] = float(audio.interleaved[i * std::size_t(info.channels)]) / 32768.0f;
  }
  return audio;
}
