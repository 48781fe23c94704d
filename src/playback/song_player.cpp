#include "playback/song_player.h"

#include "threads/job_queue.h"

#include <fluidsynth.h>

#include <array>
#include <atomic>
#include <thread>

namespace {

constexpr int kStatusOf = 0xF0;
constexpr int kPitchBend = 0xE0;
constexpr int kControlChange = 0xB0;
constexpr int kAllSoundOff = 120;
constexpr int kAllNotesOff = 123;
constexpr std::size_t kNotes = 128;
constexpr int kSevenBits = 7;
constexpr int kLowSeven = 0x7F;
// FluidSynth's player counts the passes it has left; -1 for ever.
constexpr int kForever = -1;
// Enough for the busiest second of a dense file between two of the window's frames.
constexpr std::size_t kHeardWaiting = 16384;

}  // namespace

std::uint8_t homeOfChannelZero(const Song& song) {
  std::array<bool, kMidiChannelsInFile> used{};
  for (const SongEvent& event : song.events) {
    used[channelOf(event.status)] = true;
  }
  for (std::uint8_t channel = 1; channel < kMidiChannelsInFile; ++channel) {
    if (channel != kDrumChannel && !used[channel]) {
      return channel;
    }
  }
  return 0;
}

// One file's playing, shared by the user-interface thread and the file player's timer thread.
struct SongPlayer::Shared {
  fluid_synth_t* synth;
  NoteCount& notes;
  std::uint8_t zeroHome;
  JobQueue<HeardMessage, kHeardWaiting> heard;
  // Cleared at the stop: from then on nothing reaches the synthesiser. forward() counts itself in
  // before it looks, so once the count is back to zero none is under way.
  std::atomic<bool> live = true;
  std::atomic<int> forwarding = 0;
  // The timer thread's: which of the file's channels have their instrument yet. A channel whose
  // first message is no program change gets General MIDI's first (the drum kit on channel 10).
  std::array<bool, kMidiChannelsInFile> ready{};
  // Written on the timer thread, read at a resume: the velocity each of the file's notes sounds
  // at (0: silent), by the file's channel. A pause silences the notes, but this keeps them as the
  // file left them, so that the resume sounds them again.
  std::array<std::array<std::atomic<std::uint8_t>, kNotes>, kMidiChannelsInFile> held{};
  std::atomic<bool> pausing = false;

  static int forward(void* data, fluid_midi_event_t* event);
  int play(fluid_midi_event_t* event);
  void keep(int type, int channel, std::uint8_t first, std::uint8_t second);
};

int SongPlayer::Shared::forward(void* data, fluid_midi_event_t* event) {
  auto& shared = *static_cast<Shared*>(data);
  shared.forwarding.fetch_add(1);
  const int result = shared.live.load() ? shared.play(event) : FLUID_OK;
  shared.forwarding.fetch_sub(1);
  return result;
}

int SongPlayer::Shared::play(fluid_midi_event_t* event) {
  Shared& shared = *this;
  const int channel = fluid_midi_event_get_channel(event);
  const int type = fluid_midi_event_get_type(event);
  if (channel < 0 || channel >= kMidiChannelsInFile || type < kStatusNoteOff || type >= kStatusOf) {
    return FLUID_OK;
  }
  const int own = channel == 0 ? shared.zeroHome : channel;
  if (!std::exchange(shared.ready[std::size_t(channel)], true) && type != kStatusProgram) {
    fluid_synth_program_change(shared.synth, own, 0);
  }
  // The event stays the player's, to be played again when it loops: its channel is put back.
  fluid_midi_event_set_channel(event, own);
  const int result = fluid_synth_handle_midi_event(shared.synth, event);
  fluid_midi_event_set_channel(event, channel);

  std::uint8_t first = 0;
  std::uint8_t second = 0;
  if (type == kPitchBend) {
    const int bend = fluid_midi_event_get_pitch(event);
    first = std::uint8_t(bend & kLowSeven);
    second = std::uint8_t((bend >> kSevenBits) & kLowSeven);
  } else {
    // FluidSynth keeps a message's two data bytes as key and velocity, whatever its kind.
    first = std::uint8_t(fluid_midi_event_get_key(event) & kLowSeven);
    second = std::uint8_t(fluid_midi_event_get_velocity(event) & kLowSeven);
  }
  if (type == kStatusNoteOn && second > 0) {
    // Wakes an output resting in silence, as a note played live does.
    shared.notes.started();
  }
  if (!shared.pausing.load()) {
    shared.keep(type, channel, first, second);
  }
  // A full queue loses only the message's echo on the pads, never its sound; stopping puts every pad back.
  shared.heard.push({std::chrono::steady_clock::now(), std::uint8_t(type | channel), first, second});
  return result;
}

void SongPlayer::Shared::keep(int type, int channel, std::uint8_t first, std::uint8_t second) {
  auto& notes = held[std::size_t(channel)];
  if (type == kStatusNoteOn || type == kStatusNoteOff) {
    notes[first].store(type == kStatusNoteOn ? second : 0);
  } else if (type == kControlChange && (first == kAllNotesOff || first == kAllSoundOff)) {
    for (auto& note : notes) {
      note.store(0);
    }
  }
}

