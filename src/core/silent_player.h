#pragma once
// The note player when ZUMORI's own sound is off, for a player who plays another synthesiser over
// MIDI: it hears every note and sounds none.
#include "core/note_player.h"

class SilentPlayer : public NotePlayer {
public:
  void setInstrument(std::int64_t) override {}
  void playNote(std::int64_t, std::int64_t) override {}
};
