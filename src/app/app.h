#pragma once
// The one application object: the musical state, the shared menu bar, the main window, and the
// report that every failure ends in.
#include "app/menu_bar.h"
#include "platform/handler_guard.h"
#include "platform/random_source.h"
#include "settings/musical_state.h"
#include "window/zumori_window.h"

#include <QApplication>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

struct VersionRecord {
  int MajorVersion = 3;
  int MinorVersion = 0;
  int BugVersion = 0;
  int NonReleaseVersion = 0;
  int StageCode = 3;
  QString ShortVersion = QStringLiteral("3");
  QString LongVersion = QStringLiteral("3");
  QString Notice = QStringLiteral("ZUMORI, a desktop instrument. Free to play.");
};

// How failures and problems reach the person at the instrument.
enum class Dialogs {
  Show,  // a message box that does not block playing, besides standard error
  Hide,  // standard error only (tests)
};

// The platform the instrument runs on: the note player, the dice, how reports are shown.
struct Platform {
  NotePlayerFactory makeNotePlayer;
  std::unique_ptr<RandomSource> random;
  Dialogs dialogs = Dialogs::Show;
};

class App : public QApplication, public MusicalState, public FailureReport {
  Q_OBJECT
public:
  App(int& argc, char** argv);
  ~App() override;

  VersionRecord version;
  Platform platform;

  // The implicit instances: made on first use, the same object ever after.
  MenuBar1& menuBar1();
  ZUMORI& mainWindow();

  void Event_Open();

  void reportFailure(const QString& where, const QString& what) override;
  // Tells the player about a problem they can fix, such as a missing SoundFont.
  void tell(const QString& message);

  // Everything reported or told so far, oldest first.
  const std::vector<QString>& reports() const { return reports_; }

private:
  void show(const QString& title, const QString& message, std::unique_ptr<class QMessageBox>& box);

  QPointer<MenuBar1> menuBar_;
  std::unique_ptr<ZUMORI> window_;
  std::unique_ptr<class QMessageBox> failureBox_;
  std::unique_ptr<class QMessageBox> problemBox_;
  std::vector<QString> reports_;
};

// The application object as an App. Throws Failure when there is none or it is of another class.
App& theApp();
