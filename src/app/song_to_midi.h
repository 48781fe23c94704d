#pragma once
// MIDI out hears a file played back too: each of its channel messages goes out as it sounds, on the
// file's own channel, beside the player's notes on channel 1.
#include "midi/midi_out.h"
#include "playback/playback.h"

class SongToMidi : public SongListener {
public:
  explicit SongToMidi(MidiSender& sender) : sender_(sender) {}
  void heard(const HeardMessage& message) override;

private:
  MidiSender& sender_;
};
