// An ear for the end-to-end tests on the JACK server JACK_DEFAULT_SERVER names, whose dummy back
// end plays into nothing a recorder could read.
//   jack_ear answers   waits up to ten seconds for the server to take a client; status 0 once it did
//   jack_ear record    records what ZUMORI's JACK output plays (its left port) as signed 16-bit mono
//                      samples at the server's rate on standard output, silence included, from the
//                      moment the ear opened until it is stopped; it joins ZUMORI's output as soon
//                      as that is there, and says "listening" on standard error when it has.
#include "sound/sound_servers.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr auto kAnswersWithin = 10s;
constexpr auto kLookAgain = 10ms;
constexpr char kZumorisOutput[] = "zumori:";

std::unique_ptr<JackEar> openEar(std::chrono::steady_clock::duration patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (true) {
    auto ear = std::make_unique<JackEar>();
    if (ear->isOpen() || std::chrono::steady_clock::now() > until) {
      return ear;
    }
    std::this_thread::sleep_for(kLookAgain);
  }
}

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
  const auto ear = openEar(0s);
  if (!ear->isOpen()) {
    std::fputs("jack_ear: no JACK server answers\n", stderr);
    return 1;
  }
  bool joined = false;
  while (true) {
    if (!joined && ear->listenTo(kZumorisOutput)) {
      joined = true;
      std::fputs("listening\n", stderr);
    }
    std::vector<std::int16_t> samples;
    for (const float sample : ear->take()) {
      samples.push_back(static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767)));
    }
    if (!writeAll(samples)) {
      return 0;
    }
    std::this_thread::sleep_for(kLookAgain);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "answers") {
    return openEar(kAnswersWithin)->isOpen() ? 0 : 1;
  }
  if (command == "record") {
    return record();
  }
  std::fputs("usage: jack_ear answers|record\n", stderr);
  return 2;
}
