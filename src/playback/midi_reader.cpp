/*
 * Turns the bytes of a MIDI file into a Song whose events carry times in microseconds, or into a
 * one-line reason for refusing it. readMidiFile checks the header, then hands each track chunk to
 * readTrack, which appends messages at absolute ticks to one list shared by the tracks. That list
 * is sorted by tick and walked once, with Division and the current tempo turning tick differences
 * into time. Sorting has to come first, because a tempo change in one track alters the timing of
 * the others.
 */
#include "playback/midi_reader.h"

#include "take/midi_bytes.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace {

using namespace std::string_literals;

constexpr std::size_t kChunkHeader = 8;  // four letters and a 32-bit length
constexpr std::uint8_t kFormatSequences = 2;
constexpr std::uint16_t kSmpteDivision = 0x8000;
constexpr std::uint32_t kDefaultTempo = 500'000;  // microseconds per quarter: 120 beats per minute
constexpr int kLongestVariable = 4;               // bytes of a variable-length number
constexpr std::uint8_t kSysEx = 0xF0;
constexpr std::uint8_t kSysExContinued = 0xF7;
constexpr std::uint8_t kStatusBit = 0x80;
constexpr std::uint8_t kFirstSystem = 0xF0;
constexpr std::uint8_t kChannelPressure = 0xD0;

// A message in ticks, before the tempo map turns ticks into time. A tempo change or a track's end
// takes part in the ordering too.
struct Timed {
  // Counted from the start of the track, not from the event before, so that tracks can be merged
  // by sorting.
  std::uint64_t tick;
  enum class Kind : std::uint8_t { Channel, Tempo, End } kind;
  std::uint32_t value;  // the tempo, for a tempo change
  SongEvent event;
};

// A cursor over bytes it does not own. Apart from variable(), the reading methods check nothing:
// callers must ask has() first, or they would run past the end.
class Reader {
public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t left() const { return bytes_.size() - at_; }
  std::size_t at() const { return at_; }
  bool has(std::size_t count) const { return left() >= count; }
  std::uint8_t byte() { return bytes_[at_++]; }
  std::uint8_t peek() const { return bytes_[at_]; }
  void skip(std::size_t count) { at_ += count; }
  // Most significant byte first, as MIDI files store numbers; a count above 4 would push the first
  // bytes out of the result.
  std::uint32_t big(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      value = (value << 8) | byte();
    }
    return value;
  }
  std::string_view letters() {
    const auto* start = reinterpret_cast<const char*>(bytes_.data() + at_);
    at_ += 4;
    return {start, 4};
  }
  // Nothing when it runs past the end or past four bytes.
  std::optional<std::uint32_t> variable() {
    // Seven bits come from each byte, and a set high bit says another follows: 0x81 0x48 gives 1 *
    // 128 + 72 = 200. Four bytes make 28 bits at most, so the value cannot overflow.
    std::uint32_t value = 0;
    for (int i = 0; i < kLongestVariable; ++i) {
      if (!has(1)) {
        return std::nullopt;
      }
      const std::uint8_t next = byte();
      value = (value << 7) | (next & 0x7F);
      if ((next & kStatusBit) == 0) {
        return value;
      }
    }
    return std::nullopt;
  }
  std::span<const std::uint8_t> take(std::size_t count) {
    const auto part = bytes_.subspan(at_, count);
    at_ += count;
    return part;
  }

private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Tracks are counted from 0 in the code and from 1 in the message.
std::string trackSays(std::size_t track, const std::string& what) {
  return "track " + std::to_string(track + 1) + " " + what;
}

