#pragma once
// A JACK server of the test's own: jackd with its dummy back end under a name no other test uses,
// which every JACK client of this process finds through JACK_DEFAULT_SERVER, stopped by its process
// id. Needs no sound device and no D-Bus.
#include "scoped_environment.h"

#include <sys/types.h>

#include <string>

class JackServer {
public:
  // The buffer the performance figures use: 128 frames at 48 kHz, 2.7 ms a period.
  static constexpr int kSampleRate = 48000;
  static constexpr int kPeriodFrames = 128;

  // Whether a jackd is installed at all; tests skip without one.
  static bool installed();

  // Starts the server and waits (a few seconds at most) until it takes clients.
  JackServer();
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;
  ~JackServer();

  bool running() const { return ready_; }
  const std::string& name() const { return name_; }

private:
  // Starts jackd, tried again when it gives up at once; whether it takes clients.
  bool start();
  // One jackd, waited for until it takes clients, exits or the start's time is up.
  void launch();

  ScopedEnvironment environment_;
  std::string name_;
  pid_t pid_ = -1;
  bool ready_ = false;
};
