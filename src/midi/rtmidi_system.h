#pragma once
// ZUMORI's MIDI ports made by RtMidi on one system (ALSA sequencer or JACK), with the system's
// patchbay for what RtMidi does not do: finding devices, connecting them, noticing a source leave.
#include "midi/midi_patchbay.h"
#include "midi/midi_system.h"

#include <RtMidi.h>

#include <memory>
#include <set>
#include <string>

class RtMidiSystem : public MidiSystem {
public:
  // Throws MidiUnavailable when RtMidi cannot make the ports.
  RtMidiSystem(RtMidi::Api api, std::unique_ptr<MidiPatchbay> patchbay, Receive receive);
  ~RtMidiSystem() override;

  void send(std::span<const std::uint8_t> message) override;
  void connectNewHardwareSources() override;
  std::set<std::string> sources() override;
  std::string inputName() const override { return inputName_; }
  std::string outputName() const override { return outputName_; }
  MidiPatchbay& patchbay() override { return *patchbay_; }

private:
  static void received(double seconds, std::vector<unsigned char>* message, void* self);

  RtMidi::Api api_;
  std::unique_ptr<MidiPatchbay> patchbay_;
  Receive receive_;
  // After receive_: the input's thread is stopped before what it calls goes away.
  std::unique_ptr<RtMidiIn> in_;
  std::unique_ptr<RtMidiOut> out_;
  std::string inputName_;
  std::string outputName_;
  std::set<std::string> knownHardware_;
};
