/*
 * Writes connections as lines of text, reads them back, and reconnects the peers they name.
 * Restoring at a start and each later look share one walk over the remembered peers, which skips
 * systems that are not open and tells the present from the missing. The missing ones from a start
 * can seed ArrivalWatch, which then carries its own list from look to look.
 */
#include "midi/remembered_midi.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Read in both directions, for writing and for reading, so changing a word here makes lines
// already stored unreadable.
constexpr std::array<std::pair<MidiDirection, std::string_view>, 2> kSides{{
    {MidiDirection::IntoZumori, "in"},
    {MidiDirection::OutOfZumori, "out"},
}};

constexpr char kSeparator = ' ';

// The next word of text, up to the separator, and what follows it.
std::pair<std::string_view, std::string_view> firstWord(std::string_view text) {
  const auto end = text.find(kSeparator);
  // With no separator the rest is empty, so "jack in" gives an empty port name, which
  // rememberedPeer refuses.
  if (end == std::string_view::npos) {
    return {text, {}};
  }
  return {text.substr(0, end), text.substr(end + 1)};
}

enum class Presence { There, Missing };

// Calls act with each remembered peer on a system that is open, and whether it is there now. One on
// a system not open this time (MIDI off, JACK not running) waits for a start with that system.
template <typename Act>
void forEachOnAnOpenSystem(MidiConnections& connections, const std::vector<MidiPeer>& remembered, Act act) {
  const auto open = connections.systems();
  // Must come sorted, as the binary search below relies on it. Taken once, so what act connects
  // does not change who counts as there.
  const auto there = connections.peers();
  for (const MidiPeer& peer : remembered) {
    if (std::find(open.begin(), open.end(), peer.system) != open.end()) {
      act(peer, std::binary_search(there.begin(), there.end(), peer) ? Presence::There : Presence::Missing);
    }
  }
}

}  // namespace

std::string rememberedText(const MidiPeer& peer) {
  const auto side = std::find_if(kSides.begin(), kSides.end(), [&](const auto& row) { return row.first == peer.direction; });
  std::string text(nameOf(peer.system));
  text += kSeparator;
  text += side->second;
  text += kSeparator;
  // Last, because a port name may hold spaces: reading splits off two words and keeps the rest
  // whole.
  text += peer.name;
  return text;
}

std::optional<MidiPeer> rememberedPeer(std::string_view text) {
  const auto [systemWord, afterSystem] = firstWord(text);
  const auto [sideWord, name] = firstWord(afterSystem);
  const auto system = midiBackendNamed(systemWord);
  if (!system || (*system != MidiBackend::Alsa && *system != MidiBackend::Jack) || name.empty()) {
    return std::nullopt;
  }
  for (const auto& [direction, word] : kSides) {
    if (word == sideWord) {
      return MidiPeer{*system, direction, std::string(name)};
    }
  }
  return std::nullopt;
}

Restored restoreConnections(MidiConnections& connections, const std::vector<MidiPeer>& remembered) {
  Restored restored;
  forEachOnAnOpenSystem(connections, remembered, [&](const MidiPeer& peer, Presence presence) {
    if (presence == Presence::Missing) {
      restored.missing.push_back(peer);
      return;
    }
    connections.connect(peer);
    // Means that connecting was asked for; whether it took is not checked here.
    restored.connected.push_back(peer);
  });
  return restored;
}

// A peer missing at one look and there at the next is connected once and drops off the list, so a
// later disconnection by the player stands. With an empty list, the first look connects nothing
// and only notes who is missing.
std::vector<MidiPeer> ArrivalWatch::look(MidiConnections& connections, const std::vector<MidiPeer>& remembered) {
  std::vector<MidiPeer> came;
  std::vector<MidiPeer> absent;
  forEachOnAnOpenSystem(connections, remembered, [&](const MidiPeer& peer, Presence presence) {
    if (presence == Presence::Missing) {
      absent.push_back(peer);
    } else if (std::find(absent_.begin(), absent_.end(), peer) != absent_.end()) {
      connections.connect(peer);
      came.push_back(peer);
    }
  });
  absent_ = std::move(absent);
  return came;
}
