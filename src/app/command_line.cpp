#include "app/command_line.h"

namespace {

constexpr std::string_view kMidiOption = "--midi=";

constexpr std::string_view kHelp =
    R"(Usage: zumori [--midi=auto|alsa|jack|none] [--no-sound]

Play notes on coloured round pads, a piano strip or the computer keyboard.

Options:
  --midi=auto   MIDI ports on the ALSA sequencer, and on JACK when a JACK server runs
                (the default)
  --midi=alsa   MIDI ports on the ALSA sequencer only
  --midi=jack   MIDI ports on JACK only
  --midi=none   no MIDI ports
  --no-sound    ZUMORI's own synthesiser stays silent: play another one through MIDI out
  --help        show this text and quit

MIDI:
  ZUMORI's input is "ZUMORI in:MIDI in" and its output "ZUMORI out:MIDI out", on the ALSA
  sequencer and on JACK. A MIDI keyboard plugged in is connected to the input by itself; any
  MIDI channel plays. Every note ZUMORI plays goes out on channel 1; what comes in does not.
  Connect other programs in a patchbay (qjackctl, Helvum, ...) or from a terminal:
    aconnect -l                                  the ALSA sequencer's ports
    aconnect 'ZUMORI out' 'FLUID Synth'          ZUMORI plays another synthesiser
    aconnect 'Keystation' 'ZUMORI in'            a keyboard plays ZUMORI
    jack_lsp -t                                  the JACK ports
    jack_connect 'ZUMORI out:MIDI out' 'other:midi_in'
    jack_connect 'other:midi_out' 'ZUMORI in:MIDI in'
)";

}  // namespace

Options readCommandLine(int argc, const char* const* argv) {
  Options options;
  for (int i = 1; i < argc && argv[i]; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      options.then = Options::Then::ShowHelp;
    } else if (argument == "--no-sound") {
      options.sound = Sound::Off;
    } else if (argument.starts_with(kMidiOption)) {
      const auto backend = midiBackendNamed(argument.substr(kMidiOption.size()));
      if (!backend) {
        options.then = Options::Then::Refuse;
        options.refusal = "--midi takes auto, alsa, jack or none, not '" +
                          std::string(argument.substr(kMidiOption.size())) + "'";
        return options;
      }
      options.midi = *backend;
    }
    // Anything else is Qt's to read (-platform, -style, ...), or its to ignore.
  }
  return options;
}

std::string_view helpText() { return kHelp; }
