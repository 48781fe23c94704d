#include "core/late_player.h"

#include <utility>

void LatePlayer::arrive(NotePlayer& player, FailureReport& report) {
  if (player_ != nullptr) {
    return;
  }
  // Whatever a failure's report plays meanwhile is kept too, and goes in its turn.
  while (!kept_.empty()) {
    for (const PlayerCall& call : std::exchange(kept_, {})) {
      // Each call belonged to a handler long done: its failure is told, and the others still go.
      guarded(report, "NotePlayer1", "Start", [&player, &call] {
        switch (call.kind) {
          case PlayerCall::Kind::Instrument: player.setInstrument(call.first); break;
          case PlayerCall::Kind::Note: player.playNote(call.first, call.second); break;
          case PlayerCall::Kind::Control: player.controlChange(int(call.first), int(call.second)); break;
          case PlayerCall::Kind::PitchBend: player.pitchBend(int(call.first)); break;
        }
      });
    }
  }
  player_ = &player;
}

void LatePlayer::keep(const PlayerCall& call) {
  if (kept_.size() < kMostKept) {
    kept_.push_back(call);
  }
}

void LatePlayer::setInstrument(std::int64_t program) {
  if (player_ != nullptr) {
    player_->setInstrument(program);
  } else {
    keep(PlayerCall::instrument(program));
  }
}

void LatePlayer::playNote(std::int64_t note, std::int64_t velocity) {
  if (player_ != nullptr) {
    player_->playNote(note, velocity);
  } else {
    keep({PlayerCall::Kind::Note, note, velocity});
  }
}

void LatePlayer::controlChange(int controller, int value) {
  if (player_ != nullptr) {
    player_->controlChange(controller, value);
  } else {
    keep(PlayerCall::control(controller, value));
  }
}

void LatePlayer::pitchBend(int value) {
  if (player_ != nullptr) {
    player_->pitchBend(value);
  } else {
    keep(PlayerCall::bend(value));
  }
}
