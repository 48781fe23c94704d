// MIDI out: the notes ZUMORI plays, as the bytes another program receives, on channel 1.
#include "midi/midi_out.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stands in for the MIDI port, so the cases can compare what MidiOut sends byte for byte without a
// MIDI system.
class RecordingSender : public MidiSender {
public:
  // The span merely views bytes that belong to the caller, so each message is copied into a vector
  // of its own to outlive the call.
  void send(std::span<const std::uint8_t> message) override { sent.emplace_back(message.begin(), message.end()); }
  std::vector<Bytes> sent;
};

// One call on MIDI out, as the instrument makes it.
struct Call {
  enum class Kind { Instrument, Note } kind;
  std::int64_t first;   // program, or note
  std::int64_t second;  // velocity
};
// The 0 fills the unused velocity; the test reads just the first number of an Instrument call.
Call instrument(std::int64_t program) { return {Call::Kind::Instrument, program, 0}; }
Call note(std::int64_t key, std::int64_t velocity) { return {Call::Kind::Note, key, velocity}; }

struct OutCase {
  std::string name;
  std::vector<Call> calls;
  std::vector<Bytes> expected;
};

void PrintTo(const OutCase& outCase, std::ostream* out) { *out << outCase.name; }

// Programs count from 1 here and from 0 in the message, so instrument(128) gives 0xC0, 127. The
// low half of the status byte is 0, which is channel 1. A velocity of 0 or less becomes a
// note-off, 0x80, with release velocity 64.
const std::vector<OutCase> kOutCases{
    {"program_change", {instrument(1)}, {{0xC0, 0}}},
    {"last_program", {instrument(128)}, {{0xC0, 127}}},
    {"same_program_again_is_not_sent", {instrument(5), instrument(5)}, {{0xC0, 4}}},
    {"each_change_is_sent", {instrument(5), instrument(41), instrument(5)}, {{0xC0, 4}, {0xC0, 40}, {0xC0, 4}}},
    {"programs_outside_the_128_are_not_sent", {instrument(0), instrument(129), instrument(-3)}, {}},
    {"note_on", {note(60, 100)}, {{0x90, 60, 100}}},
    {"velocity_0_stops_the_note", {note(60, 0)}, {{0x80, 60, 64}}},
    {"negative_velocity_stops_the_note", {note(60, -20)}, {{0x80, 60, 64}}},
    {"loudest", {note(60, 127)}, {{0x90, 60, 127}}},
    {"past_127_plays_as_127", {note(60, 300)}, {{0x90, 60, 127}}},
    {"lowest_and_highest_note", {note(0, 1), note(127, 1)}, {{0x90, 0, 1}, {0x90, 127, 1}}},
    {"notes_outside_midi_are_not_sent", {note(-1, 100), note(128, 100), note(1'000'000, 0)}, {}},
    {"in_the_order_played",
     {instrument(5), note(60, 100), instrument(5), note(64, 90), note(60, 0), note(64, 0)},
     {{0xC0, 4}, {0x90, 60, 100}, {0x90, 64, 90}, {0x80, 60, 64}, {0x80, 64, 64}}},
};

class MidiOutSends : public ::testing::TestWithParam<OutCase> {};

// A fresh MidiOut for each case starts with no program remembered, so the first valid instrument
// call has to be sent.
TEST_P(MidiOutSends, WhatTheSynthesiserGetsOnChannel1) {
  RecordingSender sender;
  MidiOut out(sender);
  for (const auto& call : GetParam().calls) {
    call.kind == Call::Kind::Instrument ? out.setInstrument(call.first) : out.playNote(call.first, call.second);
  }
  // The whole list is compared, so an extra, missing or misplaced message fails the case.
  EXPECT_EQ(sender.sent, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Midi, MidiOutSends, ::testing::ValuesIn(kOutCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
