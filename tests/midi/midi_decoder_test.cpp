// MIDI input as bytes arrive from a port: what the instrument is asked to do, whatever the bytes.
#include "midi/midi_decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using M = MidiMessage;

// Feeds all packets to one decoder, so a half-finished message or a running status carries over
// from one packet to the next, while each call starts with a fresh decoder and no case affects
// another.
std::vector<MidiMessage> decode(const std::vector<Bytes>& packets) {
  MidiDecoder decoder;
  std::vector<MidiMessage> messages;
  for (const auto& packet : packets) {
    for (const auto byte : packet) {
      // A byte completes at most one message; the condition asks whether there is one, not what it
      // holds.
      if (const auto message = decoder.feed(byte)) {
        messages.push_back(*message);
      }
    }
  }
  return messages;
}

struct DecodeCase {
  std::string name;
  std::vector<Bytes> packets;  // as a port delivers them, one after another
  std::vector<MidiMessage> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DecodeCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const DecodeCase& decodeCase, std::ostream* out) { *out << decodeCase.name; }

Bytes longSysex() {
  Bytes bytes{0xF0};
  // 0x55 has its top bit clear, so each of these is a data byte and none can end the exclusive
  // early.
  bytes.insert(bytes.end(), 100'000, 0x55);
  bytes.push_back(0xF7);
  return bytes;
}

// The channel is dropped: 0x91 and 0x9F give the same kind of message as 0x90. Programs count from
// 0 on the wire and from 1 in the message, so 127 becomes 128. A bend is its first data byte plus
// 128 times its second: 0x00, 0x40 gives 64 * 128 = 8192, and 127, 127 gives 16383. Real-time
// bytes leave a running status alone, but system exclusive and system common bytes end it, so data
// after them gives nothing until a new status. Ignored pressure messages still use up their data,
// running status included.
const std::vector<DecodeCase> kDecodeCases{
    {"note_on", {{0x90, 60, 100}}, {M::noteOn(60, 100)}},
    {"note_on_velocity_0_is_note_off", {{0x90, 60, 0}}, {M::noteOff(60)}},
    {"note_off", {{0x80, 60, 64}}, {M::noteOff(60)}},
    {"lowest_and_highest_note", {{0x90, 0, 1, 0x90, 127, 127}}, {M::noteOn(0, 1), M::noteOn(127, 127)}},
    {"channel_2_plays", {{0x91, 60, 100, 0x81, 60, 0}}, {M::noteOn(60, 100), M::noteOff(60)}},
    {"channel_16_plays", {{0x9F, 64, 90}}, {M::noteOn(64, 90)}},
    {"program_change_counts_from_1", {{0xC0, 0, 0xC5, 127}}, {M::programChange(1), M::programChange(128)}},
    {"sustain_pedal", {{0xB0, 64, 127, 0xB0, 64, 0}}, {M::controlChange(64, 127), M::controlChange(64, 0)}},
    {"modulation", {{0xB0, 1, 64}}, {M::controlChange(1, 64)}},
    {"reset_all_controllers_goes_to_the_synthesiser", {{0xB0, 121, 0}}, {M::controlChange(121, 0)}},
    {"all_sound_off", {{0xB0, 120, 0}}, {M::allNotesOff()}},
    {"all_notes_off", {{0xB3, 123, 0}}, {M::allNotesOff()}},
    {"omni_mono_poly_stop_notes_too",
     {{0xB0, 124, 0, 0xB0, 125, 0, 0xB0, 126, 1, 0xB0, 127, 0}},
     {M::allNotesOff(), M::allNotesOff(), M::allNotesOff(), M::allNotesOff()}},
    {"pitch_bend_centre", {{0xE0, 0x00, 0x40}}, {M::pitchBend(8192)}},
    {"pitch_bend_extremes", {{0xE0, 0, 0, 0xE0, 127, 127}}, {M::pitchBend(0), M::pitchBend(16383)}},
    {"pitch_bend_least_significant_byte_first", {{0xE0, 1, 0, 0xE0, 0, 1}}, {M::pitchBend(1), M::pitchBend(128)}},
    {"running_status",
     {{0x90, 60, 100, 62, 80, 60, 0}},
     {M::noteOn(60, 100), M::noteOn(62, 80), M::noteOff(60)}},
    {"running_status_of_program_changes", {{0xC0, 5, 6}}, {M::programChange(6), M::programChange(7)}},
    {"running_status_over_packets", {{0x90, 60, 100}, {62, 80}}, {M::noteOn(60, 100), M::noteOn(62, 80)}},
    {"message_over_packets", {{0x90}, {60}, {100}}, {M::noteOn(60, 100)}},
    {"empty_packets", {{}, {0x90, 60}, {}, {100}}, {M::noteOn(60, 100)}},
    {"stray_data_before_any_status", {{60, 100, 0x90, 60, 100}}, {M::noteOn(60, 100)}},
    {"real_time_inside_a_message", {{0x90, 0xF8, 60, 0xFE, 100}}, {M::noteOn(60, 100)}},
    {"real_time_keeps_running_status", {{0x90, 60, 100, 0xF8, 0xFA, 0xFC, 62, 80}},
     {M::noteOn(60, 100), M::noteOn(62, 80)}},
    {"system_reset_byte_changes_nothing", {{0x90, 60, 0xFF, 100}}, {M::noteOn(60, 100)}},
    {"undefined_real_time_bytes", {{0xF9, 0xFD, 0x90, 60, 100}}, {M::noteOn(60, 100)}},
    {"system_exclusive_then_a_note", {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x90, 60, 100}}, {M::noteOn(60, 100)}},
    {"system_exclusive_over_packets", {{0xF0, 1, 2}, {3, 4}, {5, 0xF7}, {0x90, 60, 100}}, {M::noteOn(60, 100)}},
    {"system_exclusive_ended_by_a_status", {{0xF0, 1, 2, 0x90, 60, 100}}, {M::noteOn(60, 100)}},
    {"system_exclusive_with_real_time_inside", {{0xF0, 1, 0xF8, 2, 0xF7, 0x80, 60, 0}}, {M::noteOff(60)}},
    {"long_system_exclusive", {longSysex(), {0x90, 60, 100}}, {M::noteOn(60, 100)}},
    {"system_exclusive_ends_running_status", {{0x90, 60, 100, 0xF0, 62, 80, 0xF7, 62, 80}}, {M::noteOn(60, 100)}},
    {"end_of_exclusive_alone", {{0xF7, 60, 100}}, {}},
    {"system_common_data_is_skipped", {{0xF2, 0x10, 0x20, 0xF1, 0x05, 0xF3, 0x01, 0xF6, 60, 100}}, {}},
    {"undefined_system_common", {{0xF4, 60, 100, 0xF5, 62, 0x90, 60, 100}}, {M::noteOn(60, 100)}},
    {"incomplete_message_cut_by_another", {{0x90, 60, 0xB0, 64, 127}}, {M::controlChange(64, 127)}},
    {"pressure_is_ignored", {{0xA0, 60, 40, 0xD0, 40, 41, 42, 0x90, 60, 100}}, {M::noteOn(60, 100)}},
    {"status_bytes_only", {{0x90, 0x80, 0xB0, 0xC0, 0xE0}}, {}},
};

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

