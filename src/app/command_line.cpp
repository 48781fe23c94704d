/*
 * Turns the argument list into either one Invocation or the first UsageError, then answers the
 * requests that need no window. A Reader walks the arguments once, moving a shared index past each
 * argument and past any value that argument takes, and looks names up in two tables: ZUMORI's own
 * options fill StartOptions, Qt's are copied on for QApplication. The result goes to
 * answerWithoutStarting, which checks the SoundFont, prints help, version or error and gives an
 * exit status, or gives nothing when the program should go on. ArgumentVector then turns a list of
 * strings back into an argc and argv.
 */
#include "app/command_line.h"

#include "midi/port_names.h"
#include "sound/soundfonts.h"
#include "zumori_version.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

namespace {

enum class Option { Help, Version, SoundFont, AudioDriver, Midi, NoSound, Keys };
enum class Takes { Nothing, Value };

struct OwnOption {
  std::string_view name;  // as typed, dashes included
  Option option;
  Takes takes;
};

// Names are compared whole, dashes included, so -soundfont with one dash does not match here. An
// option added here also needs its case in Reader::readOwn and its line in helpText.
constexpr std::array<OwnOption, 8> kOwnOptions{{
    {"--help", Option::Help, Takes::Nothing},
    {"-h", Option::Help, Takes::Nothing},
    {"--version", Option::Version, Takes::Nothing},
    {"--soundfont", Option::SoundFont, Takes::Value},
    {"--audio-driver", Option::AudioDriver, Takes::Value},
    {"--midi", Option::Midi, Takes::Value},
    {"--no-sound", Option::NoSound, Takes::Nothing},
    {"--keys", Option::Keys, Takes::Value},
}};

// The options QApplication, QGuiApplication and the X11 platform plugin read themselves, without
// their leading dash. Qt accepts each with one dash or two, and the style ones also as name=value.
struct QtOption {
  std::string_view name;
  Takes takes;
};

// The count must match the entries: a larger one would leave entries with an empty name, and a
// bare "--", whose name is empty once the dashes are gone, would match one instead of being an
// unknown option.
constexpr std::array<QtOption, 22> kQtOptions{{
    {"platform", Takes::Value},        {"platformpluginpath", Takes::Value}, {"platformtheme", Takes::Value},
    {"plugin", Takes::Value},          {"qwindowgeometry", Takes::Value},    {"qwindowtitle", Takes::Value},
    {"qwindowicon", Takes::Value},     {"geometry", Takes::Value},           {"title", Takes::Value},
    {"icon", Takes::Value},            {"display", Takes::Value},            {"name", Takes::Value},
    {"visual", Takes::Value},          {"session", Takes::Value},            {"style", Takes::Value},
    {"stylesheet", Takes::Value},      {"qmljsdebugger", Takes::Value},      {"reverse", Takes::Nothing},
    {"nograb", Takes::Nothing},        {"dograb", Takes::Nothing},           {"widgetcount", Takes::Nothing},
    {"testability", Takes::Nothing},
}};

// Strips the dashes and anything from '=' on, so "-style", "--style" and "--style=fusion" all look
// up "style". The argument must not be empty, as at least one character is removed; readOne passes
// on arguments of two characters or more. Null when Qt has no such option.
const QtOption* qtOptionNamed(std::string_view argument) {
  argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
  argument = argument.substr(0, argument.find('='));
  const auto* found = std::find_if(kQtOptions.begin(), kQtOptions.end(),
                                   [argument](const QtOption& option) { return option.name == argument; });
  return found == kQtOptions.end() ? nullptr : found;
}

// "a, b, c or d", for help and error texts that never drift from the tables.
template <typename Choice, std::size_t Count>
std::string alternatives(const std::array<NamedChoice<Choice>, Count>& names) {
  std::string text;
  for (std::size_t i = 0; i < Count; ++i) {
    // With three names, the separator before the second is ", " and before the last " or ", giving
    // "a, b or c"; two give "a or b", and one stands alone.
    if (i > 0) {
      text += i + 1 == Count ? " or " : ", ";
    }
    text += names[i].name;
  }
  return text;
}

// Gives the choice the value names, or an error that lists the accepted names from the same table
// the lookup used.
template <typename Choice, std::size_t Count>
std::variant<Choice, UsageError> choiceFor(std::string_view option,
                                           const std::array<NamedChoice<Choice>, Count>& names,
                                           const std::string& value) {
  if (const auto choice = choiceNamed(names, value)) {
    return *choice;
  }
  return UsageError{"option '" + std::string(option) + "' takes " + alternatives(names) + ", not '" + value + "'"};
}

// Reads the arguments left to right. Every problem ends the reading: the player fixes one at a time.
class Reader {
public:
  explicit Reader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  // Starts after the program's name, which goes first into qtArguments because QApplication
  // expects it there. An empty list is accepted and reads as a plain start.
  ParsedCommandLine read() {
    if (!arguments_.empty()) {
      line_.options.qtArguments.push_back(arguments_.front());
    }
    for (next_ = 1; next_ < arguments_.size();) {
      // The index moves on before readOne runs, so there next_ already points at the argument
      // after this one, where a separate value would be.
      if (auto problem = readOne(arguments_[next_++])) {
        return *problem;
      }
    }
    // Decided after the whole line is read: a mistake anywhere wins over --help, and --help wins
    // over --version in whichever order they came.
    if (help_) {
      line_.request = Request::Help;
    } else if (version_) {
      line_.request = Request::Version;
    }
    return line_;
  }

private:
  // Handles one argument, and through readOwn or passToQt perhaps the one after it; gives a
  // problem, or nothing when reading can go on. An argument without a leading dash is the file,
  // even a one-letter name.
  std::optional<UsageError> readOne(const std::string& argument) {
    if (argument.size() < 2 || argument.front() != '-') {
      // One file to play; a second is a mistake, as anything ZUMORI cannot tell what to do with.
      if (argument.empty() || argument == "-" || line_.options.file) {
        return UsageError{"unexpected argument '" + argument + "'"};
      }
      line_.options.file = argument;
      return std::nullopt;
    }
    // Cut at '=', so that "--keys=x" is looked up as "--keys"; an unknown option is also reported
    // without its value.
    const std::string_view name = std::string_view(argument).substr(0, argument.find('='));
    const auto* own = std::find_if(kOwnOptions.begin(), kOwnOptions.end(),
                                   [name](const OwnOption& option) { return option.name == name; });
    if (own != kOwnOptions.end()) {
      return readOwn(*own, argument);
    }
    if (const QtOption* qt = qtOptionNamed(argument)) {
      passToQt(*qt, argument);
      return std::nullopt;
    }
    return UsageError{"unknown option '" + std::string(name) + "'"};
  }

