#pragma once
// JACK's places to play into, for the player to choose one: every client's audio inputs, two by
// two (left and right), the system's playback ports among them, as well as a recorder's or an
// effects rack's. And the joining of ZUMORI's JACK output to the pair chosen, which FluidSynth's
// driver cannot do by itself (it joins the first physical ports or nothing).
#include "platform/output_devices.h"

#include <QStringList>

#include <functional>
#include <string>
#include <vector>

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

// Calls open(), which opens FluidSynth's JACK output unjoined, and joins the audio outputs it made
// (a client named "zumori", or as JACK renamed it) to the pair whose left port is chosenLeft; to the
// first physical playback ports when that pair is not there. Returns what it did, for the output's
// description; nothing when open() failed. Call in JACK's turn (jack_clients.h).
QStringList openAndJoin(const std::string& chosenLeft, const std::function<bool()>& open);
