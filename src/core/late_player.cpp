#include "core/late_player.h"

#include <utility>

namespace {

void playOn(NotePlayer& player, const PlayerCall& call) {
  switch (call.kind) {
    case PlayerCall::Kind::Instrument: player.setInstrument(call.first); break;
    case PlayerCall::Kind::Note: player.playNote(call.first, call.second); break;
    case PlayerCall::Kind::Control: player.controlChange(int(call.first), int(call.second)); break;
    case PlayerCall::Kind::PitchBend: player.pitchBend(int(call.first)); break;
  }
}

}  // namespace

void LatePlayer::arrive(NotePlayer& player, FailureReport& report) {
  if (player_ != nullptr) {
    return;
  }
  // Whatever a failure's report plays meanwhile is kept too, and goes in its turn.
  while (!kept_.empty()) {
    for (const PlayerCall& call : std::exchange(kept_, {})) {
      // Each call belonged to a handler long done: its failure is told, and the others still go.
      guarded(report, "NotePlayer1", "Start", [&player, &call] { playOn(player, call); });
    }
  }
  player_ = &player;
}

void LatePlayer::switchTo(NotePlayer& player) {
  if (player_ != nullptr) {
    player_ = &player;
  }
}

void LatePlayer::pass(const PlayerCall& call) {
  if (player_ != nullptr) {
    playOn(*player_, call);
  } else if (kept_.size() < kMostKept) {
    kept_.push_back(call);
  }
}

void LatePlayer::setInstrument(std::int64_t program) { pass(PlayerCall::instrument(program)); }

void LatePlayer::playNote(std::int64_t note, std::int64_t velocity) { pass({PlayerCall::Kind::Note, note, velocity}); }

void LatePlayer::controlChange(int controller, int value) { pass(PlayerCall::control(controller, value)); }

void LatePlayer::pitchBend(int value) { pass(PlayerCall::bend(value)); }