// Comparing whole lists checks number and order too: one message too many fails as surely as a
// missing one, and an empty list means the bytes must give nothing.
TEST_P(Decoding, TurnsTheBytesIntoTheMessagesTheInstrumentActsOn) {
  EXPECT_EQ(decode(GetParam().packets), GetParam().expected);
}

// The case name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Midi, Decoding, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return info.param.name; });

// A keyboard's flood, with clock bytes between the messages and running status, as a busy source
// sends it: every note comes through, each stopped after it started.
TEST(DecodingAFlood, TenThousandEventsAllComeThroughInOrder) {
  // Counts starts and stops together, so the loop makes 5,000 rounds of two messages each.
  constexpr int kEvents = 10'000;
  constexpr int kLowest = 36;
  constexpr int kNotes = 60;
  // The only note status in the stream: all 10,000 messages rest on it as running status, so
  // losing it once would lose everything after.
  Bytes bytes{0x90};
  std::vector<MidiMessage> expected;
  for (int i = 0; i < kEvents / 2; ++i) {
    const auto note = static_cast<std::uint8_t>(kLowest + i % kNotes);
    // One round is a start, a clock byte, then a stop written as velocity 0. The first is 36, 100,
    // 0xF8, 36, 0 and must give noteOn(36, 100) and noteOff(36).
    bytes.insert(bytes.end(), {note, 100, 0xF8, note, 0});
    expected.push_back(M::noteOn(note, 100));
    expected.push_back(M::noteOff(note));
  }
  EXPECT_EQ(decode({bytes}), expected);
}

