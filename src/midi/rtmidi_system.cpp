#include "midi/rtmidi_system.h"

#include "midi/port_names.h"

#include "midi/alsa_patchbay.h"
#include "midi/jack_patchbay.h"
#include "threads/jack_clients.h"

#include <optional>
#include <utility>

namespace {

// RtMidi does not say what it named our ports on the system (JACK numbers a client whose name is
// taken, as when ZUMORI runs twice; ALSA gives each client a number), so ours is the port of that
// name that was not there before it was made.
std::string madeSince(const std::set<std::string>& before, const std::set<std::string>& now, const std::string& port) {
  for (const auto& name : now) {
    if (!before.contains(name) && name.find(":" + port) != std::string::npos) {
      return name;
    }
  }
  return {};
}

// Complaints while playing (a full output buffer in a flood, a port that went away) must not reach
// the player's terminal with every note; what could not be sent is simply not sent.
void ignoreWhilePlaying(RtMidiError::Type, const std::string&, void*) {}

}  // namespace

RtMidiSystem::RtMidiSystem(RtMidi::Api api, std::unique_ptr<MidiPatchbay> patchbay, Receive receive)
    : api_(api), patchbay_(std::move(patchbay)), receive_(std::move(receive)) {
  const auto destinationsBefore = patchbay_->destinations();
  const auto sourcesBefore = patchbay_->sourcePorts();
  try {
    in_ = std::make_unique<RtMidiIn>(api, kInputClient);
    // What the instrument has no use for is left out where RtMidi can: system exclusive, clock,
    // active sensing. Whatever still comes is read safely by the decoder.
    in_->ignoreTypes(true, true, true);
    in_->setCallback(&RtMidiSystem::received, this);
    in_->openVirtualPort(kInputPort);
    out_ = std::make_unique<RtMidiOut>(api, kOutputClient);
    out_->openVirtualPort(kOutputPort);
  } catch (const RtMidiError& error) {
    throw MidiUnavailable(error.getMessage());
  }
  in_->setErrorCallback(&ignoreWhilePlaying);
  out_->setErrorCallback(&ignoreWhilePlaying);
  inputName_ = madeSince(destinationsBefore, patchbay_->destinations(), kInputPort);
  outputName_ = madeSince(sourcesBefore, patchbay_->sourcePorts(), kOutputPort);
}

RtMidiSystem::~RtMidiSystem() {
  std::optional<JackClientTurn> turn;
  if (api_ == RtMidi::UNIX_JACK) {
    turn.emplace(JackClientTurn::kClosing);
    if (!*turn) {
      // Another client's JACK server stopped answering in the middle of its turn: ours are left to
      // the process's end rather than keep the window waiting, and call us no more.
      in_->cancelCallback();
      static_cast<void>(in_.release());
      static_cast<void>(out_.release());
      static_cast<void>(patchbay_.release());
      return;
    }
  }
  // The input first: its thread may be calling receive_ right now. All three in the one turn, so
  // that a quit waits for it once.
  in_.reset();
  out_.reset();
  patchbay_.reset();
}

void RtMidiSystem::send(std::span<const std::uint8_t> message) { out_->sendMessage(message.data(), message.size()); }

void RtMidiSystem::connectNewHardwareSources() {
  if (inputName_.empty()) {
    return;
  }
  auto now = patchbay_->hardwareSources();
  for (const auto& source : now) {
    if (!knownHardware_.contains(source)) {
      patchbay_->connect(source, inputName_);
    }
  }
  knownHardware_ = std::move(now);
}

std::set<std::string> RtMidiSystem::sources() {
  return inputName_.empty() ? std::set<std::string>{} : patchbay_->feeding(inputName_);
}

void RtMidiSystem::received(double, std::vector<unsigned char>* message, void* self) {
  if (message && !message->empty()) {
    static_cast<RtMidiSystem*>(self)->receive_(*message);
  }
}

std::unique_ptr<MidiSystem> openAlsaMidi(MidiSystem::Receive receive) {
  return std::make_unique<RtMidiSystem>(RtMidi::LINUX_ALSA, openAlsaPatchbay(), std::move(receive));
}

std::unique_ptr<MidiSystem> openJackMidi(MidiSystem::Receive receive) {
  const JackClientTurn turn(JackClientTurn::kOpening);
  if (!turn) {
    throw MidiUnavailable("the JACK server is not answering");
  }
  return std::make_unique<RtMidiSystem>(RtMidi::UNIX_JACK, openJackPatchbay(), std::move(receive));
}
