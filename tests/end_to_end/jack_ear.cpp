// An ear for the end-to-end tests on the JACK server JACK_DEFAULT_SERVER names, whose dummy back
// end plays into nothing a recorder could read. `jack_ear record` records what ZUMORI's JACK output
// plays (its left port) as signed 16-bit mono samples at the server's rate on standard output,
// silence included, from the moment the ear opened until it is stopped; it joins ZUMORI's output
// as soon as that is there, and says "listening" on standard error when it has.
#include "sound/sound_servers.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Far longer than a period of the server's: nothing heard as long means the server went away.
constexpr auto kServerGoneAfter = 2s;
constexpr char kZumorisOutput[] = "zumori:";

bool writeAll(const std::vector<std::int16_t>& samples) {
  const auto* bytes = reinterpret_cast<const char*>(samples.data());
  std::size_t left = samples.size() * sizeof(std::int16_t);
  while (left > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes, left);
    if (written <= 0) {
      return false;
    }
    bytes += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

int record() {
  JackEar ear;
  if (!ear.isOpen()) {
    std::fputs("jack_ear: no JACK server answers\n", stderr);
    return 1;
  }
  bool joined = false;
  // Each turn answers the server's next period: the ear looks for ZUMORI's output as often as the
  // server plays, and writes what it heard.
  while (true) {
    if (!joined && ear.listenTo(kZumorisOutput)) {
      joined = true;
      std::fputs("listening\n", stderr);
    }
    const std::vector<float> heard = ear.takeWithin(kServerGoneAfter);
    if (heard.empty()) {
      std::fputs("jack_ear: the server stopped playing\n", stderr);
      return 1;
    }
    std::vector<std::int16_t> samples;
    samples.reserve(heard.size());
    for (const float sample : heard) {
      samples.push_back(static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767)));
    }
    if (!writeAll(samples)) {
      return 0;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "record") {
    return record();
  }
  std::fputs("usage: jack_ear record\n", stderr);
  return 2;
}
