/*
 * Appends each request to calls as a PlayerCall and prints such calls in short form, with velocity
 * 0 as a note-off.
 */
#include "platform/recording_player.h"

std::ostream& operator<<(std::ostream& out, const PlayerCall& call) {
  if (call.kind == PlayerCall::Kind::Instrument) {
    return out << "instrument(" << call.first << ")";
  }
  // Instrument calls also hold 0 here, so they must be handled first.
  if (call.second == 0) {
    return out << "off(" << call.first << ")";
  }
  return out << "on(" << call.first << "," << call.second << ")";
}

void RecordingPlayer::record(const PlayerCall& call) {
  calls.push_back(call);
  if (onCall) {
    onCall(call);
  }
}

void RecordingPlayer::setInstrument(std::int64_t program) { record(PlayerCall::instrument(program)); }

void RecordingPlayer::playNote(std::int64_t note, std::int64_t velocity) {
  record({PlayerCall::Kind::Note, note, velocity});
}
