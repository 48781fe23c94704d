#pragma once
// The note player the window plays from its first frame on, while the real one is still being made
// (a synthesiser takes longer to make than the window): it keeps what it is asked, in order, and
// hands it all to the real player the moment that arrives, then passes everything straight on. A
// click in the first moments is played late rather than lost.
#include "core/handler_guard.h"
#include "core/note_player.h"
#include "core/recording_player.h"

#include <cstddef>
#include <vector>

class LatePlayer : public NotePlayer {
public:
  // More than any hands play in the moments before the sound starts; past it, calls are let go
  // rather than kept without end.
  static constexpr std::size_t kMostKept = 4096;

  // From now on everything goes to player, first what was kept. A kept call the player fails is
  // reported as NotePlayer1_Start, and the ones after it still go. Once only; player outlives this.
  void arrive(NotePlayer& player, FailureReport& report);
  NotePlayer* arrived() const { return player_; }
  // Once arrived, everything goes to player instead, such as the sound switched on or off while
  // ZUMORI runs; nothing is kept in between. The player before it may go once this returns.
  void switchTo(NotePlayer& player);

  void setInstrument(std::int64_t program) override;
  void playNote(std::int64_t note, std::int64_t velocity) override;
  void controlChange(int controller, int value) override;
  void pitchBend(int value) override;

private:
  // To the player once it is there; kept until then.
  void pass(const PlayerCall& call);

  NotePlayer* player_ = nullptr;
  std::vector<PlayerCall> kept_;
};
