#pragma once
// The trigger sequence: the one series of steps that starts every note.
#include <QWidget>

#include <cstdint>

struct Pad;

enum class Restore { CentreGroup, None };
enum class NoteOff { Send, Skip };

struct Trigger {
  std::int64_t baseNote;
  Restore restore = Restore::None;
  const Pad* highlight = nullptr;  // lit at the end and left lit
  NoteOff noteOff = NoteOff::Send;  // keyboard notes mostly skip it, so they overlap
  const Pad* flash = nullptr;       // lit just before the note-on and put back just after it
};

// Puts the thirteen pads of the middle octave back to their rest colours, in their fixed order.
void restoreCentreGroup(QWidget& window);

// Instrument, restore, note-off, note-on, record, highlight: in that order, each value read from
// the state in the step that uses it. A failing step abandons the rest; earlier steps stay done.
void trigger(QWidget& window, const Trigger& how);
