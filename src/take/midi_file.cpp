#include "take/midi_file.h"

#include <QSaveFile>

#include <cerrno>
#include <cstdint>

namespace {

constexpr std::uint16_t kFormatSingleTrack = 0;
constexpr std::uint16_t kTracks = 1;
constexpr std::uint16_t kTicksPerQuarter = 960;
constexpr std::uint32_t kMicrosecondsPerQuarter = 500'000;  // 120 beats per minute
constexpr std::uint32_t kHeaderLength = 6;

constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kProgramChange = 0xC0;
constexpr std::uint8_t kChannel = 0;         // channel 1
constexpr std::uint8_t kReleaseVelocity = 64;  // the neutral note-off velocity
constexpr std::uint8_t kMeta = 0xFF;
constexpr std::uint8_t kTrackName = 0x03;
constexpr std::uint8_t kTempo = 0x51;
constexpr std::uint8_t kTempoLength = 3;
constexpr std::uint8_t kEndOfTrack = 0x2F;
constexpr char kName[] = "ZUMORI";

constexpr int kSevenBits = 7;
constexpr std::uint32_t kLowSeven = 0x7F;
constexpr std::uint8_t kMoreFollows = 0x80;

void append16(QByteArray& bytes, std::uint16_t value) {
  bytes.append(char(value >> 8)).append(char(value & 0xFF));
}

void append32(QByteArray& bytes, std::uint32_t value) {
  append16(bytes, std::uint16_t(value >> 16));
  append16(bytes, std::uint16_t(value & 0xFFFF));
}

// MIDI's variable-length number: seven bits a byte, most significant first, the top bit set on
// every byte but the last.
void appendVariable(QByteArray& bytes, std::uint32_t value) {
  std::uint8_t groups[5];
  int count = 0;
  do {
    groups[count++] = std::uint8_t(value & kLowSeven);
    value >>= kSevenBits;
  } while (value != 0);
  while (count > 1) {
    bytes.append(char(groups[--count] | kMoreFollows));
  }
  bytes.append(char(groups[0]));
}

// Rounded to the nearest tick, from the start, so that the rounding never adds up.
std::uint32_t ticks(std::chrono::microseconds time) {
  const auto scaled = std::uint64_t(time.count()) * kTicksPerQuarter;
  return std::uint32_t((scaled + kMicrosecondsPerQuarter / 2) / kMicrosecondsPerQuarter);
}

QByteArray track(const std::vector<ScoreEvent>& score) {
  QByteArray bytes;
  bytes.append('\0').append(char(kMeta)).append(char(kTrackName)).append(char(sizeof kName - 1)).append(kName);
  bytes.append('\0').append(char(kMeta)).append(char(kTempo)).append(char(kTempoLength));
  bytes.append(char(kMicrosecondsPerQuarter >> 16)).append(char((kMicrosecondsPerQuarter >> 8) & 0xFF));
  bytes.append(char(kMicrosecondsPerQuarter & 0xFF));
  std::uint32_t now = 0;
  for (const ScoreEvent& event : score) {
    const std::uint32_t at = ticks(event.time);
    appendVariable(bytes, at - now);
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
  bytes.append('\0').append(char(kMeta)).append(char(kEndOfTrack)).append('\0');
  return bytes;
}

}  // namespace

QByteArray midiFileBytes(const std::vector<ScoreEvent>& score) {
  const QByteArray events = track(score);
  QByteArray bytes;
  bytes.append("MThd");
  append32(bytes, kHeaderLength);
  append16(bytes, kFormatSingleTrack);
  append16(bytes, kTracks);
  append16(bytes, kTicksPerQuarter);
  bytes.append("MTrk");
  append32(bytes, std::uint32_t(events.size()));
  bytes.append(events);
  return bytes;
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
