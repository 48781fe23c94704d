#pragma once
// The main window, ZUMORI: builds its controls from the catalogue, wires their events to the
// handlers, and turns every key press into the window's key-down event.
#include "platform/note_player.h"
#include "platform/random_source.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QStringView>

#include <functional>
#include <memory>

using NotePlayerFactory = std::function<std::unique_ptr<NotePlayer>()>;

class ZUMORI : public QMainWindow {
  Q_OBJECT
public:
  // menuBar becomes the window's (the window owns it from then on); the player is made while the
  // controls are created, in its place in the creation order.
  ZUMORI(QMenuBar* menuBar, NotePlayerFactory makeNotePlayer, RandomSource& random);

  // The 1050 × 500 content area the controls live in; the root of every lookup by name.
  QWidget& content() { return *content_; }

  // The window's key-down event, with the key's text. Every key counts as handled.
  bool Event_KeyDown(QStringView text);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Layout(QMenuBar* menuBar);
  void CreateControls();
  void createControl(const struct ControlSpec& design);
  void wire(const struct ControlSpec& design);
  void raiseOpenEvents();

  QWidget* content_;
  NotePlayerFactory makeNotePlayer_;
  RandomSource& random_;
  std::vector<std::function<void()>> openEvents_;
};

// The text a key press stands for: the arrows as the control characters 28 to 31, which is how
// the instrument's key table names them; every other key as Qt gives its text.
QString keyText(const class QKeyEvent& event);
