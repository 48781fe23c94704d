#include "midi/midi_inbox.h"

#include <algorithm>
#include <stdexcept>

MidiInbox::MidiInbox(std::size_t capacity) : ring_(capacity) {
  // The held messages are replayed into an empty queue, all at once.
  if (capacity < kMostHeld) {
    throw std::invalid_argument("a MIDI inbox needs room for everything it holds when it overflows");
  }
}

bool MidiInbox::push(const MidiMessage& message) {
  const std::lock_guard lock(mutex_);
  // Once full, everything goes through the held slots until the queue has drained, so that nothing
  // overtakes what came before it.
  if (overflowing_ || size_ == ring_.size()) {
    overflowing_ = true;
    hold(message);
  } else {
    append(message);
  }
  if (readerWoken_) {
    return false;
  }
  readerWoken_ = true;
  return true;
}

bool MidiInbox::take(std::vector<MidiMessage>& into, std::size_t most) {
  const std::lock_guard lock(mutex_);
  if (size_ == 0 && overflowing_) {
    replayHeld();
  }
  const auto count = std::min(most, size_);
  for (std::size_t i = 0; i < count; ++i) {
    into.push_back(ring_[head_]);
    head_ = (head_ + 1) % ring_.size();
  }
  size_ -= count;
  const bool more = size_ > 0 || overflowing_;
  readerWoken_ = more;
  return more;
}

std::uint64_t MidiInbox::droppedNotes() const {
  const std::lock_guard lock(mutex_);
  return droppedNotes_;
}

void MidiInbox::append(const MidiMessage& message) {
  ring_[(head_ + size_) % ring_.size()] = message;
  ++size_;
}

void MidiInbox::hold(const MidiMessage& message) {
  // Values out of range never come from the decoder; they are dropped rather than trusted as indexes.
  const auto inRange = [](int value) { return value >= 0 && static_cast<std::size_t>(value) < kValues; };
  switch (message.kind) {
    case MidiMessage::Kind::NoteOn:
      ++droppedNotes_;
      break;
    case MidiMessage::Kind::NoteOff:
      if (inRange(message.first)) {
        held_.noteOffs.set(static_cast<std::size_t>(message.first));
      }
      break;
    case MidiMessage::Kind::ProgramChange:
      held_.program = message.first;
      break;
    case MidiMessage::Kind::ControlChange:
      if (inRange(message.first)) {
        held_.controls[static_cast<std::size_t>(message.first)] = message.second;
      }
      break;
    case MidiMessage::Kind::PitchBend:
      held_.pitchBend = message.first;
      break;
    case MidiMessage::Kind::AllNotesOff:
      held_.allNotesOff = true;
      break;
    case MidiMessage::Kind::SourceGone:
      held_.sourceGone = true;
      break;
  }
}

void MidiInbox::replayHeld() {
  // No note started while the inbox overflowed, so stopping notes last leaves nothing sounding
  // that the source had stopped, whatever order the rest came in.
  if (held_.program) {
    append(MidiMessage::programChange(*held_.program));
  }
  for (std::size_t controller = 0; controller < kValues; ++controller) {
    if (const auto value = held_.controls[controller]) {
      append(MidiMessage::controlChange(static_cast<int>(controller), *value));
    }
  }
  if (held_.pitchBend) {
    append(MidiMessage::pitchBend(*held_.pitchBend));
  }
  for (std::size_t note = 0; note < kValues; ++note) {
    if (held_.noteOffs.test(note)) {
      append(MidiMessage::noteOff(static_cast<int>(note)));
    }
  }
  if (held_.allNotesOff) {
    append(MidiMessage::allNotesOff());
  }
  if (held_.sourceGone) {
    append(MidiMessage::sourceGone());
  }
  held_ = Held{};
  overflowing_ = false;
}
