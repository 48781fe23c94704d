#pragma once
// What a patchbay sees and does in one MIDI system, beside the ports RtMidi makes for us: which
// ports there are, which are a device's, who feeds a port and whom it feeds, and connecting and
// disconnecting two ports. RtMidi does not tell these, so each system has a small client of its own.
#include <set>
#include <string>

class MidiPatchbay {
public:
  virtual ~MidiPatchbay() = default;
  // Every port that can be sent to, and every port that can be received from, by name.
  virtual std::set<std::string> destinations() = 0;
  virtual std::set<std::string> sourcePorts() = 0;
  // The sources that are a device's MIDI capture, not software's and not a loop-back.
  virtual std::set<std::string> hardwareSources() = 0;
  virtual std::set<std::string> feeding(const std::string& destination) = 0;
  virtual std::set<std::string> fedBy(const std::string& source) = 0;
  // Connecting what is connected already, disconnecting what is not, or either with a port gone in
  // the meantime, changes nothing and says nothing: the caller looks at the connections afterwards.
  virtual void connect(const std::string& source, const std::string& destination) = 0;
  virtual void disconnect(const std::string& source, const std::string& destination) = 0;
};
