#pragma once
// A JACK client of the test's own, standing for the program or the device on the other side of
// ZUMORI's ports: it plays MIDI into them and records what comes out, each event with the moment
// its process cycle saw it.
#include <jack/jack.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

class JackMidiClient {
public:
  using Clock = std::chrono::steady_clock;
  enum class Port {
    Software,  // an ordinary program's MIDI output
    Device,    // looks like a keyboard's MIDI capture port: physical
  };
  struct Event {
    std::vector<std::uint8_t> bytes;
    Clock::time_point seen;
  };

  // Opens on the server JACK_DEFAULT_SERVER names, with a MIDI input and a software MIDI output.
  JackMidiClient();
  JackMidiClient(const JackMidiClient&) = delete;
  JackMidiClient& operator=(const JackMidiClient&) = delete;
  ~JackMidiClient();

  bool open() const { return client_ != nullptr; }
  std::string inputName() const;
  std::string outputName(Port port = Port::Software) const;
  // Registers the device-like output, as a keyboard appears when it is plugged in.
  void plugInDevice();
  // How many ports the given output of ours is connected to.
  int connections(Port port) const;
  bool connect(const std::string& source, const std::string& destination);
  bool disconnect(const std::string& source, const std::string& destination);

  // Sends one event in the next process cycle; several in the same cycle keep their order.
  void send(std::vector<std::uint8_t> bytes, Port port = Port::Software);
  // Sends note-on and note-off pairs from the software output at the given rate of events, in
  // step with the server's clock, for the given time; they cycle through the notes of a keyboard.
  void flood(int eventsPerSecond, std::chrono::milliseconds length);
  bool flooding() const;
  // The moment the process cycle wrote each event sent with send(), in order.
  std::vector<Clock::time_point> sendTimes() const;

  std::vector<Event> received() const;
  // Waits until at least count events have come in, at most limit.
  bool waitForReceived(std::size_t count, std::chrono::milliseconds limit) const;

private:
  struct Outgoing {
    std::vector<std::uint8_t> bytes;
    Port port;
  };
  static int process(jack_nframes_t frames, void* self);
  void writeFlood(void* buffer, jack_nframes_t frames);

  jack_client_t* client_ = nullptr;
  jack_port_t* input_ = nullptr;
  jack_port_t* output_ = nullptr;
  jack_port_t* device_ = nullptr;

  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::deque<Outgoing> outgoing_;
  std::vector<Clock::time_point> sendTimes_;
  std::vector<Event> received_;
  std::int64_t floodFramesLeft_ = 0;
  std::int64_t floodFramesDone_ = 0;
  std::int64_t floodEventsSent_ = 0;
  int floodRate_ = 0;
};
