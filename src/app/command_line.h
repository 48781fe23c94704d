#pragma once
// The command line, read before anything else starts: ZUMORI's own options, and Qt's own options,
// which are handed on to QApplication as they came. Reading it is a pure function of the argument
// list; only answering it (help, version, a usage error) writes anything.
#include "midi/midi_backend.h"
#include "play/keyboard.h"
#include "sound/sound_choices.h"

#include <cstdio>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// What the player asked for at start. An option not given leaves the remembered preference be.
struct StartOptions {
  std::optional<std::string> soundFont = std::nullopt;
  std::optional<AudioDriver> audioDriver = std::nullopt;
  std::optional<MidiBackend> midi = std::nullopt;
  std::optional<OwnSound> ownSound = std::nullopt;
  std::optional<KeysPlay> keysPlay = std::nullopt;
  // A MIDI file to play at once, as a file manager's "Open with" hands it over.
  std::optional<std::string> file = std::nullopt;
  // The program's name, then Qt's own options with their values, in the order given.
  std::vector<std::string> qtArguments = {};

  bool operator==(const StartOptions&) const = default;
};

enum class Request { Start, Help, Version };

// What the player asked for: help, the version, or to play with these options.
struct Invocation {
  Request request = Request::Start;
  StartOptions options;

  bool operator==(const Invocation&) const = default;
};

struct UsageError {
  std::string message;  // one line, without the program's name

  bool operator==(const UsageError&) const = default;
};

using ParsedCommandLine = std::variant<Invocation, UsageError>;

// The exit status of a command line ZUMORI cannot follow, as command-line tools use it.
inline constexpr int kUsageExitStatus = 2;

// arguments[0] is the program's name, as in argv.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);

std::vector<std::string> argumentsOf(int argc, char** argv);

// Prints the help or the version to out, or a usage error to errors, and gives the exit status;
// nothing when the instrument is to start. A SoundFont named on the command line that is missing
// or no SoundFont at all is a usage error too, so that no window opens for it.
std::optional<int> answerWithoutStarting(const ParsedCommandLine& commandLine, std::FILE* out, std::FILE* errors);

// An argc and argv made from a list, as QApplication wants them: it keeps both by reference for
// its whole life and may reorder the pointers, so they live here, not in a temporary.
class ArgumentVector {
public:
  explicit ArgumentVector(std::vector<std::string> arguments);
  ArgumentVector(const ArgumentVector&) = delete;
  ArgumentVector& operator=(const ArgumentVector&) = delete;

  int& count() { return count_; }
  char** values() { return pointers_.data(); }

private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;  // into strings_, ending with a null pointer as argv does
  int count_ = 0;
};
