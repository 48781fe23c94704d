#pragma once
// One MIDI system (the ALSA sequencer or a JACK server) with ZUMORI's own input and output port on
// it, and the wiring around the input. The small seam between MidiPorts and the MIDI library.
#include "midi/midi_patchbay.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <stdexcept>
#include <string>

// The system is not there, or refused our ports; what() says so in a few words.
class MidiUnavailable : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class MidiSystem {
public:
  // Called on the system's own thread with the bytes of each packet that reaches our input.
  using Receive = std::function<void(std::span<const std::uint8_t>)>;

  virtual ~MidiSystem() = default;

  // Sends one complete message from our output at once. User-interface thread.
  virtual void send(std::span<const std::uint8_t> message) = 0;
  // Connects to our input every hardware MIDI source that has appeared since the last call (every
  // one there, the first time). A source the player disconnected stays disconnected.
  virtual void connectNewHardwareSources() = 0;
  // The ports that feed our input now.
  virtual std::set<std::string> sources() = 0;
  // Our ports, as the system's tools and patchbays name them.
  virtual std::string inputName() const = 0;
  virtual std::string outputName() const = 0;
  // The system's patchbay, for the player to connect other ports to ours. User-interface thread.
  virtual MidiPatchbay& patchbay() = 0;
};

// Opening throws MidiUnavailable when the system is not there.
std::unique_ptr<MidiSystem> openAlsaMidi(MidiSystem::Receive receive);
std::unique_ptr<MidiSystem> openJackMidi(MidiSystem::Receive receive);
