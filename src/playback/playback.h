#pragma once
// Hearing it again: a MIDI file, or the take as Ctrl+S would save it, played through the live
// synthesiser while the player plays along. On the user-interface thread it lights each pad while
// the file's note on it sounds (never for the drum channel), hands every message on to whoever
// listens (MIDI out), and on stopping, at the end, on another file or on quitting silences the
// file and puts every pad back. The take hears none of it: it keeps what the player played.
#include "core/handler_guard.h"
#include "playback/song_player.h"
#include "play/surface.h"
#include "take/take.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <variant>
#include <vector>

// Hears the file's channel messages on the user-interface thread, on the file's own channels.
class SongListener {
public:
  virtual void heard(const HeardMessage& message) = 0;

protected:
  ~SongListener() = default;
};

class Playback : public QObject {
  Q_OBJECT
public:
  static constexpr double kSlowest = 0.5;
  static constexpr double kFastest = 1.5;
  static constexpr double kSpeedStep = 0.1;
  // Longer than any MIDI file: larger is no music, and is refused before it is read.
  static constexpr qint64 kLargestFile = qint64{64} << 20;

  // notice shows one line in the window. engine is the live sound's; without one (ZUMORI's own
  // sound off or not yet started, or a test's recording player) a file plays into a silent
  // synthesiser of its own, made when the first is opened, and still lights the pads and reaches
  // the listeners.
  Playback(std::shared_ptr<SoundEngine> engine, PadLights& pads, FailureReport& report,
           std::function<void(const QString&)> notice, QObject* parent = nullptr);
  ~Playback() override;

  // The live sound, once it has started: files play into it from the next one opened, and
  // whatever plays now stops.
  void useEngine(std::shared_ptr<SoundEngine> engine);

  void addListener(SongListener& listener) { listeners_.push_back(&listener); }
  void removeListener(SongListener& listener) { std::erase(listeners_, &listener); }

  // Plays the MIDI file at path from its start, or says in the notice why it cannot; whatever
  // played stops first only when the new one can play. The file is read and checked off the
  // window's thread, and plays once it has been, unless another file, the take or a stop was
  // asked for meanwhile.
  void open(const QString& path);
  // Plays the take as Ctrl+S would save it, without saving it or clearing it.
  bool playTake(const TakeRecording& take);
  // Pauses what plays, or resumes it; with nothing paused or playing, nothing.
  void pauseOrResume();
  // Stops what plays, and a file still being read does not play.
  void stop();

  SongState state() const { return player_.state(); }
  bool active() const { return state() == SongState::Playing || state() == SongState::Paused; }
  QString title() const { return title_; }
  std::chrono::microseconds position() const { return player_.position(); }
  std::chrono::microseconds length() const { return length_; }
  double speed() const { return speed_; }
  void setSpeed(double speed);  // kept within kSlowest..kFastest
  Repeat repeat() const { return repeat_; }
  void setRepeat(Repeat repeat);
  // The pads the file lights now, by note.
  int padsLit() const;

  // A song made ready to play: written again for FluidSynth's player, its channel 0 given a home.
  struct Ready {
    QByteArray bytes;
    std::uint8_t zeroHome;
    std::chrono::microseconds length;
    Sequences played;
  };

signals:
  // Started, paused, resumed, stopped or ended, or the speed or the looping changed.
  void changed();

private:
  // A file read off the window's thread, ready to play or why it cannot; only the last asked for plays.
  void arrive(std::uint64_t asked, const QString& title, const std::variant<Ready, QString>& read);
  void play(const Ready& song, const QString& title);
  // Stops what plays, leaving a file being read to play when it is.
  void stopPlaying();
  void takeHeard();
  // One message the file player sent: to the listeners, and onto the pads.
  void hear(const HeardMessage& message);
  void light(int note, bool on);
  void putPadsBack();
  void allNotesOffToListeners();

  SongPlayer player_;
  PadLights& pads_;
  FailureReport& report_;
  std::function<void(const QString&)> notice_;
  std::vector<SongListener*> listeners_;
  QTimer drain_;  // while something plays: the pads follow within a frame
  QString title_;
  std::chrono::microseconds length_{};
  double speed_ = 1.0;
  Repeat repeat_ = Repeat::Once;
  // How many of the file's channels sound each note now: a pad goes back when the last lets go.
  std::array<int, kMidiNotes> sounding_{};
  // The file's channels the listeners heard since it started: each hears all notes off on them at the stop.
  std::array<bool, kMidiChannelsInFile> channelsHeard_{};
  // Each file asked for, the take played and each stop counts one: a file read since is not played.
  std::uint64_t asked_ = 0;
  std::thread reader_;  // reads the last file asked for; joined before the next, and at the end
};
