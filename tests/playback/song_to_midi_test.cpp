// MIDI out's ear for a file played back: each message goes out whole, on the file's own channel.
#include "app/song_to_midi.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Each span is copied into a vector of its own, so the record doesn't depend on the sender's
// buffer once send has returned.
class SentBytes : public MidiSender {
public:
  void send(std::span<const std::uint8_t> message) override { sent.emplace_back(message.begin(), message.end()); }
  std::vector<std::vector<std::uint8_t>> sent;
};

struct MessageCase {
  const char* name;
  HeardMessage heard;
  std::vector<std::uint8_t> bytes;
};
void PrintTo(const MessageCase& row, std::ostream* out) { *out << row.name; }

class SendingAFileToMidiOut : public ::testing::TestWithParam<MessageCase> {};

// ElementsAre with one entry also demands exactly one call to send: a message split over two calls
// fails even if its bytes are right.
TEST_P(SendingAFileToMidiOut, SendsTheMessageWholeOnItsChannel) {
  SentBytes sender;
  SongToMidi out(sender);
  out.heard(GetParam().heard);
  EXPECT_THAT(sender.sent, ::testing::ElementsAre(GetParam().bytes));
}

// The low four bits of a status byte are the channel counted from zero, so 0x92 is channel 3.
// Program change and channel pressure have one data byte: 0xC5, 40, 0 must go out as two bytes,
// while a note-off keeps its zero velocity.
INSTANTIATE_TEST_SUITE_P(
    Messages, SendingAFileToMidiOut,
    ::testing::Values(MessageCase{"NoteOnChannel3", {{}, 0x92, 60, 100}, {0x92, 60, 100}},
                      MessageCase{"NoteOffDrums", {{}, 0x89, 36, 0}, {0x89, 36, 0}},
                      MessageCase{"ProgramChange", {{}, 0xC5, 40, 0}, {0xC5, 40}},
                      MessageCase{"ChannelPressure", {{}, 0xDF, 90, 0}, {0xDF, 90}},
                      MessageCase{"Controller", {{}, 0xB0, 7, 100}, {0xB0, 7, 100}},
                      MessageCase{"PitchBend", {{}, 0xE1, 0x00, 0x40}, {0xE1, 0x00, 0x40}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
