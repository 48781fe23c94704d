/*
 * Serialises JACK use through one process-wide recursive mutex, so a thread may nest turns.
 */
#include "platform/jack_clients.h"

namespace {

std::recursive_timed_mutex& turns() {
  static std::recursive_timed_mutex mutex;
  return mutex;
}

}  // namespace

JackClientTurn::JackClientTurn(std::chrono::milliseconds patience) : lock_(turns(), patience) {}

JackClientTurn::JackClientTurn() : lock_(turns()) {}
