#pragma once
// The MIDI connections the player chose, as remembered between runs: one line each, "<system>
// <side> <port>", such as "jack in a2j:Keyboard [20] (capture): Keyboard MIDI 1" ("in": the port
// plays ZUMORI's input; "out": ZUMORI's output plays the port). And putting them back: at a start,
// and whenever a remembered port comes (a keyboard plugged in again, a synthesiser started).
#include "midi/midi_connections.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

std::string rememberedText(const MidiPeer& peer);
// The peer a remembered line names; nothing for a line this version cannot read.
std::optional<MidiPeer> rememberedPeer(std::string_view text);

struct Restored {
  std::vector<MidiPeer> connected;
  std::vector<MidiPeer> missing;  // on a system that is open, but not there now
};

// Connects every remembered peer that is there now. One on a system that is not open this time (MIDI
// off, JACK not running) is neither connected nor missing: it waits for a start with that system.
Restored restoreConnections(MidiConnections& connections, const std::vector<MidiPeer>& remembered);

// Connects the remembered peers that come: each look connects those that were not there at the look
// before and are there now. One that stays there is left as the player or a patchbay leaves it.
class ArrivalWatch {
public:
  // absent: those the start found missing.
  explicit ArrivalWatch(std::vector<MidiPeer> absent = {}) : absent_(std::move(absent)) {}
  // Connects the remembered peers that came since the last look, and gives them.
  std::vector<MidiPeer> look(MidiConnections& connections, const std::vector<MidiPeer>& remembered);

private:
  std::vector<MidiPeer> absent_;
};
