#pragma once
// A MIDI handler that only remembers what it was asked, in order, and whether every call came on
// the user-interface thread: the instrument's side of MIDI in, as the tests see it.
#include "midi/midi_message.h"

#include <QCoreApplication>
#include <QThread>

#include <functional>
#include <vector>

class RecordingMidiHandler : public MidiHandler {
public:
  void midiNoteOn(int note, int velocity) override { record(MidiMessage::noteOn(note, velocity)); }
  void midiNoteOff(int note) override { record(MidiMessage::noteOff(note)); }
  void midiProgramChange(int program) override { record(MidiMessage::programChange(program)); }
  void midiControlChange(int controller, int value) override {
    record(MidiMessage::controlChange(controller, value));
  }
  void midiPitchBend(int value) override { record(MidiMessage::pitchBend(value)); }
  void midiAllNotesOff() override { record(MidiMessage::allNotesOff()); }
  void midiSourceGone() override { record(MidiMessage::sourceGone()); }

  std::vector<MidiMessage> messages;
  int callsOffTheUserInterfaceThread = 0;
  // Runs after each call is recorded.
  std::function<void(const MidiMessage&)> onMessage;

private:
  void record(const MidiMessage& message) {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
      ++callsOffTheUserInterfaceThread;
    }
    messages.push_back(message);
    if (onMessage) {
      onMessage(message);
    }
  }
};
