#pragma once
// The real instrument, started headless with scripted dice, and the actions a player takes on it:
// click a point, type a key, move a scroll bar, pick an instrument.
#include "app/startup.h"
#include "core/recording_player.h"
#include "qt_printing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QPoint>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class PreferencesDialog;

// The instrument started headless with scripted dice and the note player a test chooses, and what
// a player does to it.
class LiveInstrument : public ::testing::Test {
protected:
  // Starts the instrument as the binary starts it, with its reports kept off the screen, its MIDI
  // ports on the systems midi names and the SoundFont chosen (empty: the system's), and waits until
  // its window has the keyboard and its sound has started. keys, when given, is how the computer
  // keys play for this run, as the command line says it; soundStart, when the sound starts.
  void start(NotePlayerFactory makePlayer, MidiBackend midi = MidiBackend::None, const QString& soundFont = {},
             std::optional<KeysPlay> keys = std::nullopt, SoundStart soundStart = SoundStart::AfterFirstFrame);
  // The same, up to the event loop: the window is there but has shown no frame, and the sound,
  // which starts after the first, has not started yet (unless soundStart says at once).
  void begin(NotePlayerFactory makePlayer, MidiBackend midi = MidiBackend::None, const QString& soundFont = {},
             std::optional<KeysPlay> keys = std::nullopt, SoundStart soundStart = SoundStart::AfterFirstFrame);
  // The same, on a platform of the test's own (its dice and dialogs are the fixture's).
  void startOn(Platform platform);
  // Ends the instrument, its note player with it.
  void close() { app_.reset(); }
  void TearDown() override { close(); }

  App& app() { return *app_; }
  ZUMORI& window() { return app_->mainWindow(); }
  QWidget& content() { return window().content(); }
  ScriptedRandomSource& dice() { return *dice_; }
  const MusicalState& state() { return app_->instrument().state(); }

  // A mouse click at a point of the content area, delivered through the window, so Qt's own
  // hit-testing decides which control receives it.
  void clickAt(QPoint point);
  // A click at the centre of the named control (or at an offset from its top-left corner).
  void click(std::string_view control);
  void clickAt(std::string_view control, QPoint offset);
  // A key press and release through the window, with the given text.
  void type(Qt::Key key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // Typed characters, each as its own key.
  void typeText(const QString& text);
  // Drags a scroll bar's thumb to value and lets go, as a player does.
  void moveScrollBar(std::string_view bar, int value);
  // Opens the popup and picks the item at index.
  void chooseInstrument(int index);
  // Opens the preferences with Ctrl+, and waits until they show.
  PreferencesDialog& openPreferencesWithTheShortcut();
  // Presses Ctrl+Q and runs the event loop until it ends; its exit status, or 99 when the shortcut
  // did nothing for five seconds.
  int quitWithTheShortcut();

  QColor colourOf(std::string_view pad);
  // Pads not in their rest colour, in order of base note.
  std::vector<std::string> litPads();

private:
  // Starts the instrument on platform, with the fixture's dice and its reports kept off the screen.
  void launch(Platform platform, SoundStart soundStart);
  // Until the window has the keyboard and the sound has started.
  void waitUntilPlayable();

  std::unique_ptr<App> app_;
  ScriptedRandomSource* dice_ = nullptr;
};

// The instrument with a recording note player, the eyes of most tests.
class InstrumentTest : public LiveInstrument {
protected:
  void SetUp() override;

  RecordingPlayer& player() { return *player_; }
  // Calls the player received since the last look, which forgets them.
  std::vector<PlayerCall> takeCalls();

private:
  RecordingPlayer* player_ = nullptr;
  std::size_t seen_ = 0;
};