  std::optional<UsageError> readOwn(const OwnOption& own, const std::string& argument) {
    const std::string option(own.name);
    std::optional<std::string> value;
    // The name matched up to '=', so a longer argument must have one right after it. "--midi=x"
    // has 8 characters against 6 for the name, and the value starts at 7. "--midi=" gives an empty
    // value, which still counts as given.
    if (argument.size() > own.name.size()) {
      value = argument.substr(own.name.size() + 1);
    }
    if (own.takes == Takes::Nothing && value) {
      return UsageError{"option '" + option + "' takes no value"};
    }
    if (own.takes == Takes::Value && !value) {
      if (next_ == arguments_.size()) {
        return UsageError{"option '" + option + "' needs a value"};
      }
      // The next argument is taken whatever it looks like: in "--soundfont --help", "--help" is
      // the file name.
      value = arguments_[next_++];
    }
    // Options that take a value have one by now, so the cases below may dereference it. An option
    // given twice keeps the last value.
    switch (own.option) {
      case Option::Help:
        help_ = true;
        break;
      case Option::Version:
        version_ = true;
        break;
      case Option::NoSound:
        line_.options.ownSound = OwnSound::Off;
        break;
      case Option::SoundFont:
        // Both "--soundfont=" and a separate empty argument end here; elsewhere in the program an
        // empty SoundFont name means the system's.
        if (value->empty()) {
          return UsageError{"option '" + option + "' needs a file name"};
        }
        line_.options.soundFont = *value;
        break;
      case Option::AudioDriver:
        return take(choiceFor(option, kAudioDriverNames, *value), line_.options.audioDriver);
      case Option::Midi:
        return take(choiceFor(option, kMidiBackendNames, *value), line_.options.midi);
      case Option::Keys:
        return take(choiceFor(option, kKeysPlayNames, *value), line_.options.keysPlay);
    }
    return std::nullopt;
  }

