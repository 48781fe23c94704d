/*
 * One process-wide mutex backs every turn, and opening a client silences JACK's error callback
 * meanwhile.
 */
#include "threads/jack_clients.h"

#include <jack/jack.h>

namespace {

void quiet(const char*) {}

std::recursive_timed_mutex& turns() {
  static std::recursive_timed_mutex mutex;
  return mutex;
}

}  // namespace

JackClientTurn::JackClientTurn(std::chrono::milliseconds patience) : lock_(turns(), patience) {}

JackClientTurn::JackClientTurn() : lock_(turns()) {}

jack_client_t* openJackClientQuietly(const char* name) {
  // The callback is shared by the process: without the turn, another thread could save quiet as
  // the one to restore.
  auto* const complain = jack_error_callback;
  jack_set_error_function(&quiet);
  jack_client_t* client = jack_client_open(name, JackNoStartServer, nullptr);
  jack_set_error_function(complain);
  return client;
}
