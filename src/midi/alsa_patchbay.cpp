/*
 * Lists the ALSA sequencer's ports and makes, removes and reads the subscriptions between them.
 * Ports leave here as strings that end in their address, and a string handed back is parsed into
 * that address again, so no table of ports is kept. All calls share one sequencer handle, opened
 * by openAlsaPatchbay and closed with the object. Each listing asks the sequencer anew, so it
 * shows what is there at that moment.
 */
#include "midi/alsa_patchbay.h"

#include "midi/midi_system.h"

#include <alsa/asoundlib.h>
#include <unistd.h>

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr char kSequencerDevice[] = "/dev/snd/seq";
constexpr char kClientName[] = "ZUMORI patchbay";
// The kernel's loop-back ports: a source of nothing a player plays.
constexpr std::string_view kMidiThrough = "Midi Through";

// Reading from a port and letting others subscribe to it are separate bits. Both are asked for,
// since a connection made here is a subscription.
constexpr unsigned kReadable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned kWritable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;

// Ports are named as RtMidi names them, "client:port client-number:port-number"; the numbers at the
// end are the address.
std::string nameOf(snd_seq_client_info_t* client, snd_seq_port_info_t* port) {
  const auto* address = snd_seq_port_info_get_addr(port);
  return std::string(snd_seq_client_info_get_name(client)) + ":" + snd_seq_port_info_get_name(port) + " " +
         std::to_string(address->client) + ":" + std::to_string(address->port);
}

// Only the text after the last space counts, so spaces and colons in the client's or port's own
// name do no harm: "My Synth:out 1 128:0" gives client 128, port 0. A name whose last colon comes
// before its last space, or with no number where one is due, gives nothing.
std::optional<snd_seq_addr_t> addressIn(const std::string& name) {
  const auto space = name.rfind(' ');
  const auto colon = name.rfind(':');
  if (space == std::string::npos || colon == std::string::npos || colon < space) {
    return std::nullopt;
  }
  int client = 0;
  int port = 0;
  const char* text = name.data();
  if (std::from_chars(text + space + 1, text + colon, client).ec != std::errc{} ||
      std::from_chars(text + colon + 1, text + name.size(), port).ec != std::errc{}) {
    return std::nullopt;
  }
  snd_seq_addr_t address{};
  address.client = static_cast<unsigned char>(client);
  address.port = static_cast<unsigned char>(port);
  return address;
}

// Every wanted bit has to be set; one of two is not enough.
bool has(unsigned capabilities, unsigned wanted) { return (capabilities & wanted) == wanted; }

class AlsaPatchbay : public MidiPatchbay {
public:
  // Takes over the open handle, which the destructor closes; copying is ruled out because two
  // objects would close it twice.
  explicit AlsaPatchbay(snd_seq_t* sequencer) : sequencer_(sequencer) {}
  AlsaPatchbay(const AlsaPatchbay&) = delete;
  AlsaPatchbay& operator=(const AlsaPatchbay&) = delete;
  ~AlsaPatchbay() override { snd_seq_close(sequencer_); }

  // The sequencer's own client (its timer and its announcements) plays no music and takes none.
  std::set<std::string> destinations() override {
    return ports([](snd_seq_client_info_t* client, snd_seq_port_info_t* port) {
      return snd_seq_client_info_get_client(client) != SND_SEQ_CLIENT_SYSTEM &&
             has(snd_seq_port_info_get_capability(port), kWritable);
    });
  }

  std::set<std::string> sourcePorts() override {
    return ports([](snd_seq_client_info_t* client, snd_seq_port_info_t* port) {
      return snd_seq_client_info_get_client(client) != SND_SEQ_CLIENT_SYSTEM &&
             has(snd_seq_port_info_get_capability(port), kReadable);
    });
  }

  // A device's port belongs to a kernel client and says it is hardware; a program's virtual port
  // belongs to a user client, and the loop-back is software.
  std::set<std::string> hardwareSources() override {
    return ports([](snd_seq_client_info_t* client, snd_seq_port_info_t* port) {
      // Used for two tests below: the readable bits must be there and the no-export bit must not.
      const unsigned capabilities = snd_seq_port_info_get_capability(port);
      return snd_seq_client_info_get_client(client) != SND_SEQ_CLIENT_SYSTEM &&
             snd_seq_client_info_get_type(client) == SND_SEQ_KERNEL_CLIENT &&
             std::string_view(snd_seq_client_info_get_name(client)) != kMidiThrough &&
             (snd_seq_port_info_get_type(port) & SND_SEQ_PORT_TYPE_HARDWARE) != 0 && has(capabilities, kReadable) &&
             (capabilities & SND_SEQ_PORT_CAP_NO_EXPORT) == 0;
    });
  }

