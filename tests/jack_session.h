#pragma once
// A JACK server of the test's own with a JACK client of the test's own on it, the two things every
// JACK test starts with. Skips the test where no jackd is installed; fails it where the server does
// not start.
#include "jack_midi_client.h"
#include "jack_server.h"
#include "scoped_environment.h"

#include <gtest/gtest.h>

#include <optional>

class JackSession {
public:
  // Call from SetUp, then return when the test was skipped or failed.
  void start() {
    if (!JackServer::installed()) {
      GTEST_SKIP() << "no jackd installed";
    }
    server_.emplace();
    environment_.set("JACK_DEFAULT_SERVER", server_->name());
    // No client of this process may start a server of its own by accident.
    environment_.set("JACK_NO_START_SERVER", "1");
    ASSERT_TRUE(server_->start()) << "jackd did not start";
    client_.emplace();
    ASSERT_TRUE(client_->open());
  }
  // The client first: it cannot close on a server that is gone.
  void stop() {
    client_.reset();
    server_.reset();
  }

  JackMidiClient& client() { return *client_; }

private:
  ScopedEnvironment environment_;
  std::optional<JackServer> server_;
  std::optional<JackMidiClient> client_;
};
