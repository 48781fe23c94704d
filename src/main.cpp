#include "app/command_line.h"
#include "app/startup.h"

int main(int argc, char** argv) {
  const ParsedCommandLine commandLine = parseCommandLine(argumentsOf(argc, argv));
  if (const auto status = answerWithoutStarting(commandLine, stdout, stderr)) {
    return *status;
  }
  ArgumentVector qtArguments(std::get<CommandLine>(commandLine).options.qtArguments);
  return Main(qtArguments.count(), qtArguments.values(), realPlatform());
}