SongPlayer::SongPlayer(std::shared_ptr<SoundEngine> engine, SongClock clock) : engine_(std::move(engine)), clock_(clock) {}

SongPlayer::~SongPlayer() {
  stop();
  if (reaper_.joinable()) {
    reaper_.join();
  }
}

void SongPlayer::useEngine(std::shared_ptr<SoundEngine> engine) {
  stop();
  engine_ = std::move(engine);
}

void SongPlayer::start(const QByteArray& file, std::uint8_t zeroHome, Repeat repeat, double speed) {
  stop();
  shared_ = std::make_shared<Shared>(engine_->synth.handle(), engine_->notes, zeroHome);
  fluid_settings_t* settings = fluid_synth_get_settings(shared_->synth);
  fluid_settings_setstr(settings, "player.timing-source", clock_ == SongClock::System ? "system" : "sample");
  // A reset at the start would reach the channel the player plays on too.
  fluid_settings_setint(settings, "player.reset-synth", 0);
  player_ = new_fluid_player(shared_->synth);
  if (player_ == nullptr) {
    return;
  }
  fluid_player_set_playback_callback(player_, &Shared::forward, shared_.get());
  fluid_player_add_mem(player_, file.constData(), std::size_t(file.size()));
  constexpr int kOnce = 1;
  fluid_player_set_loop(player_, repeat == Repeat::Forever ? kForever : kOnce);
  setSpeed(speed);
  paused_ = false;
  fluid_player_play(player_);
}

void SongPlayer::pause() {
  if (player_ != nullptr && state() == SongState::Playing) {
    paused_ = true;
    shared_->pausing = true;
    // FluidSynth's player silences the channels it played on its next turn, through forward().
    fluid_player_stop(player_);
  }
}

std::vector<HeardMessage> SongPlayer::resume() {
  std::vector<HeardMessage> again;
  if (player_ == nullptr || !paused_) {
    return again;
  }
  paused_ = false;
  // FluidSynth's player goes on from where it stopped, but the notes the pause silenced would stay
  // silent until their note-offs: a chord held across the pause sounds again as it resumes.
  const auto now = std::chrono::steady_clock::now();
  for (int channel = 0; channel < kMidiChannelsInFile; ++channel) {
    const int own = channel == 0 ? shared_->zeroHome : channel;
    for (std::size_t note = 0; note < kNotes; ++note) {
      if (const std::uint8_t velocity = shared_->held[std::size_t(channel)][note].load(); velocity > 0) {
        fluid_synth_noteon(shared_->synth, own, int(note), velocity);
        again.push_back({now, std::uint8_t(kStatusNoteOn | channel), std::uint8_t(note), velocity});
      }
    }
  }
  if (!again.empty()) {
    shared_->notes.started();
  }
  shared_->pausing = false;
  fluid_player_play(player_);
  return again;
}

void SongPlayer::stop() {
  if (player_ == nullptr) {
    return;
  }
  fluid_player_stop(player_);
  shared_->live = false;
  // At most one message on its way to the synthesiser, a few microseconds.
  while (shared_->forwarding.load() != 0) {
    std::this_thread::yield();
  }
  silence();
  // Deleting FluidSynth's player joins its timer thread, which sleeps four milliseconds between
  // turns: that wait is a thread's of its own, never the window's. The one before is long done.
  if (reaper_.joinable()) {
    reaper_.join();
  }
  reaper_ = std::thread([player = player_, shared = shared_, engine = engine_] { delete_fluid_player(player); });
  player_ = nullptr;
  paused_ = false;
}

void SongPlayer::silence() {
  constexpr int kResetControllers = 121;
  // The player's channel only when the file shared it.
  for (int channel = shared_->zeroHome == 0 ? 0 : 1; channel < kMidiChannelsInFile; ++channel) {
    fluid_synth_all_sounds_off(shared_->synth, channel);
    fluid_synth_cc(shared_->synth, channel, kResetControllers, 0);
    if (channel != 0) {
      // Lets go of the file's instruments, and of their samples with them.
      fluid_synth_unset_program(shared_->synth, channel);
    }
  }
}

SongState SongPlayer::state() const {
  if (player_ == nullptr) {
    return SongState::Stopped;
  }
  if (paused_) {
    return SongState::Paused;
  }
  return fluid_player_get_status(player_) == FLUID_PLAYER_PLAYING ? SongState::Playing : SongState::Finished;
}

std::chrono::microseconds SongPlayer::position() const {
  if (player_ == nullptr) {
    return {};
  }
  return kSongTickLength * fluid_player_get_current_tick(player_);
}

void SongPlayer::setSpeed(double speed) {
  if (player_ != nullptr) {
    fluid_player_set_tempo(player_, FLUID_PLAYER_TEMPO_INTERNAL, speed);
  }
}

void SongPlayer::setRepeat(Repeat repeat) {
  if (player_ != nullptr) {
    // No further pass once this one ends.
    fluid_player_set_loop(player_, repeat == Repeat::Forever ? kForever : 0);
  }
}

std::optional<HeardMessage> SongPlayer::nextHeard() {
  return shared_ ? shared_->heard.pop() : std::nullopt;
}
