#include "midi/midi_decoder.h"

namespace {

// MIDI 1.0: a byte with the top bit set is a status byte; its top four bits name a channel
// message, 0xF0 and above are system messages, 0xF8 and above real-time messages of one byte that
// may come between the bytes of any other.
constexpr std::uint8_t kStatusBit = 0x80;
constexpr std::uint8_t kFirstSystem = 0xF0;
constexpr std::uint8_t kFirstRealTime = 0xF8;
constexpr int kKindShift = 4;
constexpr int kDataBits = 7;

enum ChannelKind : std::uint8_t {
  kNoteOff = 0x8,
  kNoteOn = 0x9,
  kPolyPressure = 0xA,
  kControlChange = 0xB,
  kProgramChange = 0xC,
  kChannelPressure = 0xD,
  kPitchBend = 0xE,
};

// Controllers that are really channel mode messages. All Sound Off (120) and All Notes Off (123)
// stop what sounds; Omni Off, Omni On, Mono and Poly (124..127) do too, as MIDI asks of every
// receiver.
constexpr int kAllSoundOff = 120;
constexpr int kAllNotesOff = 123;

int dataLength(std::uint8_t status) {
  const auto kind = status >> kKindShift;
  return kind == kProgramChange || kind == kChannelPressure ? 1 : 2;
}

std::optional<MidiMessage> message(std::uint8_t status, const std::array<std::uint8_t, 2>& data) {
  switch (status >> kKindShift) {
    case kNoteOn:
      // Velocity 0 is how most keyboards say note-off, to keep running status.
      return data[1] == 0 ? MidiMessage::noteOff(data[0]) : MidiMessage::noteOn(data[0], data[1]);
    case kNoteOff:
      return MidiMessage::noteOff(data[0]);
    case kControlChange:
      if (data[0] == kAllSoundOff || data[0] >= kAllNotesOff) {
        return MidiMessage::allNotesOff();
      }
      return MidiMessage::controlChange(data[0], data[1]);
    case kProgramChange:
      return MidiMessage::programChange(data[0] + 1);
    case kPitchBend:
      return MidiMessage::pitchBend(data[0] | (data[1] << kDataBits));
    case kPolyPressure:
    case kChannelPressure:
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<MidiMessage> MidiDecoder::feed(std::uint8_t byte) {
  if (byte >= kFirstRealTime) {
    return std::nullopt;
  }
  if (byte & kStatusBit) {
    // A status byte ends whatever came before it, complete or not. System messages (system
    // exclusive among them) end running status; their data bytes are skipped.
    status_ = byte < kFirstSystem ? byte : 0;
    count_ = 0;
    return std::nullopt;
  }
  if (status_ == 0) {
    return std::nullopt;
  }
  data_[static_cast<std::size_t>(count_++)] = byte;
  if (count_ < dataLength(status_)) {
    return std::nullopt;
  }
  // Running status: the next data bytes begin another message of the same kind.
  count_ = 0;
  return message(status_, data_);
}