// Whatever bytes come, the instrument is only ever asked for values MIDI allows.
TEST(DecodingNoise, AMillionRandomBytesOnlyGiveValuesInRange) {
  // A fixed seed makes a failure repeat from run to run. The distribution's method is left to the
  // standard library, so another library may draw other bytes.
  std::mt19937 engine(20240611);
  // Draws int and is cast when fed, as the standard does not allow the distribution an 8-bit type.
  std::uniform_int_distribution<int> byte(0, 255);
  // One decoder takes all the noise, so each byte meets whatever state the earlier ones left, such
  // as a message cut short or an open exclusive.
  MidiDecoder decoder;
  std::set<MidiMessage::Kind> kinds;
  for (int i = 0; i < 1'000'000; ++i) {
    const auto message = decoder.feed(static_cast<std::uint8_t>(byte(engine)));
    if (!message) {
      continue;
    }
    kinds.insert(message->kind);
    switch (message->kind) {
      case MidiMessage::Kind::NoteOn:
        // ASSERT rather than EXPECT, here and below: the first bad value ends the test instead of
        // being reported again and again.
        ASSERT_THAT(message->first, ::testing::AllOf(::testing::Ge(0), ::testing::Le(127)));
        // Starts at 1, as a note-on with velocity 0 has to come out as a NoteOff.
        ASSERT_THAT(message->second, ::testing::AllOf(::testing::Ge(1), ::testing::Le(127)));
        break;
      case MidiMessage::Kind::NoteOff:
        ASSERT_THAT(message->first, ::testing::AllOf(::testing::Ge(0), ::testing::Le(127)));
        break;
      case MidiMessage::Kind::ProgramChange:
        // Program numbers count from 1 here, so 0 would be as wrong as 129.
        ASSERT_THAT(message->first, ::testing::AllOf(::testing::Ge(1), ::testing::Le(128)));
        break;
      case MidiMessage::Kind::ControlChange:
        // 120 and 123..127 stop notes instead.
        ASSERT_THAT(message->first, ::testing::AllOf(::testing::Ge(0), ::testing::Le(122), ::testing::Ne(120)));
        ASSERT_THAT(message->second, ::testing::AllOf(::testing::Ge(0), ::testing::Le(127)));
        break;
      case MidiMessage::Kind::PitchBend:
        // Two data bytes of 7 bits make 14: the most is 127 + 127 * 128 = 16383.
        ASSERT_THAT(message->first, ::testing::AllOf(::testing::Ge(0), ::testing::Le(16383)));
        break;
      case MidiMessage::Kind::AllNotesOff:
      // Let through here, but not at the end: beside the six other kinds it would make the count
      // seven and fail the test.
      case MidiMessage::Kind::SourceGone:
        break;
    }
  }
  // The noise was rich enough to reach every kind a source can send.
  EXPECT_EQ(kinds.size(), 6u);
}

}  // namespace
