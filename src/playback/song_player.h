#pragma once
// A song played by FluidSynth's own MIDI file player into the synthesiser that plays live. The
// file's channels sound on synthesiser channels of their own (the file's channel c on 16 + c), so
// the player's own notes on the first channel neither change the file's instruments nor cut its
// notes. Every message passes through here on the file player's timer thread: it goes on to the
// synthesiser, and into a queue the user-interface thread empties without ever waiting for it.
#include "playback/song.h"
#include "playback/song_bytes.h"
#include "sound/sound_engine.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

struct _fluid_player_t;

// A channel message as the file player sent it, with when it reached the synthesiser.
struct HeardMessage {
  std::chrono::steady_clock::time_point at;
  std::uint8_t status;  // with the file's own channel
  std::uint8_t first;
  std::uint8_t second;
};

enum class Repeat { Once, Forever };
enum class SongState { Stopped, Playing, Paused, Finished };

class SongPlayer {
public:
  static constexpr int kFirstFileChannel = 16;

  explicit SongPlayer(std::shared_ptr<SoundEngine> engine);
  ~SongPlayer();
  SongPlayer(const SongPlayer&) = delete;
  SongPlayer& operator=(const SongPlayer&) = delete;

  // The user-interface thread's. Plays a file written by songMidiBytes from its start; whatever
  // played before stops first. speed is 0.5..1.5 of the file's own tempo.
  void start(const QByteArray& file, Repeat repeat, double speed);
  void pause();
  void resume();
  // Stops, and silences every note the file started; nothing of it sounds on.
  void stop();
  SongState state() const;
  // How far into the piece, in the piece's own time.
  std::chrono::microseconds position() const;
  void setSpeed(double speed);
  void setRepeat(Repeat repeat);
  // The next message the synthesiser got, oldest first; nothing when none waits.
  std::optional<HeardMessage> nextHeard();

private:
  struct Shared;
  void silence();
  std::shared_ptr<SoundEngine> engine_;
  std::unique_ptr<Shared> shared_;
  _fluid_player_t* player_ = nullptr;
  bool paused_ = false;
};
