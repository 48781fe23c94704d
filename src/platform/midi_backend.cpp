/*
 * Translates between MidiBackend values and their option words by searching one table both ways,
 * so the two directions cannot disagree. Matching is exact and case-sensitive.
 */
#include "platform/midi_backend.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<MidiBackend, std::string_view>, 4> kNames{{
    {MidiBackend::Auto, "auto"},
    {MidiBackend::Alsa, "alsa"},
    {MidiBackend::Jack, "jack"},
    {MidiBackend::None, "none"},
}};

}  // namespace

std::optional<MidiBackend> midiBackendNamed(std::string_view name) {
  for (const auto& [backend, backendName] : kNames) {
    if (backendName == name) {
      return backend;
    }
  }
  return std::nullopt;
}

std::string_view nameOf(MidiBackend backend) {
  for (const auto& [candidate, name] : kNames) {
    if (candidate == backend) {
      return name;
    }
  }
  // Reached only by a value outside the table, such as a cast integer.
  return "?";
}
