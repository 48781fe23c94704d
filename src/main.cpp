/*
 * Parses the command line, returns early with a status if that already answers it, and otherwise
 * hands over to Main with the platform.
 */
#include "app/command_line.h"
#include "app/start_choices.h"
#include "app/startup.h"

int main(int argc, char** argv) {
  const ParsedCommandLine commandLine = parseCommandLine(argumentsOf(argc, argv));
  if (const auto status = answerWithoutStarting(commandLine, stdout, stderr)) {
    return *status;
  }
  // A reference into commandLine, which outlives the call to Main.
  const StartOptions& options = std::get<Invocation>(commandLine).options;
  ArgumentVector qtArguments(options.qtArguments);
  return Main(qtArguments.count(), qtArguments.values(), startPlatform(options));
}
