/*
 * Stores a speed in percent as given and checks it on loading: 50 and 150 are accepted, while 151
 * or unreadable text gives 100.
 */
#include "choices/playback_speed.h"

namespace {

constexpr char kKey[] = "playback/speed-percent";
constexpr int kNormal = 100;
constexpr int kSlowest = 50;
constexpr int kFastest = 150;

}  // namespace

int loadPlaybackSpeed(QSettings& store) {
  bool read = false;
  const int percent = store.value(QString::fromLatin1(kKey), kNormal).toInt(&read);
  return read && percent >= kSlowest && percent <= kFastest ? percent : kNormal;
}

void savePlaybackSpeed(QSettings& store, int percent) { store.setValue(QString::fromLatin1(kKey), percent); }