  // The subscriptions that write to the destination, and those that read from the source.
  std::set<std::string> feeding(const std::string& destination) override {
    return subscribers(destination, SND_SEQ_QUERY_SUBS_WRITE);
  }
  std::set<std::string> fedBy(const std::string& source) override { return subscribers(source, SND_SEQ_QUERY_SUBS_READ); }

  void connect(const std::string& source, const std::string& destination) override {
    subscribe(source, destination, &snd_seq_subscribe_port);
  }

  void disconnect(const std::string& source, const std::string& destination) override {
    subscribe(source, destination, &snd_seq_unsubscribe_port);
  }

private:
  // Names the ports at the other end of root's subscriptions. With the write type root is the
  // receiver and the senders are returned; with the read type it is the other way round. A root
  // without a readable address gives an empty set.
  std::set<std::string> subscribers(const std::string& root, snd_seq_query_subs_type_t type) {
    std::set<std::string> names;
    const auto address = addressIn(root);
    if (!address) {
      return names;
    }
    // The alloca macros take these records from the stack, so nothing is freed here, and the
    // records must not outlive the function; the names returned are copies.
    snd_seq_query_subscribe_t* query = nullptr;
    snd_seq_query_subscribe_alloca(&query);
    snd_seq_query_subscribe_set_root(query, &*address);
    snd_seq_query_subscribe_set_type(query, type);
    snd_seq_client_info_t* client = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_t* port = nullptr;
    snd_seq_port_info_alloca(&port);
    // The subscriptions are numbered from 0, and the query fails once the index is past the last
    // one, which ends the loop.
    for (int index = 0;; ++index) {
      snd_seq_query_subscribe_set_index(query, index);
      if (snd_seq_query_port_subscribers(sequencer_, query) < 0) {
        break;
      }
      const auto* other = snd_seq_query_subscribe_get_addr(query);
      // The other end may have gone since the query answered; it is then left out and the loop
      // goes on.
      if (snd_seq_get_any_client_info(sequencer_, other->client, client) >= 0 &&
          snd_seq_get_any_port_info(sequencer_, other->client, other->port, port) >= 0) {
        names.insert(nameOf(client, port));
      }
    }
    return names;
  }

  using Subscribing = int (*)(snd_seq_t*, snd_seq_port_subscribe_t*);

  // Making and removing a subscription differ only in the library function passed as change; both
  // need the same sender and destination. If either name holds no address, nothing is done.
  void subscribe(const std::string& source, const std::string& destination, Subscribing change) {
    const auto from = addressIn(source);
    const auto to = addressIn(destination);
    if (!from || !to) {
      return;
    }
    snd_seq_port_subscribe_t* subscription = nullptr;
    snd_seq_port_subscribe_alloca(&subscription);
    snd_seq_port_subscribe_set_sender(subscription, &*from);
    snd_seq_port_subscribe_set_dest(subscription, &*to);
    // Already as asked, or gone in the meantime: either way there is nothing more to do.
    change(sequencer_, subscription);
  }

  // Walks every port of every client and collects the names of those that wanted accepts. The same
  // two records are refilled at each step, so wanted must not keep the pointers it is given.
  template <class Wanted>
  std::set<std::string> ports(Wanted wanted) {
    std::set<std::string> names;
    snd_seq_client_info_t* client = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_t* port = nullptr;
    snd_seq_port_info_alloca(&port);
    // The query looks for the next number above the one in the record, so -1 makes client 0 the
    // first candidate.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(sequencer_, client) >= 0) {
      snd_seq_port_info_set_client(port, snd_seq_client_info_get_client(client));
      // Set back for each client; otherwise the search would go on from the previous client's last
      // port number and miss lower ones.
      snd_seq_port_info_set_port(port, -1);
      while (snd_seq_query_next_port(sequencer_, port) >= 0) {
        if (wanted(client, port)) {
          names.insert(nameOf(client, port));
        }
      }
    }
    return names;
  }

  snd_seq_t* sequencer_;
};

}  // namespace

std::unique_ptr<MidiPatchbay> openAlsaPatchbay() {
  // Looked at first, so that the one line the player reads is ours and not the library's.
  if (access(kSequencerDevice, F_OK) != 0) {
    throw MidiUnavailable(std::string("there is no sequencer here (no ") + kSequencerDevice + ")");
  }
  snd_seq_t* sequencer = nullptr;
  // A negative result is the library's error code, which snd_strerror turns into words for the
  // exception.
  if (const int error = snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, 0); error < 0) {
    throw MidiUnavailable(std::string("the sequencer did not open (") + snd_strerror(error) + ")");
  }
  snd_seq_set_client_name(sequencer, kClientName);
  // From here the patchbay owns the handle.
  return std::make_unique<AlsaPatchbay>(sequencer);
}
