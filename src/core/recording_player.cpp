/*
 * Turns each player call into a PlayerCall, appends it to one list in arrival order and prints
 * such calls as short text. The four overrides all go through record, so the list and the callback
 * see the same sequence.
 */
#include "core/recording_player.h"

std::ostream& operator<<(std::ostream& out, const PlayerCall& call) {
  switch (call.kind) {
    case PlayerCall::Kind::Instrument: return out << "instrument(" << call.first << ")";
    case PlayerCall::Kind::Control: return out << "control(" << call.first << "," << call.second << ")";
    case PlayerCall::Kind::PitchBend: return out << "bend(" << call.first << ")";
    case PlayerCall::Kind::Note: break;
  }
  // Velocity 0 is a stop, so on(60,0) prints as off(60).
  if (call.second == 0) {
    return out << "off(" << call.first << ")";
  }
  return out << "on(" << call.first << "," << call.second << ")";
}

// The call is stored first, so onCall already finds it last in calls.
void RecordingPlayer::record(const PlayerCall& call) {
  calls.push_back(call);
  if (onCall) {
    onCall(call);
  }
}

void RecordingPlayer::setInstrument(std::int64_t program) { record(PlayerCall::instrument(program)); }

void RecordingPlayer::playNote(std::int64_t note, std::int64_t velocity) { record(PlayerCall::on(note, velocity)); }

void RecordingPlayer::controlChange(int controller, int value) { record(PlayerCall::control(controller, value)); }

void RecordingPlayer::pitchBend(int value) { record(PlayerCall::bend(value)); }
