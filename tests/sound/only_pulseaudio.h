#pragma once
// Points every audio output but PulseAudio at nothing, for one test: ALSA's default device is a
// card that does not exist, and no JACK or PipeWire server runs where the player looks. The folder
// holds the ALSA configuration, which the player reads until it goes.
#include "scoped_environment.h"
#include "sound/sound_servers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

// False when the configuration could not be written.
inline bool leaveOnlyPulseAudio(ScopedEnvironment& environment, const QTemporaryDir& folder) {
  QFile config(folder.filePath("asound.conf"));
  if (!config.open(QIODevice::WriteOnly)) {
    return false;
  }
  config.write("pcm.!default { type hw card 99 }\n");
  config.close();
  environment.set("ALSA_CONFIG_PATH", config.fileName().toStdString());
  environment.set("JACK_DEFAULT_SERVER", "zumori-test-no-server");
  environment.set("PIPEWIRE_REMOTE", folder.filePath("no-pipewire").toStdString());
  return true;
}

// Starts the server as the only sound server the player finds. Fails the test when it cannot.
inline void playOnlyThrough(PulseServer& server, ScopedEnvironment& environment, const QTemporaryDir& folder) {
  ASSERT_TRUE(leaveOnlyPulseAudio(environment, folder));
  ASSERT_TRUE(server.start()) << "pulseaudio did not start";
  environment.set("PULSE_SERVER", server.pulseAddress());
}
