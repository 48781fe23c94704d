// Our own reader of MIDI files: what it makes of every division, tempo change and format, the
// one-line reason it gives for each kind of damage, and a storm of damaged files it survives.
#include "midi_bytes_for_tests.h"
#include "playback/midi_reader.h"
#include "playback/song_bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// GoogleTest calls this to print events that don't match. It stands outside the unnamed namespace
// so that argument-dependent lookup finds it beside SongEvent. The casts to int matter because a
// std::uint8_t would be streamed as a character, and std::dec undoes the std::hex that would
// otherwise stay set on the stream.
std::ostream& operator<<(std::ostream& out, const SongEvent& event) {
  return out << event.time.count() << "us " << std::hex << int(event.status) << " " << std::dec << int(event.first)
             << " " << int(event.second);
}

namespace {

constexpr std::uint16_t k480 = 480;

// The channel counts from 0 and is or-ed into the low four bits, so it must stay below 16: on(1s,
// 2, 64, 80) has status 0x92.
SongEvent on(std::chrono::microseconds at, std::uint8_t channel, std::uint8_t note, std::uint8_t velocity = 100) {
  return {at, std::uint8_t(0x90 | channel), note, velocity};
}
// The release velocity is fixed at 64, so a row using this needs 64 in its file's note-off too. A
// note ended by a note-on of velocity 0 keeps its 0x9n status and is spelled out in the row
// instead.
SongEvent off(std::chrono::microseconds at, std::uint8_t channel, std::uint8_t note) {
  return {at, std::uint8_t(0x80 | channel), note, 64};
}

// One row: a file and the exact song expected from it. Rows that leave out played expect every
// sequence to be played.
struct GoodCase {
  const char* name;
  Bytes file;
  std::vector<SongEvent> events;
  std::chrono::microseconds length;
  Sequences played = Sequences::All;
};
void PrintTo(const GoodCase& row, std::ostream* out) { *out << row.name; }

class ReadingAGoodFile : public ::testing::TestWithParam<GoodCase> {};

TEST_P(ReadingAGoodFile, GivesEveryMessageAtItsTime) {
  const ReadSong read = readMidiFile(GetParam().file);
  // The message after << is evaluated only when the check fails, which is when read holds the
  // string, so std::get does not throw here.
  ASSERT_TRUE(std::holds_alternative<Song>(read)) << std::get<std::string>(read);
  const Song& song = std::get<Song>(read);
  // Events are compared in order and to the microsecond, with no tolerance, so the rows use times
  // that come out exact.
  EXPECT_EQ(song.events, GetParam().events);
  EXPECT_EQ(song.length, GetParam().length);
  EXPECT_EQ(song.played, GetParam().played);
}

// An SMPTE division holds the negated frame rate in its high byte and the ticks per frame in its
// low byte: 0xE728 is -25 and 40, 0xE364 is -29 and 100. Otherwise the division is ticks per
// quarter: with 96 ticks and a quarter of one second, 96 + 48 ticks end at 1500ms. The row names
// become test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Divisions, ReadingAGoodFile,
    ::testing::Values(
        // 120 beats a minute unless told: a quarter is half a second.
        GoodCase{"DefaultTempo", midiFile(0, k480, {TrackText{}.at(0, {0x90, 60, 100}).at(480, {0x80, 60, 64}).end()}),
                 {on(0us, 0, 60), off(500ms, 0, 60)}, 500ms},
        // Half a second at 120, then twice as fast: the second quarter takes a quarter second.
        GoodCase{"TempoChange",
                 midiFile(0, k480,
                          {TrackText{}.at(0, {0x90, 60, 100}).tempo(480, 250'000).at(0, {0x80, 60, 64})
                               .at(480, {0x91, 62, 90}).end(480)}),
                 {on(0us, 0, 60), off(500ms, 0, 60), {750ms, 0x91, 62, 90}}, 1000ms},
        // The tempo in the first track times the second, whose running status carries its notes.
        GoodCase{"FormatOneRunningStatus",
                 midiFile(1, 96,
                          {TrackText{}.tempo(0, 1'000'000).end(),
                           TrackText{}.at(0, {0xC2, 40}).at(96, {0x92, 64, 80}).at(48, {64, 0}).end()}),
                 {{0us, 0xC2, 40, 0}, on(1s, 2, 64, 80), {1500ms, 0x92, 64, 0}}, 1500ms},
        // 25 frames of 40 ticks: a thousand ticks a second, whatever the tempo says.
        GoodCase{"SmpteFrames",
                 midiFile(0, 0xE728, {TrackText{}.tempo(0, 1'000'000).at(500, {0x90, 60, 1}).end(500)}),
                 {on(500ms, 0, 60, 1)}, 1000ms},
        // 29 is 29.97 frames a second: 2997 ticks of 100 a frame make one second.
        GoodCase{"SmpteDropFrame", midiFile(0, 0xE364, {TrackText{}.at(2997, {0x90, 60, 1}).end()}),
                 {on(1s, 0, 60, 1)}, 1s},
        // Format 2: only the first sequence plays, and the reader says so.
        GoodCase{"FormatTwo",
                 midiFile(2, k480, {TrackText{}.at(0, {0x90, 60, 1}).end(), TrackText{}.at(0, {0x90, 70, 1}).end()}),
                 {on(0us, 0, 60, 1)}, 0us, Sequences::FirstOnly},
        // Text, a long meta event, system exclusive and a chunk of another kind are skipped.
        GoodCase{"WhatIsSkipped",
                 [] {
                   TrackText track;
                   Bytes text{0xFF, 0x01};
                   // 300 is 2 * 128 + 44, so the length takes two bytes, 0x82 0x2C. A reader that
                   // took only one would lose its place in the text.
                   addVariable(text, 300);
                   text.resize(text.size() + 300, 'a');
                   // The delta time of zero is pushed by hand, because at() takes a braced list
                   // and this message is built at run time.
                   track.body.push_back(0);
                   track.body.insert(track.body.end(), text.begin(), text.end());
                   // The 3 counts the bytes after it, the closing 0xF7 included. The pitch bend
                   // comes 10 ticks later, one quarter at this division, hence 500ms.
                   track.at(0, {0xF0, 0x03, 0x7E, 0x7F, 0xF7}).at(10, {0xE0, 0x00, 0x40}).end();
                   Bytes file = midiFile(0, 10, {track});
                   const Bytes odd = chunk("XFIH", {1, 2, 3});
                   // The header chunk is 14 bytes long: 4 of id, 4 of length and 6 of body. The
                   // odd chunk therefore lands between the header and the track, and the reader
                   // has to step over it to find any events.
                   file.insert(file.begin() + 14, odd.begin(), odd.end());
                   return file;
                 }(),
                 {{500ms, 0xE0, 0x00, 0x40}}, 500ms}),
    [](const auto& info) { return std::string(info.param.name); });

// One row: a damaged file and a part of the reason expected for it, not the whole sentence.
struct BadCase {
  const char* name;
  Bytes file;
  const char* reason;
};
void PrintTo(const BadCase& row, std::ostream* out) { *out << row.name; }

class ReadingABadFile : public ::testing::TestWithParam<BadCase> {};

TEST_P(ReadingABadFile, SaysWhyInOneLine) {
  const ReadSong read = readMidiFile(GetParam().file);
  ASSERT_TRUE(std::holds_alternative<std::string>(read));
  const std::string& reason = std::get<std::string>(read);
  EXPECT_THAT(reason, HasSubstr(GetParam().reason));
  EXPECT_EQ(reason.find('\n'), std::string::npos);
}

// This comes to 35 bytes: 14 of header chunk, 8 of track id and length, 13 of events. Keeping 10
// stops inside the header's body, and dropping the last 2 leaves 11 of the 13 bytes the track
// declares.
Bytes good() { return midiFile(1, k480, {TrackText{}.at(0, {0x90, 60, 100}).at(480, {0x80, 60, 0}).end()}); }

// Works on its own copy. keep must not exceed the size, or resize would pad with zeros instead of
// cutting.
Bytes cut(Bytes bytes, std::size_t keep) {
  bytes.resize(keep);
  return bytes;
}

// Rows that need malformed events bypass the helpers: EndlessTime fills body directly, since its
// delta time runs to five bytes where MIDI allows four. AbsurdDeltaTime is well formed, with the
// largest four-byte delta at almost 17 seconds a tick, so it is refused for its length alone.
INSTANTIATE_TEST_SUITE_P(
    Damage, ReadingABadFile,
    ::testing::Values(
        BadCase{"Empty", {}, "empty"},
        BadCase{"NotMidi", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E'}, "not a MIDI file"},
        BadCase{"HeaderCut", cut(good(), 10), "header is cut short"},
        BadCase{"TrackPastTheEnd", cut(good(), good().size() - 2), "runs past the end of the file"},
        BadCase{"TrackLengthPastTheEnd",
                [] {
                  Bytes file = midiFile(0, k480, {}, 1);
                  // The three-argument chunk() writes a length unrelated to the body. The body
                  // starts at byte 22, and 22 + 0x7FFFFFF0 is more than a signed 32-bit integer
                  // holds, so the row also tries the bounds arithmetic.
                  const Bytes track = chunk("MTrk", TrackText{}.end().body, 0x7FFFFFF0);
                  file.insert(file.end(), track.begin(), track.end());
                  return file;
                }(),
                "runs past the end"},
        BadCase{"RunningStatusAcrossTracks",
                midiFile(1, k480, {TrackText{}.at(0, {0x90, 60, 100}).end(), TrackText{}.at(0, {62, 100}).end()}),
                "track 2 has data without a status byte"},
        BadCase{"AbsurdDeltaTime", midiFile(0, 1, {TrackText{}.tempo(0, 0xFFFFFF).at(0x0FFFFFFF, {0x90, 60, 1})}),
                "more than 6 hours"},
        BadCase{"TempoOfZero", midiFile(0, k480, {TrackText{}.tempo(0, 0).end()}), "tempo of zero"},
        BadCase{"NoTracksDeclared", midiFile(1, k480, {}), "no tracks"},
        BadCase{"NoTracksHeld", midiFile(1, k480, {}, 3), "no tracks"},
        BadCase{"FewerTracksThanDeclared", midiFile(1, k480, {TrackText{}.end()}, 2), "holds 1 of its 2 tracks"},
        BadCase{"MetaLongerThanTrack", midiFile(0, k480, {TrackText{}.at(0, {0xFF, 0x01, 0x7F, 'a'})}),
                "meta event longer than the track"},
        BadCase{"EndlessTime", midiFile(0, k480, {TrackText{{0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 1}}.end()}),
                "event time cut short or longer than MIDI allows"},
        BadCase{"MessageCutShort", midiFile(0, k480, {TrackText{}.at(0, {0x90, 60})}), "ends in the middle"},
        BadCase{"DataByteAsStatus", midiFile(0, k480, {TrackText{}.at(0, {0x90, 60, 0x90, 1}).end()}), "cut short"},
        BadCase{"ZeroDivision", midiFile(0, 0, {TrackText{}.end()}), "zero ticks"},
        BadCase{"ImpossibleFrames", midiFile(0, 0xE028, {TrackText{}.end()}), "SMPTE division"},
        BadCase{"FormatThree", midiFile(3, k480, {TrackText{}.end()}), "format that does not exist"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadingABigFile, ReadsAHundredThousandEvents) {
  TrackText track;
  for (int i = 0; i < 50'000; ++i) {
    // The remainder keeps each note within 0 to 127; a larger value would be read as a status
    // byte.
    track.at(1, {0x90, std::uint8_t(i % 128), 100}).at(1, {0x80, std::uint8_t(i % 128), 0});
  }
  // 100,000 ticks at 1000 to the quarter are 100 quarters, which at the default half second each
  // make 50 seconds.
  const ReadSong read = readMidiFile(midiFile(0, 1000, {track.end()}));
  ASSERT_TRUE(std::holds_alternative<Song>(read));
  EXPECT_EQ(std::get<Song>(read).events.size(), 100'000u);
  EXPECT_EQ(std::get<Song>(read).length, 50s);
}

// A file written again for FluidSynth reads back as the same song, to the written tick.
void expectSameSong(const Song& song) {
  const QByteArray written = songMidiBytes(song);
  // The span only points into written, which therefore has to stay alive and unchanged during the
  // read.
  const ReadSong again =
      readMidiFile(std::span(reinterpret_cast<const std::uint8_t*>(written.constData()), std::size_t(written.size())));
  ASSERT_TRUE(std::holds_alternative<Song>(again)) << std::get<std::string>(again);
  const Song& reread = std::get<Song>(again);
  ASSERT_EQ(reread.events.size(), song.events.size());
  for (std::size_t i = 0; i < song.events.size(); ++i) {
    // Rounding to the nearest tick moves a time by at most half a tick; the extra microsecond
    // leaves room for times held in whole microseconds.
    EXPECT_LE(std::chrono::abs(reread.events[i].time - song.events[i].time), kSongTickLength / 2 + 1us);
    EXPECT_EQ(reread.events[i].status, song.events[i].status);
    EXPECT_EQ(reread.events[i].first, song.events[i].first);
  }
}

// Runs over the same rows as the test above. Should a row fail to read, std::get throws and the
// test fails.
TEST_P(ReadingAGoodFile, WrittenAgainForFluidSynthReadsTheSame) {
  expectSameSong(std::get<Song>(readMidiFile(GetParam().file)));
}

// Thousands of damaged copies of a good file: each is either a song that makes sense or a reason,
// and nothing reads past the end (the sanitizer build checks that).
TEST(ReadingDamagedFiles, GivesASongOrAReasonForEach) {
  // The original mixes tempo changes, a meta event, running status, one- and two-byte messages and
  // system exclusive over three tracks, so that damage can land in each of them.
  const Bytes original =
      midiFile(1, k480,
               {TrackText{}.tempo(0, 400'000).at(0, {0xFF, 0x03, 0x03, 'a', 'b', 'c'}).tempo(960, 700'000).end(),
                TrackText{}.at(0, {0xC0, 5}).at(0, {0x90, 60, 100}).at(240, {60, 0}).at(0, {0xB0, 7, 100})
                    .at(10, {0xE0, 0, 0x40}).at(0, {0xF0, 0x02, 0x01, 0xF7}).end(),
                TrackText{}.at(5, {0x99, 36, 120}).at(100, {0x89, 36, 0}).end()});
  // The seed is fixed and the raw numbers are used without a distribution, so each run damages the
  // same files in the same way and a failing round can be repeated.
  std::mt19937 random(20261214);
  int songs = 0;
  for (int round = 0; round < 20'000; ++round) {
    Bytes file = original;
    const int damages = 1 + int(random() % 4);
    // A cut at position 0 empties the file. The loop must stop then, because the next remainder
    // would divide by zero.
    for (int d = 0; d < damages && !file.empty(); ++d) {
      const std::size_t at = random() % file.size();
      switch (random() % 4) {
      case 0:
        file[at] = std::uint8_t(random());
        break;
      case 1:
        // Flipping one bit always changes the byte, while the random value above may happen to
        // equal the old one.
        file[at] ^= std::uint8_t(1u << (random() % 8));
        break;
      case 2:
        file.resize(at);
        break;
      case 3:
        // Everything after the new byte moves along by one, so chunk lengths written earlier no
        // longer fit what follows them.
        file.insert(file.begin() + std::ptrdiff_t(at), std::uint8_t(random()));
        break;
      }
    }
    const ReadSong read = readMidiFile(file);
    if (const auto* reason = std::get_if<std::string>(&read)) {
      ASSERT_FALSE(reason->empty());
      continue;
    }
    ++songs;
    const Song& song = std::get<Song>(read);
    std::chrono::microseconds last{};
    for (const SongEvent& event : song.events) {
      // Only channel messages may reach a song: status 0x80 to 0xEF, with data bytes below 0x80.
      ASSERT_GE(event.status, 0x80);
      ASSERT_LT(event.status, 0xF0);
      ASSERT_LT(event.first, 0x80);
      ASSERT_LT(event.second, 0x80);
      // Equal times are allowed, as in a chord. Since last starts at zero, a negative first time
      // fails as well.
      ASSERT_GE(event.time, last);
      last = event.time;
    }
    ASSERT_LE(last, song.length);
    ASSERT_LE(song.length, kLongestPlayingTime);
    // Writing and rereading is done for at most 400 of the 20,000 rounds, those of them that gave
    // a song.
    if (round % 50 == 0) {
      expectSameSong(song);
    }
  }
  // The damage is not all fatal: some copies still play, and were checked.
  EXPECT_GT(songs, 100);
}

}  // namespace
