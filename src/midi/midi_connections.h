#pragma once
// The other programs' and devices' MIDI ports around ZUMORI's own, as the player connects them: the
// outputs that can play ZUMORI (into its input) and the inputs ZUMORI can play (from its output).
// Plain C++, so that the window connects them without knowing the MIDI library.
#include "midi/midi_backend.h"

#include <compare>
#include <string>
#include <vector>

enum class MidiDirection {
  IntoZumori,   // another's output, connected to ZUMORI's input: it plays ZUMORI
  OutOfZumori,  // another's input, connected from ZUMORI's output: ZUMORI plays it
};

// One port of another's, on one system and one side of ZUMORI, by the name the system's tools show
// without the numbers the ALSA sequencer gives anew at each start or plug: the same name from one
// run to the next, so that it can be remembered.
struct MidiPeer {
  MidiBackend system = MidiBackend::Jack;  // Alsa or Jack
  MidiDirection direction = MidiDirection::IntoZumori;
  std::string name;

  auto operator<=>(const MidiPeer&) const = default;
};

class MidiConnections {
public:
  virtual ~MidiConnections() = default;
  // The systems whose ports are open; none when MIDI is off or no system is there.
  virtual std::vector<MidiBackend> systems() = 0;
  // Every port there is now on the open systems, in both directions, ZUMORI's own left out; sorted.
  virtual std::vector<MidiPeer> peers() = 0;
  virtual bool isConnected(const MidiPeer& peer) = 0;
  // At once. A port that is not there (any more) is left alone; isConnected tells what came of it.
  virtual void connect(const MidiPeer& peer) = 0;
  virtual void disconnect(const MidiPeer& peer) = 0;
};
