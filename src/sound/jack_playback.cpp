#include "sound/jack_playback.h"

#include "threads/jack_clients.h"

#include <jack/jack.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>

namespace {

constexpr char kLookerName[] = "ZUMORI ports";
constexpr char kWatchName[] = "ZUMORI server watch";
// FluidSynth's client for ZUMORI's sound: "zumori", or "zumori-01" and on where JACK renamed it
// because another ZUMORI plays.
constexpr char kOurOutputs[] = "^zumori[^:]*:";

std::vector<std::string> namesIn(const char** ports) {
  std::vector<std::string> names;
  for (const char** port = ports; port != nullptr && *port != nullptr; ++port) {
    names.emplace_back(*port);
  }
  jack_free(ports);
  return names;
}

std::string clientOf(const std::string& port) { return port.substr(0, port.find(':')); }
std::string shortName(const std::string& port) { return port.substr(port.find(':') + 1); }

std::vector<std::string> audioPorts(jack_client_t* client, const char* pattern, unsigned long flags) {
  return namesIn(jack_get_ports(client, pattern, JACK_DEFAULT_AUDIO_TYPE, flags));
}

}  // namespace

std::vector<JackPair> pairsOf(const std::vector<std::string>& inputPorts) {
  // Each client's ports in JACK's order, the clients in the order they first appear.
  std::vector<std::string> clients;
  std::map<std::string, std::vector<std::string>> portsOf;
  for (const std::string& port : inputPorts) {
    auto& ports = portsOf[clientOf(port)];
    if (ports.empty()) {
      clients.push_back(clientOf(port));
    }
    ports.push_back(port);
  }
  std::vector<JackPair> pairs;
  for (const std::string& client : clients) {
    const auto& ports = portsOf[client];
    for (std::size_t i = 0; i < ports.size(); i += 2) {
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
  jack_client_t* looker = openJackClientQuietly(kLookerName);
  if (looker == nullptr) {
    return {};
  }
  std::vector<OutputDevice> devices;
  for (const JackPair& pair : pairsOf(audioPorts(looker, nullptr, JackPortIsInput))) {
    std::string description = clientOf(pair.left) + ": " + shortName(pair.left);
    if (pair.right != pair.left) {
      description += " + " + shortName(pair.right);
    }
    devices.push_back({pair.left, description});
  }
  jack_client_close(looker);
  return devices;
}

std::unique_ptr<JackPortJoin> JackPortJoin::open(const std::string& chosenLeft, const std::function<bool()>& open) {
  jack_client_t* looker = openJackClientQuietly(kLookerName);
  if (looker == nullptr) {
    // No server: the output cannot open either, and says so itself.
    open();
    return nullptr;
  }
  const std::vector<std::string> before = audioPorts(looker, kOurOutputs, JackPortIsOutput);
  if (!open()) {
    jack_client_close(looker);
    return nullptr;
  }
  std::vector<std::string> ours = audioPorts(looker, kOurOutputs, JackPortIsOutput);
  std::erase_if(ours, [&before](const std::string& port) { return std::find(before.begin(), before.end(), port) != before.end(); });
  std::unique_ptr<JackPortJoin> join(new JackPortJoin(looker, chosenLeft, std::move(ours)));
  if (join->ours_.empty()) {
    join->said_ << QStringLiteral("its ports were not found: joined to nothing");
    return join;
  }
  if (!join->join()) {
    join->said_.prepend(QStringLiteral("the ports \"%1\" are not there: playing into the system's playback until they are")
                            .arg(QString::fromStdString(chosenLeft)));
  }
  // Told of every port that comes or goes from now on, on JACK's own thread.
  jack_set_port_registration_callback(
      looker,
      [](jack_port_id_t, int, void* self) {
        auto& join = *static_cast<JackPortJoin*>(self);
        const std::lock_guard lock(join.mutex_);
        join.portsChanged_ = true;
        join.changed_.notify_one();
      },
      join.get());
  jack_activate(looker);
  // Once more at once: ports that came between the first look and now were told to nobody.
  join->portsChanged_ = true;
  join->watcher_ = std::thread([join = join.get()] { join->watch(); });
  return join;
}

JackPortJoin::JackPortJoin(jack_client_t* client, std::string chosenLeft, std::vector<std::string> ours)
    : client_(client), chosenLeft_(std::move(chosenLeft)), ours_(std::move(ours)) {}

JackPortJoin::~JackPortJoin() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_one();
  if (watcher_.joinable()) {
    watcher_.join();
  }
  jack_client_close(client_);
}

bool JackPortJoin::join() {
  const std::vector<JackPair> pairs = pairsOf(audioPorts(client_, nullptr, JackPortIsInput));
  const auto chosen = std::find_if(pairs.begin(), pairs.end(), [this](const JackPair& pair) { return pair.left == chosenLeft_; });
  const bool onChosen = chosen != pairs.end();
  JackPair into;
  if (onChosen) {
    into = *chosen;
  } else {
    // Unplugged, or its program not running: the system's playback, as when nothing was chosen.
    const std::vector<JackPair> system = pairsOf(audioPorts(client_, nullptr, JackPortIsInput | JackPortIsPhysical));
    if (system.empty()) {
      return false;
    }
    into = system.front();
  }
  using Side = std::pair<std::string, std::string>;
  const auto sides = [this](const JackPair& pair) {
    return std::vector<Side>{{ours_.front(), pair.left}, {ours_.back(), ours_.size() > 1 ? pair.right : pair.left}};
  };
  const std::vector<Side> wanted = sides(into);
  if (joined_ && joined_->left == into.left && joinedNow(wanted.front())) {
    // Already there. Joins the player made by hand beside ours stay as they are.
    return onChosen;
  }
  if (joined_) {
    // Only what is not wanted any more: parting a side and joining it again would be a gap in
    // the sound.
    for (const Side& side : sides(*joined_)) {
      if (std::find(wanted.begin(), wanted.end(), side) == wanted.end()) {
        jack_disconnect(client_, side.first.c_str(), side.second.c_str());
      }
    }
  }
  bool joined = true;
  for (const auto& [source, destination] : wanted) {
    const int result = jack_connect(client_, source.c_str(), destination.c_str());
    joined = joined && (result == 0 || result == EEXIST);
  }
  joined_ = into;
  if (said_.isEmpty()) {
    said_ << (joined ? QStringLiteral("joined to %1 and %2").arg(QString::fromStdString(into.left),
                                                                  QString::fromStdString(into.right))
                     : QStringLiteral("could not be joined to %1").arg(QString::fromStdString(into.left)));
  }
  return onChosen;
}

bool JackPortJoin::joinedNow(const std::pair<std::string, std::string>& side) const {
  // Asks the server: the looker's copy of a port of another client is never told of its joins.
  jack_port_t* const port = jack_port_by_name(client_, side.first.c_str());
  if (port == nullptr) {
    return false;
  }
  const std::vector<std::string> joined = namesIn(jack_port_get_all_connections(client_, port));
  return std::find(joined.begin(), joined.end(), side.second) != joined.end();
}

void JackPortJoin::watch() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stopping_ || portsChanged_; });
    if (stopping_) {
      return;
    }
    portsChanged_ = false;
    lock.unlock();
    join();
    lock.lock();
  }
}

std::unique_ptr<JackServerWatch> JackServerWatch::open(std::function<void()> gone) {
  jack_client_t* client = openJackClientQuietly(kWatchName);
  if (client == nullptr) {
    return nullptr;
  }
  std::unique_ptr<JackServerWatch> watch(new JackServerWatch(client, std::move(gone)));
  // JACK calls it once per client, and only for an active one: the client's own thread is the one
  // that finds the server's socket closed.
  jack_on_info_shutdown(
      client, [](jack_status_t, const char*, void* self) { static_cast<JackServerWatch*>(self)->gone_(); },
      watch.get());
  if (jack_activate(client) != 0) {
    return nullptr;
  }
  return watch;
}

JackServerWatch::JackServerWatch(jack_client_t* client, std::function<void()> gone)
    : client_(client), gone_(std::move(gone)) {}

JackServerWatch::~JackServerWatch() { jack_client_close(client_); }
