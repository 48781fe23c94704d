#pragma once
// A one-word command line for the Qt application objects the tests make. Qt keeps references to
// argc and argv, so they live as long as the application; argv points into the object itself,
// which is why it cannot be copied.
struct CommandLine {
  CommandLine() = default;
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  int argc = 1;
  char name[16] = "zumori_tests";
  char* argv[2] = {name, nullptr};
};
