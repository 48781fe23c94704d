#include "playback/playback.h"

#include "play/colours.h"
#include "play/pads.h"
#include "playback/midi_reader.h"
#include "playback/song_bytes.h"
#include "take/midi_file.h"
#include "take/take_score.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <span>

namespace {

// Faster than a frame at sixty a second, so that a pad lights in the frame its note is heard.
constexpr std::chrono::milliseconds kDrainEvery{8};
constexpr std::string_view kPlayback = "Playback";
constexpr std::chrono::milliseconds kEndMargin{20};

// The file's bytes, or why there are none, in words for the player.
std::variant<QByteArray, QString> fileBytes(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) {
    return Playback::tr("it is not there (moved or deleted?)");
  }
  if (info.isDir()) {
    return Playback::tr("it is a folder, not a MIDI file");
  }
  if (info.size() > Playback::kLargestFile) {
    return Playback::tr("it is far too large for a MIDI file");
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return Playback::tr("it cannot be read (%1)").arg(file.errorString());
  }
  QByteArray bytes = file.read(Playback::kLargestFile + 1);
  if (file.error() != QFileDevice::NoError) {
    return Playback::tr("it cannot be read (%1)").arg(file.errorString());
  }
  return bytes;
}

ReadSong readBytes(const QByteArray& bytes) {
  return readMidiFile(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
}

// The song written again for FluidSynth's player, or the notice that says why it does not play.
std::variant<Playback::Ready, QString> ready(const Song& song, const QString& title) {
  if (song.events.empty()) {
    return Playback::tr("%1 holds no notes to play.").arg(title);
  }
  return Playback::Ready{songMidiBytes(song), homeOfChannelZero(song), song.length, song.played};
}

// Everything a file needs before it plays, any thread's: read, checked and written again.
std::variant<Playback::Ready, QString> readyFile(const QString& path, const QString& name) {
  const auto bytes = fileBytes(path);
  if (const auto* why = std::get_if<QString>(&bytes)) {
    return Playback::tr("ZUMORI cannot play %1: %2.").arg(name, *why);
  }
  const ReadSong read = readBytes(std::get<QByteArray>(bytes));
  if (const auto* why = std::get_if<std::string>(&read)) {
    return Playback::tr("ZUMORI cannot play %1: %2.").arg(name, QString::fromStdString(*why));
  }
  return ready(std::get<Song>(read), name);
}

}  // namespace

Playback::Playback(std::shared_ptr<SoundEngine> engine, PadLights& pads, FailureReport& report,
                   std::function<void(const QString&)> notice, QObject* parent)
    : QObject(parent), player_(std::move(engine)), pads_(pads), report_(report),
      notice_(std::move(notice)) {
  drain_.setInterval(kDrainEvery);
  connect(&drain_, &QTimer::timeout, this, &Playback::takeHeard);
}

Playback::~Playback() {
  if (reader_.joinable()) {
    reader_.join();
  }
  player_.stop();
  putPadsBack();
}

void Playback::useEngine(std::shared_ptr<SoundEngine> engine) {
  // A file being read still plays, into the new engine.
  stopPlaying();
  player_.useEngine(std::move(engine));
}

void Playback::open(const QString& path) {
  const std::uint64_t asked = ++asked_;
  const QString name = QFileInfo(path).fileName();
  // A long file takes longer to read than a frame: the window plays on meanwhile. The reader
  // before has long finished unless files come faster than they are read.
  if (reader_.joinable()) {
    reader_.join();
  }
  reader_ = std::thread([this, path, name, asked] {
    auto read = readyFile(path, name);
    // Joined before this goes: the call is queued to a live object, and dropped if it goes first.
    QMetaObject::invokeMethod(
        this, [this, asked, name, read = std::move(read)] { arrive(asked, name, read); }, Qt::QueuedConnection);
  });
}

void Playback::arrive(std::uint64_t asked, const QString& title, const std::variant<Ready, QString>& read) {
  if (asked != asked_) {
    return;
  }
  if (const auto* why = std::get_if<QString>(&read)) {
    notice_(*why);
    return;
  }
  const Ready& song = std::get<Ready>(read);
  play(song, title);
  if (song.played == Sequences::FirstOnly) {
    notice_(tr("%1 holds several sequences: ZUMORI plays the first.").arg(title));
  }
}

bool Playback::playTake(const TakeRecording& take) {
  const std::vector<ScoreEvent> score = arrangeTake(take);
  if (score.empty()) {
    notice_(tr("Nothing has been played since the last save: nothing to play back."));
    return false;
  }
  // The very bytes Ctrl+S would write, read as any file is.
  const ReadSong read = readBytes(midiFileBytes(score));
  if (const auto* why = std::get_if<std::string>(&read)) {
    notice_(tr("ZUMORI cannot play the take back: %1.").arg(QString::fromStdString(*why)));
    return false;
  }
  const auto song = ready(std::get<Song>(read), tr("take"));
  if (const auto* why = std::get_if<QString>(&song)) {
    notice_(*why);
    return false;
  }
  ++asked_;  // a file still being read no longer plays
  play(std::get<Ready>(song), tr("take"));
  return true;
}

