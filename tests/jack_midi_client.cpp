/*
 * Runs a JACK client whose MIDI moves in the process callback, on JACK's own thread. Callers only
 * queue bytes with send() or arm a flood; each cycle records what came in, drains the queue, then
 * writes the flood's share with whatever room is left. One mutex guards the queue, the records and
 * the flood counters between the two sides. The ports exist before the client is activated, so no
 * cycle runs without them.
 */
#include "jack_midi_client.h"

#include "threads/jack_clients.h"

#include <jack/midiport.h>

#include <algorithm>
#include <utility>

namespace {

constexpr char kName[] = "zumori test";
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kVelocity = 100;
constexpr std::uint8_t kReleaseVelocity = 64;
// The notes of a five-octave keyboard, C2 to B6.
constexpr int kLowestNote = 36;
constexpr int kNotes = 60;

}  // namespace

JackMidiClient::JackMidiClient() {
  const JackClientTurn turn;  // beside ZUMORI's own JACK clients, in the same process
  client_ = jack_client_open(kName, JackNoStartServer, nullptr);
  if (!client_) {
    return;
  }
  input_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  output_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  // A server that did not answer in time leaves the client without its ports: not open, rather
  // than a client whose cycle would read ports that are not there.
  if (!input_ || !output_) {
    jack_client_close(client_);
    client_ = nullptr;
    return;
  }
  // JACK takes a process callback only while the client is inactive, so this comes before
  // activation. The callback keeps this pointer, so the object must stay where it is.
  jack_set_process_callback(client_, &JackMidiClient::process, this);
  jack_activate(client_);
}

JackMidiClient::~JackMidiClient() {
  if (client_) {
    // Once this returns no cycle calls process() any more, so the members it uses can be
    // destroyed.
    jack_deactivate(client_);
    const JackClientTurn turn;
    jack_client_close(client_);
  }
}

std::string JackMidiClient::inputName() const { return jack_port_name(input_); }

std::string JackMidiClient::outputName(Port port) const {
  return jack_port_name(port == Port::Device ? device_ : output_);
}

void JackMidiClient::plugInDevice() {
  jack_port_t* device = jack_port_register(client_, "capture_1", JACK_DEFAULT_MIDI_TYPE,
                                           JackPortIsOutput | JackPortIsPhysical | JackPortIsTerminal, 0);
  // Only the pointer is set under the lock. Registering waits for the server, and a cycle needing
  // the mutex must not wait with it.
  const std::lock_guard lock(mutex_);
  device_ = device;
}

int JackMidiClient::connections(Port port) const {
  const jack_port_t* which = port == Port::Device ? device_ : output_;
  return which ? jack_port_connected(which) : 0;
}

bool JackMidiClient::connect(const std::string& source, const std::string& destination) {
  return jack_connect(client_, source.c_str(), destination.c_str()) == 0;
}

bool JackMidiClient::disconnect(const std::string& source, const std::string& destination) {
  return jack_disconnect(client_, source.c_str(), destination.c_str()) == 0;
}

void JackMidiClient::send(std::vector<std::uint8_t> bytes, Port port) {
  const std::lock_guard lock(mutex_);
  outgoing_.push_back({std::move(bytes), port});
}

void JackMidiClient::flood(int eventsPerSecond, std::chrono::milliseconds length) {
  const std::lock_guard lock(mutex_);
  floodRate_ = eventsPerSecond;
  floodFramesDone_ = 0;
  floodEventsSent_ = 0;
  // Multiplied in 64 bits before dividing: 500 ms at 48000 Hz is 48000 * 500 / 1000 = 24000
  // frames. A second call replaces a flood still under way.
  floodFramesLeft_ = std::int64_t(jack_get_sample_rate(client_)) * length.count() / 1000;
}

bool JackMidiClient::flooding() const {
  const std::lock_guard lock(mutex_);
  return floodFramesLeft_ > 0;
}

std::vector<JackMidiClient::Clock::time_point> JackMidiClient::sendTimes() const {
  const std::lock_guard lock(mutex_);
  return sendTimes_;
}

std::vector<JackMidiClient::Event> JackMidiClient::received() const {
  const std::lock_guard lock(mutex_);
  return received_;
}

bool JackMidiClient::waitForReceived(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // Counts everything since the client opened, as nothing empties received_: after 5 events,
  // waiting for 3 more means asking for 8.
  return arrived_.wait_for(lock, limit, [&] { return received_.size() >= count; });
}

int JackMidiClient::process(jack_nframes_t frames, void* self) {
  auto& client = *static_cast<JackMidiClient*>(self);
  const auto now = Clock::now();
  void* in = jack_port_get_buffer(client.input_, frames);
  void* out = jack_port_get_buffer(client.output_, frames);
  jack_midi_clear_buffer(out);
  // Only a test's client: a lock here is fine, the server runs without real-time scheduling.
  const std::lock_guard lock(client.mutex_);
  void* device = client.device_ ? jack_port_get_buffer(client.device_, frames) : nullptr;
  if (device) {
    jack_midi_clear_buffer(device);
  }
  const auto count = jack_midi_get_event_count(in);
  for (std::uint32_t i = 0; i < count; ++i) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, in, i) == 0) {
      // The event's buffer belongs to the port and holds only for this cycle, so the bytes are
      // copied out.
      client.received_.push_back({{event.buffer, event.buffer + event.size}, now});
    }
  }
  if (count > 0) {
    client.arrived_.notify_all();
  }
  while (!client.outgoing_.empty()) {
    auto& next = client.outgoing_.front();
    void* buffer = next.port == Port::Device ? device : out;
    // JACK wants event times that never go backwards within a buffer; with everything at frame 0,
    // the order of writing is the order of arrival.
    if (!buffer || jack_midi_event_write(buffer, 0, next.bytes.data(), next.bytes.size()) != 0) {
      break;  // no room left in this cycle: the rest go in the next
    }
    client.sendTimes_.push_back(now);
    client.outgoing_.pop_front();
  }
  client.writeFlood(out, frames);
  return 0;
}

void JackMidiClient::writeFlood(void* buffer, jack_nframes_t frames) {
  if (floodFramesLeft_ <= 0) {
    return;
  }
  const auto cycle = std::min<std::int64_t>(frames, floodFramesLeft_);
  floodFramesDone_ += cycle;
  floodFramesLeft_ -= cycle;
  // Worked out from the total frames so that rounding does not add up: at 1000 events a second and
  // 48000 Hz, 128 frames make 2 due, 256 make 5, so the second cycle writes 3.
  const auto due = floodFramesDone_ * floodRate_ / std::int64_t(jack_get_sample_rate(client_));
  for (; floodEventsSent_ < due; ++floodEventsSent_) {
    // Two events share a note: 0 and 1 start and stop note 36, 2 and 3 note 37, and event 120 is
    // back at 36.
    const auto pair = floodEventsSent_ / 2;
    const auto note = static_cast<std::uint8_t>(kLowestNote + pair % kNotes);
    const bool on = floodEventsSent_ % 2 == 0;
    const std::uint8_t event[3] = {on ? kNoteOn : kNoteOff, note, on ? kVelocity : kReleaseVelocity};
    if (jack_midi_event_write(buffer, 0, event, sizeof event) != 0) {
      break;
    }
  }
}