// One track's messages, appended to out; a reason when the track is damaged.
std::optional<std::string> readTrack(std::span<const std::uint8_t> bytes, std::size_t track, std::vector<Timed>& out) {
  Reader in(bytes);
  std::uint64_t tick = 0;
  std::uint8_t running = 0;  // running status starts afresh in every track
  while (in.left() > 0) {
    const auto delta = in.variable();
    if (!delta) {
      return trackSays(track, "has an event time cut short or longer than MIDI allows");
    }
    tick += *delta;
    if (!in.has(1)) {
      return trackSays(track, "ends after an event's time, without the event");
    }
    // Only peeked at: without a status bit this is already the first data byte of a message under
    // running status, and must stay unread for the code below.
    std::uint8_t status = in.peek();
    if ((status & kStatusBit) != 0) {
      in.skip(1);
    } else if (running == 0) {
      return trackSays(track, "has data without a status byte before it");
    } else {
      status = running;
    }
    // Tested before the system range below, which would otherwise refuse it. Meta events leave the
    // running status as it was.
    if (status == kMidiMeta) {
      if (!in.has(1)) {
        return trackSays(track, "ends inside a meta event");
      }
      const std::uint8_t type = in.byte();
      const auto length = in.variable();
      if (!length || !in.has(*length)) {
        return trackSays(track, "has a meta event longer than the track");
      }
      // Taken before the type is looked at, so that types not handled here are passed over whole.
      const auto data = in.take(*length);
      if (type == kMidiEndOfTrack) {
        // Anything after the end-of-track event in this chunk is ignored.
        break;
      }
      if (type == kMidiTempo) {
        if (data.size() != kMidiTempoLength) {
          return trackSays(track, "has a tempo change of the wrong length");
        }
        const std::uint32_t tempo = (std::uint32_t(data[0]) << 16) | (std::uint32_t(data[1]) << 8) | data[2];
        // A tempo of zero would make all the ticks after it take no time.
        if (tempo == 0) {
          return trackSays(track, "has a tempo of zero");
        }
        out.push_back({tick, Timed::Kind::Tempo, tempo, {}});
      }
      continue;
    }
    if (status == kSysEx || status == kSysExContinued) {
      // Left out: a system-exclusive reset would reach the channel the player plays on.
      running = 0;
      const auto length = in.variable();
      if (!length || !in.has(*length)) {
        return trackSays(track, "has a system-exclusive message longer than the track");
      }
      in.skip(*length);
      continue;
    }
    if (status >= kFirstSystem) {
      return trackSays(track, "has a message no MIDI file holds");
    }
    running = status;
    // Program change and channel pressure carry one data byte, the other channel messages two.
    const std::size_t count = (kindOf(status) == kStatusProgram || kindOf(status) == kChannelPressure) ? 1 : 2;
    if (!in.has(count)) {
      return trackSays(track, "ends in the middle of a message");
    }
    const std::uint8_t first = in.byte();
    const std::uint8_t second = count == 2 ? in.byte() : 0;
    // A data byte never has its high bit set; one that does is the status of another message, so
    // this one lacks data.
    if (((first | second) & kStatusBit) != 0) {
      return trackSays(track, "has a message cut short");
    }
    // out already holds the earlier tracks' messages, so the limit applies to the file as a whole
    // and not to each track.
    if (out.size() >= kLongestSong) {
      return "it holds more than "s + std::to_string(kLongestSong) + " events";
    }
    out.push_back({tick, Timed::Kind::Channel, 0, {{}, status, first, second}});
  }
  // Pushed whether the track closed with an end-of-track event or simply ran out of bytes. Its
  // tick lets silence after the last note count towards the song's length.
  out.push_back({tick, Timed::Kind::End, 0, {}});
  return std::nullopt;
}

// How ticks become time: a quarter note's ticks with the tempo, or SMPTE frames a second.
struct Division {
  bool smpte = false;
  double ticksPerSecond = 0;   // SMPTE
  std::uint32_t perQuarter = 0;  // ticks per quarter

  std::optional<std::string> read(std::uint16_t word) {
    if ((word & kSmpteDivision) == 0) {
      perQuarter = word;
      // Refused because the tempo arithmetic divides by it.
      return perQuarter == 0 ? std::optional("its division is zero ticks a quarter note"s) : std::nullopt;
    }
    smpte = true;
    // The high byte is the frame rate as a negative number: 0xE728 has 0xE7 = -25, so 25 frames of
    // 0x28 = 40 ticks, or 1000 ticks a second.
    const int frames = -static_cast<std::int8_t>(word >> 8);
    const int ticksPerFrame = word & 0xFF;
    // 29 stands for NTSC's drop-frame timecode, 29.97 frames a second on average.
    constexpr double kDropFrame = 29.97;
    const double framesPerSecond = frames == 29 ? kDropFrame : frames;
    if ((frames != 24 && frames != 25 && frames != 29 && frames != 30) || ticksPerFrame == 0) {
      return "its SMPTE division is not one the format allows"s;
    }
    ticksPerSecond = framesPerSecond * ticksPerFrame;
    return std::nullopt;
  }
};

}  // namespace

