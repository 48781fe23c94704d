#pragma once
// The player's preferences in a window of their own that never blocks playing: the SoundFont (one
// of those installed, or another file), the audio output, the MIDI system, the MIDI connections,
// ZUMORI's own sound, the note names and how the computer keys play. Each choice is remembered at
// once and applies at once. A SoundFont is
// checked off the window's thread first; a file FluidSynth cannot play is refused with a message,
// and the choice before it stays.
#include "choices/preferences.h"
#include "play/keyboard.h"
#include "sound/soundfonts.h"
#include "window/output_section.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <thread>

class QCheckBox;
class QComboBox;
class QLabel;

class PreferencesDialog : public QDialog {
  Q_OBJECT
public:
  PreferencesDialog(const SoundFontPlaces& places, QWidget* parent);
  ~PreferencesDialog() override;

  // The audio output's part: the driver, the device, and the output in use.
  OutputSection& outputSection() { return *output_; }

  // What "Other file…" leads to, once the file is picked.
  void chooseSoundFontFile(const QString& path);
  // A section of its own (such as MIDI's), below the choices above and above the Close button.
  void addSection(QWidget* section);
  // Plays a SoundFont at once when it is kept, besides remembering it for the next start.
  void applySoundFontsWith(std::function<void(const QString& path)> apply) { applySoundFont_ = std::move(apply); }
  // Opens the MIDI system chosen at once, besides remembering it for the next start.
  void applyMidiSystemsWith(std::function<void(MidiBackend)> apply) { applyMidi_ = std::move(apply); }
  // Sounds through the audio driver and device chosen at once, besides remembering them.
  void applyOutputsWith(std::function<void(AudioDriver, const QString& device)> apply) {
    applyOutput_ = std::move(apply);
  }
  // Switches ZUMORI's own sound on or off at once, besides remembering it.
  void applyOwnSoundWith(std::function<void(OwnSound)> apply) { applyOwnSound_ = std::move(apply); }
  // Ticks the box as the sound is in this run, which the command line may have turned off; only
  // the player's own tick is remembered.
  void showOwnSound(OwnSound sound);
  // Whether the pads and keys show their note names: the window keeps the box in step with its
  // shortcut and shows the names as soon as the box is ticked.
  QCheckBox& noteNames() { return *noteNames_; }
  // How the computer keys play: the window shows its own choice here and hears keysPlayChosen.
  QComboBox& keysPlay() { return *keysPlay_; }
  void showKeysPlay(KeysPlay keys);

signals:
  // A SoundFont was checked: kept when problem is empty, refused otherwise.
  void soundFontChecked(const QString& path, const QString& problem);
  void keysPlayChosen(KeysPlay keys);

private:
  void buildSoundFonts(const SoundFontPlaces& places);
  void soundFontPicked(int index);
  void takeSoundFont(const QString& path, const SoundFontCheck& check);
  void showChosenSoundFont();
  void remember();

  std::unique_ptr<QSettings> store_;
  Preferences preferences_;
  QString defaultSoundFont_;
  QComboBox* soundFonts_;
  QLabel* soundFontMessage_;
  OutputSection* output_;
  QComboBox* midiBackends_;
  QCheckBox* ownSound_;
  QCheckBox* noteNames_;
  QComboBox* keysPlay_;
  std::thread checker_;
  std::function<void(const QString&)> applySoundFont_;
  std::function<void(MidiBackend)> applyMidi_;
  std::function<void(AudioDriver, const QString&)> applyOutput_;
  std::function<void(OwnSound)> applyOwnSound_;
};
