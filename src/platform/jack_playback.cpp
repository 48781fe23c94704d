/*
 * Lists JACK's audio inputs as left and right pairs, and connects a freshly opened output to one
 * of them. Both jobs look at the server through a short-lived client of their own, and pairsOf
 * groups the ports it lists. openAndJoin lists the matching outputs before and after calling
 * open() and takes the difference as the ports open() made. A pair is identified by its left
 * port's full name, which is what jackPlaybackPairs puts in each device and what chosenLeft is
 * compared with.
 */
#include "platform/jack_playback.h"

#include "platform/jack_clients.h"

#include <jack/jack.h>

#include <algorithm>
#include <map>

namespace {

constexpr char kLookerName[] = "ZUMORI ports";
// FluidSynth's client for ZUMORI's sound: "zumori", or "zumori-01" and on where JACK renamed it
// because another ZUMORI plays.
constexpr char kOurOutputs[] = "^zumori[^:]*:";

void quiet(const char*) {}

// The names are copied before jack_free releases the array, which jack_get_ports leaves to its
// caller. A null array, its answer when nothing matches, gives an empty vector.
std::vector<std::string> namesIn(const char** ports) {
  std::vector<std::string> names;
  for (const char** port = ports; port != nullptr && *port != nullptr; ++port) {
    names.emplace_back(*port);
  }
  jack_free(ports);
  return names;
}

// The split is at the first colon: "system:playback_1" gives "system" here and "playback_1" from
// shortName. Without a colon both return the whole name, since npos + 1 wraps round to 0.
std::string clientOf(const std::string& port) { return port.substr(0, port.find(':')); }
std::string shortName(const std::string& port) { return port.substr(port.find(':') + 1); }

// A client of our own for a moment, to look at the server's ports and join them.
class Looker {
public:
  Looker() {
    // No server running is normal: the library would complain about every socket it tried.
    auto* const complain = jack_error_callback;
    jack_set_error_function(&quiet);
    client_ = jack_client_open(kLookerName, JackNoStartServer, nullptr);
    // The error callback belongs to the whole process, so the one found on entry goes back as soon
    // as the attempt to open is over.
    jack_set_error_function(complain);
  }
  ~Looker() {
    if (client_ != nullptr) {
      jack_client_close(client_);
    }
  }
  Looker(const Looker&) = delete;
  Looker& operator=(const Looker&) = delete;

  explicit operator bool() const { return client_ != nullptr; }

  std::vector<std::string> audioPorts(const char* pattern, unsigned long flags) const {
    return namesIn(jack_get_ports(client_, pattern, JACK_DEFAULT_AUDIO_TYPE, flags));
  }
  bool join(const std::string& source, const std::string& destination) const {
    const int joined = jack_connect(client_, source.c_str(), destination.c_str());
    // EEXIST means the two ports are already connected, which counts as joined.
    return joined == 0 || joined == EEXIST;
  }

private:
  jack_client_t* client_ = nullptr;
};

}  // namespace

std::vector<JackPair> pairsOf(const std::vector<std::string>& inputPorts) {
  // Each client's ports in JACK's order, the clients in the order they first appear.
  std::vector<std::string> clients;
  std::map<std::string, std::vector<std::string>> portsOf;
  for (const std::string& port : inputPorts) {
    auto& ports = portsOf[clientOf(port)];
    // An empty list means the client is new, as operator[] has just created its entry. The map
    // sorts by name, so the order of appearance is kept in clients.
    if (ports.empty()) {
      clients.push_back(clientOf(port));
    }
    ports.push_back(port);
  }
  std::vector<JackPair> pairs;
  for (const std::string& client : clients) {
    const auto& ports = portsOf[client];
    for (std::size_t i = 0; i < ports.size(); i += 2) {
      // With three ports, i = 0 pairs the first two; at i = 2 the index i + 1 = 3 is held to 2, so
      // the third port is both left and right.
      pairs.push_back({ports[i], ports[std::min(i + 1, ports.size() - 1)]});
    }
  }
  return pairs;
}

std::vector<OutputDevice> jackPlaybackPairs() {
  const JackClientTurn turn(kDeviceListingLimit);
  if (!turn) {
    return {};
  }
  const Looker looker;
  if (!looker) {
    return {};
  }
  std::vector<OutputDevice> devices;
  for (const JackPair& pair : pairsOf(looker.audioPorts(nullptr, JackPortIsInput))) {
    std::string description = clientOf(pair.left) + ": " + shortName(pair.left);
    if (pair.right != pair.left) {
      description += " + " + shortName(pair.right);
    }
    devices.push_back({pair.left, description});
  }
  return devices;
}

QStringList openAndJoin(const std::string& chosenLeft, const std::function<bool()>& open) {
  const Looker looker;
  if (!looker) {
    // No server: the output cannot open either, and says so itself.
    open();
    return {};
  }
  // Taken before open(), because another instance's ports match the same pattern and must not be
  // mistaken for the new ones.
  const std::vector<std::string> before = looker.audioPorts(kOurOutputs, JackPortIsOutput);
  if (!open()) {
    return {};
  }
  std::vector<std::string> ours = looker.audioPorts(kOurOutputs, JackPortIsOutput);
  std::erase_if(ours, [&before](const std::string& port) { return std::find(before.begin(), before.end(), port) != before.end(); });
  QStringList said;
  if (ours.empty()) {
    said << QStringLiteral("its ports were not found: joined to nothing");
    return said;
  }
  const std::vector<JackPair> pairs = pairsOf(looker.audioPorts(nullptr, JackPortIsInput));
  auto chosen = std::find_if(pairs.begin(), pairs.end(), [&chosenLeft](const JackPair& pair) { return pair.left == chosenLeft; });
  JackPair into;
  if (chosen != pairs.end()) {
    into = *chosen;
  } else {
    // Unplugged, or its program not running: the system's playback, as when nothing was chosen.
    const std::vector<JackPair> system = pairsOf(looker.audioPorts(nullptr, JackPortIsInput | JackPortIsPhysical));
    said << QStringLiteral("the ports \"%1\" are not there: playing into the system's playback")
                .arg(QString::fromStdString(chosenLeft));
    if (system.empty()) {
      return said;
    }
    into = system.front();
  }
  // An output with a single port feeds both sides of the pair from it.
  const std::string& right = ours.size() > 1 ? ours[1] : ours[0];
  if (looker.join(ours[0], into.left) && looker.join(right, into.right)) {
    said << QStringLiteral("joined to %1 and %2").arg(QString::fromStdString(into.left), QString::fromStdString(into.right));
  } else {
    said << QStringLiteral("could not be joined to %1").arg(QString::fromStdString(into.left));
  }
  return said;
}
