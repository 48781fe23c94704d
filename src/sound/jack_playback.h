#pragma once
// JACK's places to play into, for the player to choose one: every client's audio inputs, two by
// two (left and right), the system's playback ports among them, as well as a recorder's or an
// effects rack's. And the joining of ZUMORI's JACK output to the pair chosen, which FluidSynth's
// driver cannot do by itself (it joins the first physical ports or nothing), and the watch that
// tells when its server goes away, which FluidSynth's driver only writes in its log.
#include "sound/output_device.h"

#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct _jack_client;

// A pair of input ports, by their full names; right is left again where a client has one input
// left over (it then hears both sides).
struct JackPair {
  std::string left;
  std::string right;
};

// A client's input ports, in the order JACK lists them, two by two. Ports of different clients
// never make a pair.
std::vector<JackPair> pairsOf(const std::vector<std::string>& inputPorts);

// The pairs the server has now, each named by its left port and described "client: port + port".
// Empty when no JACK server answers within kDeviceListingLimit. Blocks: off the window's thread.
std::vector<OutputDevice> jackPlaybackPairs();

// ZUMORI's JACK output joined to the pair the player chose, for as long as the output lives: to the
// first physical playback ports while that pair is not there (its program not running, its card
// unplugged), and back to it when it comes.
class JackPortJoin {
public:
  // Calls open(), which opens FluidSynth's JACK output unjoined, and joins the audio outputs it
  // made (a client named "zumori", or as JACK renamed it) to the pair whose left port is
  // chosenLeft. Nothing when open() failed. Call in JACK's turn (jack_clients.h).
  static std::unique_ptr<JackPortJoin> open(const std::string& chosenLeft, const std::function<bool()>& open);
  // Call in JACK's turn, before the output it joins closes.
  ~JackPortJoin();
  JackPortJoin(const JackPortJoin&) = delete;
  JackPortJoin& operator=(const JackPortJoin&) = delete;

  // What it did at first, for the output's description.
  const QStringList& said() const { return said_; }

private:
  JackPortJoin(_jack_client* client, std::string chosenLeft, std::vector<std::string> ours);
  // Joins the output to the chosen pair when it is there, else to the system's playback, leaving the
  // pair it joined before. True when it is on the chosen pair.
  bool join();
  // Whether our port (first) is joined to theirs (second) now.
  bool joinedNow(const std::pair<std::string, std::string>& side) const;
  void watch();

  _jack_client* client_;  // ours, to look at the ports and join them
  const std::string chosenLeft_;
  const std::vector<std::string> ours_;
  QStringList said_;
  std::optional<JackPair> joined_;  // the pair it joined the output to last
  std::mutex mutex_;
  std::condition_variable changed_;
  bool portsChanged_ = false;
  bool stopping_ = false;
  std::thread watcher_;  // joins again when ports come and go: JACK's callbacks may not
};

// A JACK client of ZUMORI's own, without ports, that hears of its server going away (stopped,
// restarted, crashed) the moment it does, as every client of that server does, and tells it once.
class JackServerWatch {
public:
  // gone is called once, on JACK's thread. Nothing when no server answers. Call in JACK's turn.
  static std::unique_ptr<JackServerWatch> open(std::function<void()> gone);
  // Call in JACK's turn.
  ~JackServerWatch();
  JackServerWatch(const JackServerWatch&) = delete;
  JackServerWatch& operator=(const JackServerWatch&) = delete;

private:
  JackServerWatch(_jack_client* client, std::function<void()> gone);

  _jack_client* client_;
  std::function<void()> gone_;
};
