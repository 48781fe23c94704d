#pragma once
// A JACK server of the test's own: jackd with its dummy back end under a name no other test process
// uses, stopped by its process id, and gone with the test however the test ends. Needs no sound
// device and no D-Bus. Clients find it through JACK_DEFAULT_SERVER, which whoever starts it sets to
// name() before any JACK client of the process opens (libjack 0.126 holds on to the first server it
// was pointed at).
#include <sys/types.h>

#include <string>

class JackServer {
public:
  // The buffer the tests and the performance figures use (tests/jack_server.sh): 128 frames at
  // 48 kHz, 2.7 ms a period, as a desktop JACK runs.
  static constexpr int kSampleRate = 48000;
  static constexpr int kPeriodFrames = 128;

  // Whether a jackd is installed at all; tests skip without one.
  static bool installed();

  JackServer();
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;
  ~JackServer();

  // Starts the server (again, if it runs), with that many playback ports as a sound card has, and
  // waits (a few seconds at most) until it takes clients; whether it does.
  bool start(int playbackPorts = 2);
  // Stops it as its user does, and kills it if it does not stop.
  void stop();

  bool running() const { return pid_ > 0 && ready_; }
  const std::string& name() const { return name_; }

private:
  // One jackd, waited for until it takes clients, exits or the start's time is up.
  void launch(int playbackPorts);

  std::string name_;
  pid_t pid_ = -1;
  bool ready_ = false;
};
