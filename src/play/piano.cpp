/*
 * Looks up keys of the piano strip by exact name, throwing on a miss, and tells black from white
 * by base note.
 */
#include "play/piano.h"

#include "core/handler_guard.h"
#include "play/colours.h"

#include <algorithm>
#include <string>

bool isBlackKey(const PianoKey& key) { return isSharp(key.baseNote); }

const PianoKey& pianoKeyNamed(std::string_view name) {
  const auto* found = std::ranges::find(kPianoKeys, name, &PianoKey::name);
  if (found == kPianoKeys.end()) {
    throw Failure("no piano key called " + std::string(name));
  }
  return *found;
}
