#pragma once
// The one application object: it owns the note player, the instrument, the shared menu bar and the
// main window, and shows the player what failed.
#include "app/menu_bar.h"
#include "app/midi_link.h"
#include "app/playback_keeper.h"
#include "app/take_keeper.h"
#include "core/handler_guard.h"
#include "core/late_player.h"
#include "core/note_player.h"
#include "core/random_source.h"
#include "midi/midi_backend.h"
#include "midi/midi_connections.h"
#include "play/instrument.h"
#include "playback/playback.h"
#include "sound/sound_choices.h"
#include "window/zumori_window.h"

#include <QApplication>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct VersionRecord {
  int MajorVersion = 3;
  int MinorVersion = 0;
  int BugVersion = 0;
  int NonReleaseVersion = 0;
  int StageCode = 3;
  QString ShortVersion = QStringLiteral("3");
  QString LongVersion = QStringLiteral("3");
  QString Notice = QStringLiteral("ZUMORI, a desktop instrument. Free to play.");
};

// How failures and problems reach the person at the instrument.
enum class Dialogs {
  Show,  // a message box that does not block playing, besides standard error
  Hide,  // standard error only (tests)
};

using NotePlayerFactory = std::function<std::unique_ptr<NotePlayer>()>;

// What ZUMORI's own sound plays with, as the player chose it last.
struct SoundChoice {
  OwnSound own = OwnSound::On;
  QString soundFont = {};  // empty: the system's
  AudioDriver driver = AudioDriver::Automatic;
  QString device = {};  // empty: the driver's default
};
using SoundFactory = std::function<std::unique_ptr<NotePlayer>(const SoundChoice&)>;

// The platform the instrument runs on: the note player, the dice, how reports are shown, and the
// MIDI systems its ports open on (none unless asked: tests open their own).
struct Platform {
  NotePlayerFactory makeNotePlayer;
  std::unique_ptr<RandomSource> random;
  Dialogs dialogs = Dialogs::Show;
  MidiBackend midi = MidiBackend::None;
  // Told to the player once the window shows, such as a remembered choice that no longer works.
  std::vector<QString> notices = {};
  // The MIDI connections the player chose before, made again once the ports are open.
  std::vector<MidiPeer> midiConnections = {};
  // The SoundFont the player chose (empty: the system's). A FluidSynth player says which it plays
  // with; with ZUMORI's own sound off, this is what a take is rendered with.
  QString soundFont = {};
  // A MIDI file to play as soon as the window shows (empty: none).
  QString fileToPlay = {};
  // How the computer keys play for this run, over the remembered choice (none: the remembered one).
  std::optional<KeysPlay> keysPlay = std::nullopt;
  // Readies on a thread of its own what makeNotePlayer takes longest to make (the synthesiser),
  // and calls ready on that thread once it is; makeNotePlayer then takes it. Empty: nothing to
  // ready, makeNotePlayer makes it all.
  std::function<void(std::function<void()> ready)> readySound = {};
  // Makes the note player when the player switches ZUMORI's own sound on or off while it runs.
  // Empty (tests' recording players): the switch waits for the next start.
  SoundFactory makeOwnSound = {};
  // Whether makeNotePlayer sounds, and the output chosen: with the sound off, the one it opens
  // when switched on.
  OwnSound ownSound = OwnSound::On;
  AudioDriver audioDriver = AudioDriver::Automatic;
  QString audioDevice = {};
};

class App : public QApplication, public FailureReport {
  Q_OBJECT
public:
  App(int& argc, char** argv, Platform platform);
  ~App() override;

  VersionRecord version;

  // The implicit instances: made on first use, the same object ever after. The main window comes
  // with the instrument that plays through it; the note player is made apart (see startSound),
  // or here when asked for first.
  MenuBar1& menuBar1();
  ZUMORI& mainWindow();
  Instrument& instrument();
  NotePlayer& notePlayer();
  // Makes the platform's note player and starts its sound; what the window played before it was
  // there is handed to it, in order. A step of start-up, taken once the window shows: a
  // synthesiser takes longer to make than the window. Nothing after the first time.
  void startSound();
  // Made, and what the window played before handed to it.
  bool soundStarted() const { return late_.arrived() != nullptr; }
  // Calls then on this thread once what the sound takes longest to make has been readied on
  // another (see Platform::readySound), so that the window answers meanwhile; at once when there
  // is nothing to ready or the sound has started.
  void whenSoundReady(std::function<void()> then);
  // Switches ZUMORI's own sound on or off at once: a note ringing in the old sound stops, the next
  // one sounds through the new, and a file playing back stops (its synthesiser was the old one's).
  // A sound that cannot be made is told, and the one before stays.
  void useOwnSound(OwnSound sound);
  // What was played, kept to be saved.
  TakeKeeper& takeKeeper();
  // A MIDI file or the take, played back through the pads.
  Playback& playback();
  // Plays the file the command line named, if any. A step of start-up.
  void playFileAtStart();

  void Event_Open();
  // Opens the MIDI ports the platform names, joined to the instrument. The last step of start-up.
  void openMidi();
  // Closes the MIDI ports open now, if any, and opens those of backend in their place, with the
  // connections remembered; a note a keyboard held through the old ports stops. What is missing is
  // told in the window's notice line.
  void useMidiSystem(MidiBackend backend);
  // ZUMORI's MIDI, once opened; nullptr before, or with --midi=none.
  MidiLink* midi() { return midi_.get(); }

  void reportFailure(std::string_view where, std::string_view what) override;
  // Tells the player about a problem they can fix, such as a missing SoundFont.
  void tell(const QString& message);
  // Tells that the SoundFont playing lacks an instrument, and what sounds in its place.
  void tellProgramMissing(int program, const QString& soundFont, const QString& fallback);
  // Tells the platform's notices, once.
  void tellStartNotices();

  Dialogs dialogs() const { return platform_.dialogs; }
  // Everything reported or told so far, oldest first.
  const std::vector<QString>& reports() const { return reports_; }

signals:
  // startSound made the note player, and the calls kept till then went to it.
  void soundStarting();

private:
  // Joins the note player just made to the window and the playback: FluidSynth's, its output
  // shown in the preferences, its problems told and its synthesiser the playback's; otherwise no
  // output of ZUMORI's own is shown.
  void useSound();
  // The speed the player chose last, and each change kept for the next start.
  void rememberPlaybackSpeed();
  // Opens the platform's MIDI system; the line that tells which remembered ports are missing, if any.
  QString openMidiPorts();
  void show(const QString& title, const QString& message, std::unique_ptr<class QMessageBox>& box);

  Platform platform_;
  QPointer<MenuBar1> menuBar_;
  // What the window plays through: it keeps the notes played before the sound has started and then
  // passes them on to player_. Ends last of all.
  LatePlayer late_;
  // Ended in reverse order: the instrument, then the window whose controls it acts on, and the
  // player last, silencing its notes and closing the audio output as it goes.
  std::unique_ptr<NotePlayer> player_;
  std::unique_ptr<ZUMORI> window_;
  std::unique_ptr<Instrument> instrument_;
  std::unique_ptr<TakeKeeper> takeKeeper_;  // a listener of the instrument's: ends before it
  // Lights the window's pads and shows the take's notice: ends before both.
  std::unique_ptr<Playback> playback_;
  std::unique_ptr<PlaybackKeeper> playbackKeeper_;
  std::unique_ptr<MidiLink> midi_;  // ended first: it plays the instrument and listens to it
  std::unique_ptr<class QMessageBox> failureBox_;
  std::unique_ptr<class QMessageBox> problemBox_;
  std::vector<QString> reports_;
};