ReadSong readMidiFile(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) {
    return "the file is empty"s;
  }
  Reader in(bytes);
  if (!in.has(kChunkHeader) || in.letters() != "MThd") {
    return "it is not a MIDI file"s;
  }
  const std::uint32_t headerLength = in.big(4);
  // A longer header is accepted: the three fields are read and the surplus skipped below, so that
  // the first chunk is found where it starts.
  if (headerLength < kMidiHeaderLength || !in.has(headerLength)) {
    return "its header is cut short"s;
  }
  const std::uint16_t format = std::uint16_t(in.big(2));
  const std::uint16_t declared = std::uint16_t(in.big(2));
  Division division;
  if (auto wrong = division.read(std::uint16_t(in.big(2)))) {
    return *wrong;
  }
  in.skip(headerLength - kMidiHeaderLength);
  if (format > kFormatSequences) {
    return "it is of a MIDI file format that does not exist ("s + std::to_string(format) + ")";
  }
  if (declared == 0) {
    return "it has no tracks"s;
  }

  Song song;
  std::vector<Timed> timed;
  std::size_t tracks = 0;
  // The tracks of format 2 are separate pieces, not parts of one, so merging them would play them
  // over each other.
  const std::size_t wanted = format == kFormatSequences ? 1 : declared;
  if (format == kFormatSequences && declared > 1) {
    song.played = Sequences::FirstOnly;
  }
  while (tracks < wanted && in.has(kChunkHeader)) {
    const std::string_view id = in.letters();
    const std::uint32_t length = in.big(4);
    if (!in.has(length)) {
      return "a track runs past the end of the file"s;
    }
    // Moves past the chunk whatever its kind, and confines readTrack to it, so a damaged track
    // cannot read into the next.
    const auto chunk = in.take(length);
    // Chunks of other kinds are allowed, and skipped.
    if (id != "MTrk") {
      continue;
    }
    if (auto damaged = readTrack(chunk, tracks, timed)) {
      return *damaged;
    }
    ++tracks;
  }
  if (tracks < wanted) {
    return tracks == 0 ? "it has no tracks"s
                       : "it is cut short: it holds " + std::to_string(tracks) + " of its " +
                             std::to_string(declared) + " tracks";
  }

  // Tracks play together; at one tick, the earlier track's messages first, each track in its order.
  std::ranges::stable_sort(timed, {}, &Timed::tick);
  // The running total stays fractional and only each event's own time is rounded, so rounding
  // errors do not add up over a long piece.
  double microseconds = 0;
  std::uint64_t lastTick = 0;
  std::uint32_t tempo = kDefaultTempo;
  const double longest = double(std::chrono::microseconds(kLongestPlayingTime).count());
  song.events.reserve(timed.size());
  for (const Timed& item : timed) {
    // Never wraps below zero, because the list is sorted by tick.
    const double ticks = double(item.tick - lastTick);
    // Uses the tempo in force before this item; a tempo change counts only for the ticks after it.
    // At 480 ticks a quarter and 500000 microseconds, 240 ticks last 250000 microseconds.
    microseconds += division.smpte ? ticks * 1e6 / division.ticksPerSecond : ticks * tempo / division.perQuarter;
    lastTick = item.tick;
    // Checked before the conversion to an integer, which therefore only sees values within the
    // limit.
    if (microseconds > longest) {
      return "it would play for more than "s + std::to_string(kLongestPlayingTime.count()) + " hours";
    }
    const std::chrono::microseconds time(std::int64_t(microseconds + 0.5));
    switch (item.kind) {
    case Timed::Kind::Tempo:
      // SMPTE time is absolute: tempo changes say nothing to it.
      tempo = item.value;
      break;
    case Timed::Kind::Channel:
      song.events.push_back(item.event);
      // readTrack left the time empty, since it is known only once all the tracks' tempo changes
      // are merged.
      song.events.back().time = time;
      break;
    case Timed::Kind::End:
      break;
    }
    // Outside the switch on purpose: tempo changes and track ends lengthen the song as notes do.
    song.length = std::max(song.length, time);
  }
  return song;
}
