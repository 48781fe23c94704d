#pragma once
// ZUMORI's MIDI ports: an input and an output on the ALSA sequencer and on JACK, as --midi= asks.
// What comes in is decoded on the port's thread and handed to the handler on the user-interface
// thread; devices are connected to the input when they appear; a source that leaves is told to the
// handler, so that nothing it started keeps sounding. MIDI out's bytes go out through send().
#include "midi/midi_backend.h"
#include "midi/midi_decoder.h"
#include "midi/midi_inbox.h"
#include "midi/midi_message.h"
#include "midi/midi_out.h"
#include "midi/midi_system.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class MidiPorts : public QObject, public MidiSender {
  Q_OBJECT
public:
  // How often the systems are looked at for a device plugged in or a source gone.
  static constexpr std::chrono::milliseconds kWatchInterval{1000};
  // Messages handed over per turn of the event loop, so that a flood never keeps the window from
  // answering.
  static constexpr std::size_t kMessagesPerTurn = 256;

  explicit MidiPorts(MidiHandler& handler, std::chrono::milliseconds watchInterval = kWatchInterval,
                     QObject* parent = nullptr);
  ~MidiPorts() override;

  // Opens the ports on the systems backend names. A system that was asked for and is not there is
  // told through unavailable(), once; JACK not running is no news under Auto. Call once.
  void open(MidiBackend backend);
  // The systems whose ports are open.
  std::vector<MidiBackend> openSystems() const;
  // Our input's and output's names on an open system, as its tools show them; empty when not open.
  std::string inputName(MidiBackend system) const;
  std::string outputName(MidiBackend system) const;
  // An open system's patchbay, to connect other ports to ours; nullptr when the system is not open.
  MidiPatchbay* patchbay(MidiBackend system);

  // Sends one message from the output on every open system. User-interface thread.
  void send(std::span<const std::uint8_t> message) override;
  // Looks at the systems now: devices plugged in are connected, a source gone is told. What the
  // watch does every watch interval, and how a test hands that time in.
  void watch();

signals:
  // One line for the player: which MIDI system is missing, and that ZUMORI plays on without it.
  void unavailable(const QString& line);

private:
  enum class WhenMissing { Tell, SayNothing };

  // One system's open ports, and what the watch knows of them.
  struct OpenSystem {
    std::set<std::string> sources;  // as the last look found them
    // A note started since the last look: set on the port's thread, taken by the watch.
    std::atomic<bool> heardNotes = false;
    // Last: closed first, so that its thread stops before what it uses goes.
    std::unique_ptr<MidiSystem> ports;
  };

  void openSystem(MidiBackend system, WhenMissing whenMissing);
  void receive(OpenSystem& system, MidiDecoder& decoder, std::span<const std::uint8_t> bytes);
  void post(const MidiMessage& message);
  void wakeReader();
  void handOver();

  MidiHandler& handler_;
  MidiInbox inbox_;
  QTimer watch_;
  // Last: closed first, so that no port thread is still posting into what goes before.
  std::map<MidiBackend, std::unique_ptr<OpenSystem>> systems_;
};
