#pragma once
// The note player when ZUMORI's own synthesiser is switched off (--no-sound), for a player who
// hears ZUMORI through another synthesiser over MIDI: it opens no audio output and plays nothing.
#include "platform/note_player.h"

class SilentPlayer : public NotePlayer {
public:
  void setInstrument(std::int64_t) override {}
  void playNote(std::int64_t, std::int64_t) override {}
};
