#pragma once
// The main window, ZUMORI: a fixed black area holding the catalogue's controls, which turns every
// key press into the instrument's key-down event.
#include "core/note_player.h"
#include "midi/midi_connections.h"
#include "play/instrument.h"
#include "play/keyboard.h"
#include "window/held_controls.h"
#include "window/output_section.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QStringView>

#include <functional>
#include <memory>

class Playback;

class ZUMORI : public QMainWindow {
  Q_OBJECT
public:
  // menuBar becomes the window's (the window owns it from then on); the NotePlayer1 control stands
  // for player. Builds every control; play() then wires them to an instrument.
  ZUMORI(QMenuBar* menuBar, NotePlayer& player);

  // The 1050 × 500 content area the controls live in; the root of every lookup by name.
  QWidget& content() { return *content_; }
  // What the instrument's rules act on in this window.
  HeldControls& held() { return *held_; }

  // Wires every control to instrument and raises the open events.
  void play(Instrument& instrument);

  // The preferences, in a window of their own beside this one (Ctrl+,).
  void openPreferences();
  // Nothing until first opened.
  class PreferencesDialog* preferences();
  // Where the preferences read the output in use and its latency from; none unless told.
  void showOutputFrom(OutputInUseSource source);
  // The MIDI ports the preferences connect; nullptr (the start) while MIDI is off.
  void useMidi(MidiConnections* connections);
  // How the preferences play a SoundFont chosen there at once; also for a dialog open already (the
  // sound starts once the window shows).
  void applySoundFontsWith(std::function<void(const QString& path)> apply);
  // How the preferences open a MIDI system chosen there at once.
  void applyMidiSystemsWith(std::function<void(MidiBackend)> apply) { applyMidi_ = std::move(apply); }
  // How the preferences sound through an audio driver and device chosen there at once.
  void applyOutputsWith(std::function<void(AudioDriver, const QString& device)> apply);
  // How the preferences switch ZUMORI's own sound on or off at once.
  void applyOwnSoundWith(std::function<void(OwnSound)> apply) { applyOwnSound_ = std::move(apply); }
  // Whether ZUMORI sounds in this run (--no-sound aside from the remembered choice), as the
  // preferences show it.
  void showOwnSound(OwnSound sound);

  // Shows what plays back in a strip under the controls, only while something does: the window
  // grows by it at the bottom and gives the room back, never moving or covering a control.
  void addPlaybackStrip(Playback& playback);

  // Each pad's and piano key's note name on it, or none (the default). Ctrl+N and the preferences
  // toggle it; noteNamesShownChanged tells whoever remembers it.
  void showNoteNames(bool shown);
  bool noteNamesShown() const { return noteNamesShown_; }

  // Whether the computer keys play by the characters they type (the default) or by their place.
  // The preferences choose it, the command line for one run; keysPlayChanged tells whoever
  // remembers it.
  void playKeysBy(KeysPlay keys);
  KeysPlay keysPlay() const { return keysPlay_; }

  // The window's key-down event, with the key's text. Every key counts as handled.
  bool Event_KeyDown(QStringView text);

signals:
  void noteNamesShownChanged(bool shown);
  void keysPlayChanged(KeysPlay keys);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Layout(QMenuBar* menuBar);
  void CreateControls(NotePlayer& player);
  // Full screen, the content and every control grow (or shrink) to the largest size the stage
  // holds above the strip, keeping their proportions; otherwise they keep the catalogue's size.
  void fitToStage();

  QWidget* content_;
  QWidget* stage_ = nullptr;  // black, behind the content: the screen when full
  QWidget* strip_ = nullptr;  // what plays back, under the content
  double scale_ = 1.0;        // of the content and its controls against the catalogue
  class QGridLayout* centring_ = nullptr;  // the stage's: the content, and the strip under it
  class FullScreen* fullScreen_ = nullptr;  // a child of the window
  QPointer<class PreferencesDialog> preferences_;  // made when first opened, a child of the window
  OutputInUseSource outputInUse_;
  QPointer<class MidiSection> midiSection_;        // the preferences' own
  MidiConnections* midi_ = nullptr;
  std::function<void(const QString&)> applySoundFont_;
  std::function<void(MidiBackend)> applyMidi_;
  std::function<void(AudioDriver, const QString&)> applyOutput_;
  std::function<void(OwnSound)> applyOwnSound_;
  OwnSound ownSound_ = OwnSound::On;
  std::unique_ptr<HeldControls> held_;
  Instrument* instrument_ = nullptr;
  bool noteNamesShown_ = false;
  KeysPlay keysPlay_ = KeysPlay::ByLetters;
};

// The text a key press stands for: the arrows as the control characters 28 to 31, which is how
// the instrument's key table names them; by letters every other key as Qt gives its text; by place,
// what the key in the same place types on a US keyboard, when it is one of the table's (nothing
// otherwise), as long as the platform tells where the key is.
QString keyText(const class QKeyEvent& event, KeysPlay keys);

// The code point of the first character of text; 0 when there is none.
char32_t keyCode(QStringView text);