  // Stores the choice, or hands back the error and leaves the option as it was.
  template <typename Choice>
  static std::optional<UsageError> take(const std::variant<Choice, UsageError>& read, std::optional<Choice>& into) {
    if (const auto* problem = std::get_if<UsageError>(&read)) {
      return *problem;
    }
    into = std::get<Choice>(read);
    return std::nullopt;
  }

  // Untouched, with its value when it takes one as the next argument; a missing value is Qt's to
  // judge, as it would be without us.
  void passToQt(const QtOption& qt, const std::string& argument) {
    line_.options.qtArguments.push_back(argument);
    // "-style fusion" takes both arguments, "-style=fusion" just itself. Without taking the value
    // along, "fusion" would be read as the file to play.
    const bool valueFollows = qt.takes == Takes::Value && argument.find('=') == std::string::npos;
    if (valueFollows && next_ < arguments_.size()) {
      line_.options.qtArguments.push_back(arguments_[next_++]);
    }
  }

  const std::vector<std::string>& arguments_;
  // Index of the first argument not yet taken; readOwn and passToQt move it past a value.
  std::size_t next_ = 1;
  Invocation line_;
  bool help_ = false;
  bool version_ = false;
};

constexpr char kUsage[] = "Usage: zumori [OPTION]... [QT-OPTION]... [FILE]\n";

// The std::string in front makes each + a string concatenation, and the names of drivers, backends
// and ports come from the tables and constants the program itself uses.
std::string helpText() {
  return std::string(kUsage) +
         "Play notes on coloured round pads, a piano strip or the computer keyboard.\n"
         "FILE, a MIDI file (.mid, .midi, .kar), plays at once through the pads; play along with it.\n"
         "\n"
         "  --soundfont FILE     play with this SoundFont (SF2, SF3 or DLS)\n"
         "  --audio-driver NAME  sound through " + alternatives(kAudioDriverNames) + "\n"
         "  --midi=BACKEND       connect MIDI through " + alternatives(kMidiBackendNames) + "\n"
         "  --no-sound           leave ZUMORI's own synthesiser silent, to play another one over MIDI\n"
         "  --keys=HOW           " + alternatives(kKeysPlayNames) + ": the computer keys play by the letters they\n"
         "                       type, or by their place, as on a US keyboard whatever the layout\n"
         "  -h, --help           show this help and quit\n"
         "  --version            show the version and quit\n"
         "\n"
         "These options hold for this run only.\n"
         "\n"
         "Playing back:\n"
         "  Ctrl+O               open a MIDI file and play it (dropping one on the window does too)\n"
         "  Ctrl+Return          play back what was played since the last save; pause; resume\n"
         "  Ctrl+.               stop playing back\n"
         "  Ctrl+L               loop the piece, or not\n"
         "  Ctrl+- and Ctrl++    play back slower or faster, 50 % to 150 %\n"
         "Qt's own options, such as -platform NAME, -style NAME, -display DISPLAY, -reverse or\n"
         "-qwindowgeometry GEOMETRY, are handed on to Qt.\n"
         "\n"
         "MIDI:\n"
         "  ZUMORI's input is \"" + kInputClient + ":" + kInputPort + "\" and its output \"" + kOutputClient + ":" +
         kOutputPort + "\", on the ALSA\n"
         "  sequencer and on JACK. A MIDI keyboard plugged in is connected to the input by itself; any\n"
         "  MIDI channel plays. Every note ZUMORI plays goes out on channel 1; what comes in does not.\n"
         "  Connect other programs in a patchbay (qjackctl, Helvum, ...) or from a terminal:\n"
         "    aconnect -l                                  the ALSA sequencer's ports\n"
         "    aconnect '" + kOutputClient + "' 'FLUID Synth'          ZUMORI plays another synthesiser\n"
         "    aconnect 'Keystation' '" + kInputClient + "'            a keyboard plays ZUMORI\n"
         "    jack_lsp -t                                  the JACK ports\n"
         "    jack_connect '" + kOutputClient + ":" + kOutputPort + "' 'other:midi_in'\n"
         "    jack_connect 'other:midi_out' '" + kInputClient + ":" + kInputPort + "'\n";
}

std::string versionText() {
  return std::string("zumori ") + ZUMORI_VERSION +
         "\n"
         "Licence GPL-3.0-or-later: GNU GPL version 3 or later <https://www.gnu.org/licenses/gpl.html>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

// Looked at just for a start, so --help still answers when the SoundFont named beside it is
// missing. An empty text from soundFontFileProblem means there is no problem.
std::optional<UsageError> soundFontProblem(const Invocation& line) {
  if (line.request != Request::Start || !line.options.soundFont) {
    return std::nullopt;
  }
  const QString problem = soundFontFileProblem(QString::fromStdString(*line.options.soundFont));
  if (problem.isEmpty()) {
    return std::nullopt;
  }
  return UsageError{"option '--soundfont': " + problem.toStdString()};
}

// Writes the problem, the usage line, which brings its own line break, and a pointer to --help,
// then gives the status to exit with.
int usageError(const UsageError& problem, std::FILE* errors) {
  std::fprintf(errors, "zumori: %s\n%sTry 'zumori --help' for more.\n", problem.message.c_str(), kUsage);
  return kUsageExitStatus;
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments) { return Reader(arguments).read(); }

// The braces build the list from the range argv to argv + argc, copying each argument, since a
// char** is no string.
std::vector<std::string> argumentsOf(int argc, char** argv) { return {argv, argv + argc}; }

std::optional<int> answerWithoutStarting(const ParsedCommandLine& commandLine, std::FILE* out, std::FILE* errors) {
  if (const auto* problem = std::get_if<UsageError>(&commandLine)) {
    return usageError(*problem, errors);
  }
  const auto& line = std::get<Invocation>(commandLine);
  if (const auto problem = soundFontProblem(line)) {
    return usageError(*problem, errors);
  }
  switch (line.request) {
    case Request::Help:
      std::fputs(helpText().c_str(), out);
      return EXIT_SUCCESS;
    case Request::Version:
      std::fputs(versionText().c_str(), out);
      return EXIT_SUCCESS;
    case Request::Start:
      break;
  }
  // No status means the caller goes on to start the instrument.
  return std::nullopt;
}

// The count is taken from strings_, since arguments has been moved from by then, and leaves out
// the closing null: three arguments give a count of 3 and four pointers. The pointers lead into
// the strings' own storage, so strings_ must not grow or be replaced afterwards.
ArgumentVector::ArgumentVector(std::vector<std::string> arguments)
    : strings_(std::move(arguments)), count_(static_cast<int>(strings_.size())) {
  for (std::string& argument : strings_) {
    pointers_.push_back(argument.data());
  }
  pointers_.push_back(nullptr);
}
