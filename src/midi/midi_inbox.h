#pragma once
// The way decoded MIDI goes from a port's own thread to the user-interface thread: a queue of fixed
// size that never grows. When the reader falls behind and it fills, it holds on to what must not be
// lost (every note that has to stop, the latest value of each controller, the program, the pitch
// bend) and lets new notes go, until the reader has caught up.
#include "midi/midi_message.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

class MidiInbox {
public:
  // About a second of a busy keyboard: plenty for the reader to catch up from a stall.
  static constexpr std::size_t kCapacity = 4096;

  explicit MidiInbox(std::size_t capacity = kCapacity);

  // From any thread, and cheap there. True when the reader has to be woken: the first message
  // since it last found the inbox empty.
  bool push(const MidiMessage& message);
  // On the reader's thread: appends up to most messages, oldest first, to into. True when more are
  // waiting, so the reader must come back; false when the inbox is empty and the next push wakes it.
  bool take(std::vector<MidiMessage>& into, std::size_t most);
  // Note-ons let go because the reader was behind.
  std::uint64_t droppedNotes() const;

private:
  static constexpr std::size_t kValues = 128;  // notes and controllers each

  // What an overflowing inbox keeps, one slot for each thing: replayed once the queue is empty.
  struct Held {
    std::optional<int> program;
    std::array<std::optional<int>, kValues> controls;
    std::optional<int> pitchBend;
    std::bitset<kValues> noteOffs;
    bool allNotesOff = false;
    bool sourceGone = false;
  };
  static constexpr std::size_t kMostHeld = 1 + kValues + 1 + kValues + 1 + 1;

  void append(const MidiMessage& message);
  void hold(const MidiMessage& message);
  void replayHeld();

  mutable std::mutex mutex_;
  std::vector<MidiMessage> ring_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
  bool overflowing_ = false;
  Held held_;
  bool readerWoken_ = false;
  std::uint64_t droppedNotes_ = 0;
};
