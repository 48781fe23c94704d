/*
 * Translates between the port names a player sees and the full names a patchbay works with,
 * keeping no copy of either: each call reads the open systems afresh. Listing shortens the ports'
 * names, then sorts and merges them; connecting, disconnecting and asking go the other way,
 * shortening the names of the ports there now and matching them against the peer's. ZUMORI's input
 * takes the destination's place and its output the source's.
 */
#include "midi/patchbay_connections.h"

#include <algorithm>
#include <cctype>

namespace {

// std::isdigit is undefined for a negative char, which a byte of a non-ASCII port name can be;
// hence the cast.
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Whether text is "client-number:port-number".
bool isAddress(std::string_view text) {
  const auto colon = text.find(':');
  // Both halves need a character, as all_of is true of an empty part: without this, "20:" would
  // pass as an address.
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) {
    return false;
  }
  const auto digits = [](std::string_view part) { return std::all_of(part.begin(), part.end(), isDigit); };
  return digits(text.substr(0, colon)) && digits(text.substr(colon + 1));
}

// The other side's ports of one direction, and ZUMORI's own port they connect to.
struct Side {
  std::set<std::string> others;
  std::string ours;
};

Side sideOf(MidiPatchbay& patchbay, MidiPorts& ports, MidiBackend system, MidiDirection direction) {
  Side side;
  if (direction == MidiDirection::IntoZumori) {
    side.others = patchbay.sourcePorts();
    side.ours = ports.inputName(system);
    // Our output is itself a source port; left in, it would be offered as a peer of our own input.
    // An empty name erases nothing.
    side.others.erase(ports.outputName(system));
  } else {
    side.others = patchbay.destinations();
    side.ours = ports.outputName(system);
    side.others.erase(ports.inputName(system));
  }
  return side;
}

}  // namespace

std::string peerName(MidiBackend system, const std::string& port) {
  if (system != MidiBackend::Alsa) {
    return port;
  }
  // The last space, as names contain spaces themselves: "Keyboard MIDI 1" ends in "1", which is no
  // address, and stays whole.
  const auto space = port.rfind(' ');
  if (space == std::string::npos || !isAddress(std::string_view(port).substr(space + 1))) {
    return port;
  }
  return port.substr(0, space);
}

std::vector<MidiBackend> PatchbayConnections::systems() { return ports_.openSystems(); }

std::vector<MidiPeer> PatchbayConnections::peers() {
  std::vector<MidiPeer> peers;
  for (const MidiBackend system : ports_.openSystems()) {
    // Not null: openSystems() and patchbay() read the same map.
    MidiPatchbay* patchbay = ports_.patchbay(system);
    for (const auto direction : {MidiDirection::IntoZumori, MidiDirection::OutOfZumori}) {
      const Side side = sideOf(*patchbay, ports_, system, direction);
      if (side.ours.empty()) {
        continue;
      }
      for (const auto& port : side.others) {
        peers.push_back({system, direction, peerName(system, port)});
      }
    }
  }
  // Sorting brings equal names together for unique, and callers may search the list by halves.
  std::sort(peers.begin(), peers.end());
  peers.erase(std::unique(peers.begin(), peers.end()), peers.end());
  return peers;
}

std::vector<std::string> PatchbayConnections::portsNamed(const MidiPeer& peer) {
  std::vector<std::string> named;
  MidiPatchbay* patchbay = ports_.patchbay(peer.system);
  if (patchbay == nullptr) {
    return named;
  }
  for (const auto& port : sideOf(*patchbay, ports_, peer.system, peer.direction).others) {
    if (peerName(peer.system, port) == peer.name) {
      named.push_back(port);
    }
  }
  return named;
}

bool PatchbayConnections::isConnected(const MidiPeer& peer) {
  MidiPatchbay* patchbay = ports_.patchbay(peer.system);
  if (patchbay == nullptr) {
    return false;
  }
  const bool into = peer.direction == MidiDirection::IntoZumori;
  const std::string ours = into ? ports_.inputName(peer.system) : ports_.outputName(peer.system);
  if (ours.empty()) {
    return false;
  }
  // One match is enough, so a name shared by two devices counts as connected while either is.
  const auto connected = into ? patchbay->feeding(ours) : patchbay->fedBy(ours);
  return std::any_of(connected.begin(), connected.end(),
                     [&](const std::string& port) { return peerName(peer.system, port) == peer.name; });
}

void PatchbayConnections::connect(const MidiPeer& peer) {
  const auto named = portsNamed(peer);
  // The port may have left since it was listed. A system that is not open also ends here, so the
  // patchbay below is not null.
  if (named.empty()) {
    return;
  }
  // Of two devices sharing a name, the first: the player sees them as one.
  MidiPatchbay& patchbay = *ports_.patchbay(peer.system);
  if (peer.direction == MidiDirection::IntoZumori) {
    patchbay.connect(named.front(), ports_.inputName(peer.system));
  } else {
    patchbay.connect(ports_.outputName(peer.system), named.front());
  }
}

void PatchbayConnections::disconnect(const MidiPeer& peer) {
  // Every port of that name, unlike connect: one left connected would keep isConnected true.
  for (const auto& port : portsNamed(peer)) {
    MidiPatchbay& patchbay = *ports_.patchbay(peer.system);
    if (peer.direction == MidiDirection::IntoZumori) {
      patchbay.disconnect(port, ports_.inputName(peer.system));
    } else {
      patchbay.disconnect(ports_.outputName(peer.system), port);
    }
  }
}
