#include "take/midi_file.h"

#include "take/midi_bytes.h"

#include <QSaveFile>

#include <cerrno>
#include <cstdint>

namespace {

constexpr std::uint16_t kTicksPerQuarter = 960;
constexpr std::uint32_t kMicrosecondsPerQuarter = 500'000;  // 120 beats per minute

constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kProgramChange = 0xC0;
constexpr std::uint8_t kChannel = 0;         // channel 1
constexpr std::uint8_t kReleaseVelocity = 64;  // the neutral note-off velocity
constexpr std::uint8_t kTrackName = 0x03;
constexpr char kName[] = "ZUMORI";

// Rounded to the nearest tick, from the start, so that the rounding never adds up.
std::uint32_t ticks(std::chrono::microseconds time) {
  const auto scaled = std::uint64_t(time.count()) * kTicksPerQuarter;
  return std::uint32_t((scaled + kMicrosecondsPerQuarter / 2) / kMicrosecondsPerQuarter);
}

QByteArray track(const std::vector<ScoreEvent>& score) {
  QByteArray bytes;
  bytes.append('\0').append(char(kMidiMeta)).append(char(kTrackName)).append(char(sizeof kName - 1)).append(kName);
  appendMidiTempo(bytes, kMicrosecondsPerQuarter);
  std::uint32_t now = 0;
  for (const ScoreEvent& event : score) {
    const std::uint32_t at = ticks(event.time);
    appendMidiVariable(bytes, at - now);
    now = at;
    switch (event.kind) {
    case TakeEventKind::Program:
      bytes.append(char(kProgramChange | kChannel)).append(char(event.value - 1));
      break;
    case TakeEventKind::NoteOn:
      bytes.append(char(kNoteOn | kChannel)).append(char(event.value)).append(char(event.velocity));
      break;
    case TakeEventKind::NoteOff:
      bytes.append(char(kNoteOff | kChannel)).append(char(event.value)).append(char(kReleaseVelocity));
      break;
    }
  }
  bytes.append('\0').append(char(kMidiMeta)).append(char(kMidiEndOfTrack)).append('\0');
  return bytes;
}

}  // namespace

QByteArray midiFileBytes(const std::vector<ScoreEvent>& score) {
  return singleTrackMidiFile(kTicksPerQuarter, track(score));
}

SaveOutcome writeMidiFile(const QString& path, const TakeRecording& take) {
  const std::vector<ScoreEvent> score = arrangeTake(take);
  if (score.empty()) {
    return {SaveStatus::NothingToSave, {}};
  }
  const QByteArray bytes = midiFileBytes(score);
  // Written beside the destination and renamed over it only once complete.
  QSaveFile file(path);
  // Unbuffered, so that a failed write says why.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    return failedToWrite(path, file.errorString());
  }
  if (file.write(bytes) != bytes.size()) {
    // A write cut short (the disk filled up) is no error to Qt, only to the system.
    const QString reason = file.error() == QFileDevice::NoError ? qt_error_string(errno) : file.errorString();
    file.cancelWriting();
    return failedToWrite(path, reason);
  }
  if (!file.commit()) {
    return failedToWrite(path, file.errorString());
  }
  return {SaveStatus::Saved, {}};
}
