#pragma once
// The player's connections to ZUMORI's ports, made through each open system's patchbay: the
// MidiConnections the preferences show, over the ports MidiPorts opened.
#include "midi/midi_connections.h"
#include "midi/midi_ports.h"

#include <string>
#include <vector>

class PatchbayConnections : public MidiConnections {
public:
  explicit PatchbayConnections(MidiPorts& ports) : ports_(ports) {}

  std::vector<MidiBackend> systems() override;
  std::vector<MidiPeer> peers() override;
  bool isConnected(const MidiPeer& peer) override;
  void connect(const MidiPeer& peer) override;
  void disconnect(const MidiPeer& peer) override;

private:
  // The ports the system names the peer's name now: one, or several where two devices share a name.
  std::vector<std::string> portsNamed(const MidiPeer& peer);

  MidiPorts& ports_;
};

// A port's name as the system gives it, without the address the ALSA sequencer appends ("client:port
// 20:0" is "client:port"); a JACK port's name is already the same from one run to the next.
std::string peerName(MidiBackend system, const std::string& port);
