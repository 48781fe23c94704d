#pragma once
// ZUMORI's own command-line options, read before anything starts; Qt's options are left to Qt.
#include "platform/midi_backend.h"

#include <string>
#include <string_view>

enum class Sound {
  On,   // ZUMORI's own synthesiser plays every note
  Off,  // --no-sound: only MIDI out plays, into another synthesiser
};

struct Options {
  enum class Then { Play, ShowHelp, Refuse };
  Then then = Then::Play;
  MidiBackend midi = MidiBackend::Auto;
  Sound sound = Sound::On;
  std::string refusal;  // what was wrong, when then is Refuse
};

Options readCommandLine(int argc, const char* const* argv);

// What zumori --help prints: the options, and how to connect ZUMORI to other MIDI programs.
std::string_view helpText();
