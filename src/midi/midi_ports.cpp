#include "midi/midi_ports.h"

#include <QMetaObject>

#include <algorithm>
#include <utility>

namespace {

using OpenSystem = std::unique_ptr<MidiSystem> (*)(MidiSystem::Receive);

OpenSystem opener(MidiBackend system) { return system == MidiBackend::Alsa ? &openAlsaMidi : &openJackMidi; }

QString systemName(MidiBackend system) {
  return QString::fromUtf8(midiSystemName(system, MidiSystemWording::InSentence));
}

}  // namespace

MidiPorts::MidiPorts(MidiHandler& handler, std::chrono::milliseconds watchInterval, QObject* parent)
    : QObject(parent), handler_(handler) {
  watch_.setInterval(watchInterval);
  connect(&watch_, &QTimer::timeout, this, &MidiPorts::watch);
}

MidiPorts::~MidiPorts() {
  // Stops every port thread before the inbox they post into goes.
  systems_.clear();
}

void MidiPorts::open(MidiBackend backend) {
  if (backend == MidiBackend::Alsa || backend == MidiBackend::Auto) {
    openSystem(MidiBackend::Alsa, WhenMissing::Tell);
  }
  if (backend == MidiBackend::Jack || backend == MidiBackend::Auto) {
    openSystem(MidiBackend::Jack, backend == MidiBackend::Jack ? WhenMissing::Tell : WhenMissing::SayNothing);
  }
  if (!systems_.empty()) {
    watch();
    watch_.start();
  }
}

void MidiPorts::openSystem(MidiBackend system, WhenMissing whenMissing) {
  auto opened = std::make_unique<OpenSystem>();
  // Each system's input has a thread of its own, and so a decoder of its own.
  auto receiver = [this, &opened = *opened, decoder = MidiDecoder()](std::span<const std::uint8_t> bytes) mutable {
    receive(opened, decoder, bytes);
  };
  try {
    opened->ports = opener(system)(std::move(receiver));
    systems_[system] = std::move(opened);
  } catch (const MidiUnavailable& missing) {
    if (whenMissing == WhenMissing::Tell) {
      emit unavailable(QStringLiteral("No MIDI ports on %1: %2. ZUMORI plays on without them.")
                           .arg(systemName(system), QString::fromStdString(missing.what())));
    }
  }
}

std::vector<MidiBackend> MidiPorts::openSystems() const {
  std::vector<MidiBackend> open;
  for (const auto& [system, opened] : systems_) {
    open.push_back(system);
  }
  return open;
}

std::string MidiPorts::inputName(MidiBackend system) const {
  const auto found = systems_.find(system);
  return found == systems_.end() ? std::string() : found->second->ports->inputName();
}

std::string MidiPorts::outputName(MidiBackend system) const {
  const auto found = systems_.find(system);
  return found == systems_.end() ? std::string() : found->second->ports->outputName();
}

MidiPatchbay* MidiPorts::patchbay(MidiBackend system) {
  const auto found = systems_.find(system);
  return found == systems_.end() ? nullptr : &found->second->ports->patchbay();
}

void MidiPorts::send(std::span<const std::uint8_t> message) {
  for (const auto& [system, opened] : systems_) {
    opened->ports->send(message);
  }
}

void MidiPorts::receive(OpenSystem& system, MidiDecoder& decoder, std::span<const std::uint8_t> bytes) {
  for (const auto byte : bytes) {
    if (const auto message = decoder.feed(byte)) {
      if (message->kind == MidiMessage::Kind::NoteOn) {
        system.heardNotes = true;
      }
      post(*message);
    }
  }
}

void MidiPorts::post(const MidiMessage& message) {
  if (inbox_.push(message)) {
    wakeReader();
  }
}

void MidiPorts::wakeReader() {
  // One wake-up for any number of messages: the reader takes all that are waiting when it runs.
  QMetaObject::invokeMethod(this, &MidiPorts::handOver, Qt::QueuedConnection);
}

void MidiPorts::handOver() {
  std::vector<MidiMessage> messages;
  messages.reserve(kMessagesPerTurn);
  const bool more = inbox_.take(messages, kMessagesPerTurn);
  for (const auto& message : messages) {
    deliver(message, handler_);
  }
  if (more) {
    wakeReader();
  }
}

void MidiPorts::watch() {
  for (auto& [name, system] : systems_) {
    system->ports->connectNewHardwareSources();
    auto now = system->ports->sources();
    const bool someoneLeft = std::any_of(system->sources.begin(), system->sources.end(),
                                         [&](const auto& source) { return !now.contains(source); });
    // A source may come, play and leave between two looks; with nobody left to stop them, the
    // notes it started must stop now. (Only a program that sends to our input without connecting
    // to it could be cut short by this, and connecting is how programs and patchbays do it.)
    const bool heardNotes = system->heardNotes.exchange(false);
    system->sources = std::move(now);
    // Behind whatever the source sent before it left, so its last notes are stopped too.
    if (someoneLeft || (system->sources.empty() && heardNotes)) {
      post(MidiMessage::sourceGone());
    }
  }
}
