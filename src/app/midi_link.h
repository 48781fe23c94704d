#pragma once
// ZUMORI's MIDI, joined to the instrument: the ports --midi= asks for, what comes in playing the
// instrument, and MIDI out hearing the instrument's own notes only. Made after the instrument and
// ended before it.
#include "app/song_to_midi.h"
#include "midi/midi_backend.h"
#include "midi/midi_connections.h"
#include "midi/midi_message.h"
#include "midi/midi_out.h"
#include "midi/midi_ports.h"
#include "midi/remembered_midi.h"
#include "play/instrument.h"

#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class MidiLink {
public:
  // tell gets the one line to show when a MIDI system that was asked for is missing.
  MidiLink(Instrument& instrument, MidiBackend backend, const std::function<void(const QString&)>& tell);
  MidiLink(const MidiLink&) = delete;
  MidiLink& operator=(const MidiLink&) = delete;
  ~MidiLink();

  MidiPorts& ports() { return *ports_; }
  // MIDI out's ear for a file played back.
  SongListener& songOut() { return *songOut_; }
  // The other programs' and devices' ports around ours, for the player to connect.
  MidiConnections& connections() { return *connections_; }

  // Connects the remembered ports that are there now, and from then on each remembered port that
  // comes, as remembered asks at that moment. Gives the one line to tell the player about those
  // missing now, or nothing when none is. Call once.
  QString keep(const std::vector<MidiPeer>& rememberedAtStart, std::function<std::vector<MidiPeer>()> remembered);

private:
  // What comes in, as the instrument's MIDI calls.
  class ToInstrument : public MidiHandler {
  public:
    explicit ToInstrument(Instrument& instrument) : instrument_(instrument) {}
    void midiNoteOn(int note, int velocity) override { instrument_.midiNoteOn(note, velocity); }
    void midiNoteOff(int note) override { instrument_.midiNoteOff(note); }
    void midiProgramChange(int program) override { instrument_.midiProgramChange(program); }
    void midiControlChange(int controller, int value) override { instrument_.midiControlChange(controller, value); }
    void midiPitchBend(int value) override { instrument_.midiPitchBend(value); }
    void midiAllNotesOff() override { instrument_.midiAllNotesOff(); }
    void midiSourceGone() override { instrument_.midiSourceGone(); }

  private:
    Instrument& instrument_;
  };

  Instrument& instrument_;
  ToInstrument in_;
  std::unique_ptr<MidiPorts> ports_;
  std::unique_ptr<MidiOut> out_;
  std::unique_ptr<SongToMidi> songOut_;
  std::unique_ptr<MidiConnections> connections_;
  // Looks for remembered ports that came, as often as the ports look for devices.
  QTimer arrivals_;
  ArrivalWatch arrivalWatch_;
  std::function<std::vector<MidiPeer>()> remembered_;
};
