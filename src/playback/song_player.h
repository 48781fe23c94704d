#pragma once
// A song played by FluidSynth's own MIDI file player into the synthesiser that plays live. The
// player's own notes sound on the synthesiser's first channel; the file keeps its channels 2 to 16,
// and its first moves to one it leaves free (homeOfChannelZero), so the player neither changes the
// file's instruments nor cuts its notes. Every message passes through here on the thread that
// times the file: it goes on to the synthesiser, and into a queue the user-interface thread empties
// without ever waiting for it.
#include "playback/song.h"
#include "playback/song_bytes.h"
#include "sound/sound_engine.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

struct _fluid_player_t;
class FileClock;

// A channel message as the file player sent it, with when it reached the synthesiser.
struct HeardMessage {
  std::chrono::steady_clock::time_point at;
  std::uint8_t status;  // with the file's own channel
  std::uint8_t first;
  std::uint8_t second;
};

enum class Repeat { Once, Forever };

// Where the file's channel 0 sounds: the first channel from 1 up, the drum channel aside, that the
// file leaves free; channel 0 itself, shared with the player, only when the file uses all sixteen.
std::uint8_t homeOfChannelZero(const Song& song);
enum class SongState { Stopped, Playing, Paused, Finished };

// What times the file. The live output needs the system's clock, read every millisecond: an output
// resting in a silence of the piece renders nothing, and would hold the piece there for ever. A render made away from any
// output (faster or slower than real time) needs the samples it renders as its clock, so that the
// file keeps its time against the sound whatever the render's own pace.
enum class SongClock { System, Samples };

class SongPlayer {
public:
  explicit SongPlayer(std::shared_ptr<SoundEngine> engine, SongClock clock = SongClock::System);
  ~SongPlayer();
  SongPlayer(const SongPlayer&) = delete;
  SongPlayer& operator=(const SongPlayer&) = delete;

  // The user-interface thread's. Plays a file written by songMidiBytes from its start; whatever
  // played before stops first. speed is 0.5..1.5 of the file's own tempo. zeroHome is where the
  // file's channel 0 sounds (homeOfChannelZero).
  void start(const QByteArray& file, std::uint8_t zeroHome, Repeat repeat, double speed);
  // Plays into engine from the next start on; whatever plays now stops first.
  void useEngine(std::shared_ptr<SoundEngine> engine);
  // Whether there is a synthesiser to play into; start() needs one.
  bool hasEngine() const { return engine_ != nullptr; }
  void pause();
  // Goes on from where it paused, sounding again the notes the pause silenced; those notes, as
  // the synthesiser got them.
  std::vector<HeardMessage> resume();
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
  SongClock clock_;
  std::shared_ptr<Shared> shared_;  // the file playing or played last; none before the first
  std::thread reaper_;              // deletes the last file's player off the window's thread
  std::unique_ptr<FileClock> fileClock_;  // times the file playing on the system's clock
  _fluid_player_t* player_ = nullptr;
  bool paused_ = false;
};
