#pragma once
// JACK's client library (JACK 1's at least) opens and closes clients through process-wide state it
// does not guard: a thread opening a client while another opens or closes one can be left waiting
// for ever for the library's message thread. ZUMORI has several JACK clients (its MIDI ports, its
// patchbay, FluidSynth's JACK output) on different threads, so each of them opens and closes only
// while it holds this turn.
#include <chrono>
#include <mutex>

class JackClientTurn {
public:
  // Opening a client to a server that answers takes a few tens of milliseconds; far longer means
  // another thread's server stopped answering in the middle of it.
  static constexpr std::chrono::milliseconds kOpening{2000};
  // The way out waits less: a quit stays short even then.
  static constexpr std::chrono::milliseconds kClosing{300};

  // Waits up to patience for the turn. Taken again on the thread that holds it, it is granted at once.
  explicit JackClientTurn(std::chrono::milliseconds patience);
  // Waits for the turn however long it takes: for a client that must close, off the window's thread.
  JackClientTurn();
  JackClientTurn(const JackClientTurn&) = delete;
  JackClientTurn& operator=(const JackClientTurn&) = delete;

  // False when another thread kept it longer than the patience: JACK is then as good as not
  // answering, and a client is neither opened nor closed.
  explicit operator bool() const { return lock_.owns_lock(); }

private:
  std::unique_lock<std::recursive_timed_mutex> lock_;
};

struct _jack_client;

// Opens a client of that name on the server the environment names, never starting one; nothing
// when no server runs. That no server runs is normal, so the JACK library's complaints about every
// socket it tried are kept off standard error meanwhile. Call in JACK's turn.
_jack_client* openJackClientQuietly(const char* name);
