/*
 * Lists a JACK server's MIDI ports and makes, removes and reads their connections, using JACK's
 * own full port names as they are. One client serves all calls and is closed with the object. Once
 * the server has stopped, a flag set by JACK's shutdown callback makes listings come back empty
 * and connection changes do nothing.
 */
#include "midi/jack_patchbay.h"

#include "midi/midi_system.h"
#include "threads/jack_clients.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <string>

namespace {

constexpr char kClientName[] = "ZUMORI patchbay";

// Takes over the null-terminated array JACK allocated and frees it after copying the names. A null
// array, JACK's answer for no ports, gives an empty set.
std::set<std::string> namesIn(const char** ports) {
  std::set<std::string> names;
  for (auto* port = ports; port && *port; ++port) {
    names.insert(*port);
  }
  jack_free(ports);
  return names;
}

class JackPatchbay : public MidiPatchbay {
public:
  explicit JackPatchbay(jack_client_t* client) : client_(client) { jack_on_shutdown(client_, &serverStopped, this); }
  JackPatchbay(const JackPatchbay&) = delete;
  JackPatchbay& operator=(const JackPatchbay&) = delete;
  ~JackPatchbay() override {
    // Not our turn in time: another client's server stopped answering. This client is left to the
    // process's end rather than keep the window waiting.
    if (const JackClientTurn turn(JackClientTurn::kClosing); turn) {
      jack_client_close(client_);
    }
  }

  std::set<std::string> destinations() override { return midiPorts(JackPortIsInput); }
  std::set<std::string> sourcePorts() override { return midiPorts(JackPortIsOutput); }
  // A port has to carry both flags. Output is meant from JACK's side: a device's port that sends
  // into the graph.
  std::set<std::string> hardwareSources() override { return midiPorts(JackPortIsOutput | JackPortIsPhysical); }

  // JACK tells a port's connections alike in both directions.
  std::set<std::string> feeding(const std::string& destination) override { return connectionsOf(destination); }
  std::set<std::string> fedBy(const std::string& source) override { return connectionsOf(source); }

  void connect(const std::string& source, const std::string& destination) override {
    if (!serverGone_) {
      // Already connected, or gone in the meantime: either way there is nothing more to do.
      jack_connect(client_, source.c_str(), destination.c_str());
    }
  }

  void disconnect(const std::string& source, const std::string& destination) override {
    if (!serverGone_) {
      jack_disconnect(client_, source.c_str(), destination.c_str());
    }
  }

private:
  // JACK calls this on a thread of its own, hence the atomic flag; it does no more than set it.
  static void serverStopped(void* self) { static_cast<JackPatchbay*>(self)->serverGone_ = true; }

  std::set<std::string> connectionsOf(const std::string& name) {
    if (serverGone_) {
      return {};
    }
    const jack_port_t* port = jack_port_by_name(client_, name.c_str());
    // A name that no longer belongs to a port gives an empty set.
    return port ? namesIn(jack_port_get_all_connections(client_, port)) : std::set<std::string>{};
  }

  std::set<std::string> midiPorts(unsigned long flags) {
    if (serverGone_) {
      return {};
    }
    return namesIn(jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, flags));
  }

  jack_client_t* client_;
  std::atomic<bool> serverGone_ = false;
};

}  // namespace

std::unique_ptr<MidiPatchbay> openJackPatchbay() {
  // Held until the function returns, so it covers both opening the client and registering its
  // shutdown callback.
  const JackClientTurn turn(JackClientTurn::kOpening);
  if (!turn) {
    throw MidiUnavailable("the JACK server is not answering");
  }
  jack_client_t* client = openJackClientQuietly(kClientName);
  if (!client) {
    throw MidiUnavailable("no JACK server is running");
  }
  return std::make_unique<JackPatchbay>(client);
}
