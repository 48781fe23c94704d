#pragma once
// The General MIDI note player every note goes through: choose a program, start and stop notes.
#include <QObject>
#include <QString>
#include <cstdint>

class NotePlayer : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  ~NotePlayer() override = default;

  // General MIDI program number, 1..128, for the notes started from now on.
  virtual void setInstrument(std::int64_t program) = 0;
  // Starts the note; velocity 0 stops it. Values are taken as given: what a player does with
  // numbers outside MIDI's range is its own business, and it must never fail on them.
  virtual void playNote(std::int64_t note, std::int64_t velocity) = 0;

signals:
  // Something went wrong that the person at the instrument should hear about, in words that say
  // what failed and what would fix it. Emitted on the user-interface thread.
  void problem(const QString& message);
};
