#pragma once
// Points audio outputs at nothing, for one test: ALSA's default device is a card that does not
// exist (tests/no_card.asoundrc), and no JACK, PipeWire or PulseAudio server runs where the player
// looks, whatever this machine has. The folder is where the missing servers' sockets would be.
#include "scoped_environment.h"
#include "sound/sound_servers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

// Every output but PulseAudio, which the test points at a server of its own. False when the
// folder is not there.
inline bool leaveOnlyPulseAudio(ScopedEnvironment& environment, const QTemporaryDir& folder) {
  if (!folder.isValid()) {
    return false;
  }
  environment.set("ALSA_CONFIG_PATH", ZUMORI_TEST_NO_CARD_ALSA);
  environment.set("JACK_DEFAULT_SERVER", "zumori-test-no-server");
  environment.set("PIPEWIRE_REMOTE", folder.filePath("no-pipewire").toStdString());
  return true;
}

// Every output, PulseAudio's too.
inline bool leaveNoOutput(ScopedEnvironment& environment, const QTemporaryDir& folder) {
  if (!leaveOnlyPulseAudio(environment, folder)) {
    return false;
  }
  environment.set("PULSE_SERVER", "unix:" + folder.filePath("no-server").toStdString());
  return true;
}

// Starts the server as the only sound server the player finds. Fails the test when it cannot.
inline void playOnlyThrough(PulseServer& server, ScopedEnvironment& environment, const QTemporaryDir& folder) {
  ASSERT_TRUE(leaveOnlyPulseAudio(environment, folder));
  ASSERT_TRUE(server.start()) << "pulseaudio did not start";
  environment.set("PULSE_SERVER", server.pulseAddress());
}
