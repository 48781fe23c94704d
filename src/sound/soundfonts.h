#pragma once
// The SoundFonts installed on this machine, found where FluidSynth and the Debian packages put
// them, and whether a file is one FluidSynth can play, with a message for the player when not.
#include <QString>
#include <QStringList>

#include <bitset>
#include <vector>

struct SoundFontFile {
  QString path;  // as found: a link keeps its own path, so that it follows the system's choice
  QString name;  // the SoundFont's own name, or the file name when it gives none
  qint64 bytes = 0;

  bool operator==(const SoundFontFile&) const = default;
};

// Where to look: single files first (the default first of all), then every SoundFont in each
// folder, in order.
struct SoundFontPlaces {
  QStringList files;
  QStringList folders;
};

// The General MIDI SoundFont the system installs, which ZUMORI plays unless the player chose another.
QString defaultSoundFont();

// ZUMORI's default SoundFont, FluidSynth's own default (its synth.default-soundfont setting), and
// the folders the packages and the player install SoundFonts into: sounds/sf2, sounds/sf3 and
// soundfonts below each of the system's data folders (XDG_DATA_DIRS), then the player's own
// soundfonts folder (XDG_DATA_HOME, ~/.local/share).
SoundFontPlaces installedSoundFontPlaces();

// Every SoundFont in the places, each file once however many links lead to it, in the places'
// order; within a folder by name.
std::vector<SoundFontFile> findSoundFonts(const SoundFontPlaces& places);

// The name the SoundFont gives itself in its header, or its file name.
QString soundFontName(const QString& path);

// A quick look that reads only the header: empty when the file is there, readable, a SoundFont
// (SF2, SF3 or DLS) and as long as its header says; else what is wrong, in a sentence.
QString soundFontFileProblem(const QString& path);

struct SoundFontCheck {
  QString problem;                   // empty when FluidSynth loaded the file
  std::bitset<128> generalMidiPrograms;  // the programs 1..128 of bank 0 it has, at index program - 1
};

// Loads the file into a synthesiser of its own, as the player would (samples loaded on demand, so
// it costs little memory), and tells what FluidSynth made of it. Safe on any thread.
SoundFontCheck checkSoundFont(const QString& path);