void Playback::play(const Ready& song, const QString& title) {
  stopPlaying();
  title_ = title;
  length_ = song.length;
  if (!player_.hasEngine()) {
    // A synthesiser takes a while to make, and most runs never play a file without sound.
    player_.useEngine(std::make_shared<SoundEngine>());
  }
  player_.start(song.bytes, song.zeroHome, repeat_, speed_);
  drain_.start();
  emit changed();
}

void Playback::pauseOrResume() {
  switch (player_.state()) {
  case SongState::Playing:
    // FluidSynth's player silences what the file held: its pads go back with it.
    player_.pause();
    takeHeard();
    putPadsBack();
    break;
  case SongState::Paused:
    // The notes the pause silenced sound again, and light their pads again.
    for (const HeardMessage& message : player_.resume()) {
      hear(message);
    }
    break;
  case SongState::Stopped:
  case SongState::Finished:
    return;
  }
  emit changed();
}

void Playback::stop() {
  ++asked_;  // nor does a file still being read
  stopPlaying();
}

void Playback::stopPlaying() {
  if (player_.state() == SongState::Stopped) {
    return;
  }
  player_.stop();
  drain_.stop();
  // What the file played before it stopped still lights the pads it lit: hand it on, then put back.
  takeHeard();
  putPadsBack();
  allNotesOffToListeners();
  emit changed();
}

void Playback::setSpeed(double speed) {
  speed_ = std::clamp(speed, kSlowest, kFastest);
  player_.setSpeed(speed_);
  emit changed();
}

void Playback::setRepeat(Repeat repeat) {
  repeat_ = repeat;
  player_.setRepeat(repeat);
  emit changed();
}

int Playback::padsLit() const {
  int lit = 0;
  for (int note = 0; note < int(kMidiNotes); ++note) {
    if (sounding_[std::size_t(note)] > 0 && padOfNote(note) != nullptr) {
      ++lit;
    }
  }
  return lit;
}

void Playback::hear(const HeardMessage& message) {
  channelsHeard_[channelOf(message.status)] = true;
  for (SongListener* listener : listeners_) {
    listener->heard(message);
  }
  const std::uint8_t kind = kindOf(message.status);
  if (channelOf(message.status) == kDrumChannel) {
    return;
  }
  if (kind == kStatusNoteOn && message.second > 0) {
    light(message.first, true);
  } else if (kind == kStatusNoteOff || kind == kStatusNoteOn) {
    light(message.first, false);
  }
}

void Playback::takeHeard() {
  while (const auto message = player_.nextHeard()) {
    hear(*message);
  }
  // FluidSynth's player says it is done two seconds after the last event; the piece is over a
  // little after its end, once the last messages are surely through.
  const bool pastTheEnd = repeat_ == Repeat::Once && player_.position() >= length_ + kEndMargin;
  if (player_.state() == SongState::Finished || (player_.state() == SongState::Playing && pastTheEnd)) {
    stopPlaying();
  }
}

void Playback::light(int note, bool on) {
  int& count = sounding_[std::size_t(note)];
  if (!on && count == 0) {
    return;  // a note-off for a note never started, or one FluidSynth's player sent at a pause
  }
  count += on ? 1 : -1;
  const Pad* pad = padOfNote(note);
  if (pad == nullptr || (on && count > 1) || (!on && count > 0)) {
    return;
  }
  guarded(report_, kPlayback, on ? "NoteOn" : "NoteOff", [&] {
    pads_.paint(*pad, on ? coloursOf(pad->baseNote).highlight : coloursOf(pad->baseNote).rest);
  });
}

void Playback::allNotesOffToListeners() {
  constexpr std::uint8_t kControlChange = 0xB0;
  constexpr std::uint8_t kAllNotesOff = 123;
  for (std::uint8_t channel = 0; channel < kMidiChannelsInFile; ++channel) {
    if (!std::exchange(channelsHeard_[channel], false)) {
      continue;
    }
    const HeardMessage off{std::chrono::steady_clock::now(), std::uint8_t(kControlChange | channel), kAllNotesOff, 0};
    for (SongListener* listener : listeners_) {
      listener->heard(off);
    }
  }
}

void Playback::putPadsBack() {
  for (int note = 0; note < int(kMidiNotes); ++note) {
    if (sounding_[std::size_t(note)] > 0) {
      sounding_[std::size_t(note)] = 1;
      light(note, false);
    }
  }
}
