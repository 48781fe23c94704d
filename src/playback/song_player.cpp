#include "playback/song_player.h"

#include "threads/job_queue.h"

#include <fluidsynth.h>

#include <pthread.h>
#include <sched.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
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

// FluidSynth's player times a file by one of two clocks: a timer thread of its own that looks only
// every 4 ms, or the samples of the synthesiser it plays on as they render. The live file plays on
// the samples of a silent synthesiser of its own, which this clock's thread renders in step with
// the system's clock, one block of 64 frames at 64 kHz (a millisecond) at a time: each message of
// the file goes on at most about a millisecond after its time, and a resting output cannot hold the
// piece up.
class FileClock {
public:
  // Nothing where FluidSynth cannot make the synthesiser.
  static std::unique_ptr<FileClock> make() {
    auto clock = std::unique_ptr<FileClock>(new FileClock);
    return clock->synth_ != nullptr ? std::move(clock) : nullptr;
  }
  ~FileClock() {
    halt();
    if (synth_ != nullptr) {
      delete_fluid_synth(synth_);
    }
    delete_fluid_settings(settings_);
  }
  FileClock(const FileClock&) = delete;
  FileClock& operator=(const FileClock&) = delete;

  // What the file player is made on.
  fluid_synth_t* synth() const { return synth_; }
  // Starts timing player, which plays on synth().
  void start(fluid_player_t* player) {
    player_ = player;
    thread_ = std::thread([this] { run(); });
  }
  // The player plays again after a pause: the clock, at rest since, goes on.
  void wake() {
    const std::lock_guard lock(mutex_);
    woken_ = true;
    wakes_.notify_one();
  }
  // Stops the thread, within a millisecond; the player can then be deleted.
  void halt() {
    {
      const std::lock_guard lock(mutex_);
      halted_ = true;
      wakes_.notify_one();
    }
    if (thread_.joinable()) {
      thread_.join();
    }
  }

private:
  static constexpr int kFrames = 64;  // FluidSynth's block, the least its sample timer moves by
  static constexpr double kRate = 64'000;
  static constexpr std::chrono::milliseconds kBlock{1};
  // A few more blocks after the player stops, for it to silence what it played, then rest.
  static constexpr int kBlocksBeforeRest = 10;
  // A thread that woke late catches up at once, so that the piece keeps the system's time as
  // FluidSynth's own timer does, however busy the machine. Behind by more than a second (a machine
  // that was suspended), the piece waits instead of playing all it missed at once.
  static constexpr std::int64_t kMostBlocksCaughtUp = 1000;
  // As FluidSynth gives its own player's timer: above the window, below the sound.
  static constexpr int kPriority = 10;

  FileClock() : settings_(new_fluid_settings()) {
    fluid_settings_setnum(settings_, "synth.sample-rate", kRate);
    fluid_settings_setint(settings_, "synth.polyphony", 1);
    fluid_settings_setint(settings_, "synth.reverb.active", 0);
    fluid_settings_setint(settings_, "synth.chorus.active", 0);
    fluid_settings_setstr(settings_, "player.timing-source", "sample");
    // A reset at the start would reach the channel the player plays on too.
    fluid_settings_setint(settings_, "player.reset-synth", 0);
    synth_ = new_fluid_synth(settings_);
  }

  void run() {
    // Real-time where the system allows it, as the player's own timer would be; as it is where not.
    const sched_param priority{kPriority};
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    std::array<float, kFrames> left{};
    std::array<float, kFrames> right{};
    std::array<float*, 2> out{left.data(), right.data()};
    using Clock = std::chrono::steady_clock;
    Clock::time_point start = Clock::now();
    std::int64_t rendered = 0;
    int stoppedFor = 0;
    std::unique_lock lock(mutex_);
    while (!halted_) {
      lock.unlock();
      const std::int64_t behind = (Clock::now() - start) / kBlock - rendered;
      if (behind > kMostBlocksCaughtUp) {
        start += (behind - kMostBlocksCaughtUp) * kBlock;
      }
      for (const std::int64_t due = (Clock::now() - start) / kBlock; rendered < due; ++rendered) {
        fluid_synth_process(synth_, kFrames, 0, nullptr, int(out.size()), out.data());
      }
      stoppedFor = fluid_player_get_status(player_) == FLUID_PLAYER_PLAYING ? 0 : stoppedFor + 1;
      lock.lock();
      if (stoppedFor > kBlocksBeforeRest) {
        wakes_.wait(lock, [this] { return halted_ || woken_; });
        woken_ = false;
        stoppedFor = 0;
        start = Clock::now() - rendered * kBlock;
      } else {
        wakes_.wait_until(lock, start + (rendered + 1) * kBlock, [this] { return halted_ || woken_; });
        woken_ = false;
      }
    }
  }

  fluid_settings_t* settings_;
  fluid_synth_t* synth_ = nullptr;
  fluid_player_t* player_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wakes_;
  bool halted_ = false;
  bool woken_ = false;
};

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
  if (clock_ == SongClock::System) {
    fileClock_ = FileClock::make();
    player_ = fileClock_ ? new_fluid_player(fileClock_->synth()) : nullptr;
  } else {
    fluid_settings_t* settings = fluid_synth_get_settings(shared_->synth);
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    // A reset at the start would reach the channel the player plays on too.
    fluid_settings_setint(settings, "player.reset-synth", 0);
    player_ = new_fluid_player(shared_->synth);
  }
  if (player_ == nullptr) {
    fileClock_.reset();
    return;
  }
  fluid_player_set_playback_callback(player_, &Shared::forward, shared_.get());
  fluid_player_add_mem(player_, file.constData(), std::size_t(file.size()));
  constexpr int kOnce = 1;
  fluid_player_set_loop(player_, repeat == Repeat::Forever ? kForever : kOnce);
  setSpeed(speed);
  paused_ = false;
  fluid_player_play(player_);
  if (fileClock_) {
    fileClock_->start(player_);
  }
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
  if (fileClock_) {
    fileClock_->wake();
  }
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
  // The file's clock stops within a millisecond, and only then can the player it times go: that
  // wait is a thread's of its own, never the window's. The one before is long done.
  if (reaper_.joinable()) {
    reaper_.join();
  }
  reaper_ = std::thread([player = player_, clock = std::move(fileClock_), shared = shared_, engine = engine_] {
    if (clock) {
      clock->halt();
    }
    delete_fluid_player(player);
  });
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
