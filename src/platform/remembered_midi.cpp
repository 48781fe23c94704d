/*
 * Turns MIDI peers into one-line texts and back, and reconnects those in a remembered list. A text
 * is system, side and name, split by single spaces; the name comes last because it may hold spaces
 * itself. Text that does not parse gives nullopt.
 */
#include "platform/remembered_midi.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<MidiDirection, std::string_view>, 2> kSides{{
    {MidiDirection::IntoZumori, "in"},
    {MidiDirection::OutOfZumori, "out"},
}};

constexpr char kSeparator = ' ';

// The next word of text, up to the separator, and what follows it.
std::pair<std::string_view, std::string_view> firstWord(std::string_view text) {
  // Only the first separator splits: "in Grand Piano" gives "in" and "Grand Piano".
  const auto end = text.find(kSeparator);
  if (end == std::string_view::npos) {
    return {text, {}};
  }
  return {text.substr(0, end), text.substr(end + 1)};
}

}  // namespace

std::string rememberedText(const MidiPeer& peer) {
  const auto side = std::find_if(kSides.begin(), kSides.end(), [&](const auto& row) { return row.first == peer.direction; });
  std::string text(nameOf(peer.system));
  text += kSeparator;
  text += side->second;
  text += kSeparator;
  text += peer.name;
  return text;
}

std::optional<MidiPeer> rememberedPeer(std::string_view text) {
  const auto [systemWord, afterSystem] = firstWord(text);
  const auto [sideWord, name] = firstWord(afterSystem);
  const auto system = midiBackendNamed(systemWord);
  // A text cut short ends here too, as firstWord() then leaves the name empty.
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
  const auto open = connections.systems();
  const auto there = connections.peers();
  for (const MidiPeer& peer : remembered) {
    // A system that is not open now is passed over: its peers are neither connected nor reported
    // missing.
    if (std::find(open.begin(), open.end(), peer.system) == open.end()) {
      continue;
    }
    // The binary search relies on peers() being sorted by MidiPeer's own order.
    if (!std::binary_search(there.begin(), there.end(), peer)) {
      restored.missing.push_back(peer);
      continue;
    }
    connections.connect(peer);
    restored.connected.push_back(peer);
  }
  return restored;
}
