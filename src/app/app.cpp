#include "app/app.h"

#include "app/placement.h"
#include "platform/controls.h"
#include "settings/instruments.h"

#include <QComboBox>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>

App::App(int& argc, char** argv) : QApplication(argc, argv) {}

// The window goes first: it owns the note player, which silences its notes and closes the audio
// output as it goes, while the application object still exists.
App::~App() {
  window_.reset();
  failureBox_.reset();
  problemBox_.reset();
}

MenuBar1& App::menuBar1() {
  if (menuBar_.isNull()) {
    menuBar_ = new MenuBar1();
  }
  return *menuBar_;
}

ZUMORI& App::mainWindow() {
  if (!window_) {
    if (!platform.random) {
      platform.random = std::make_unique<StdRandomSource>();
    }
    window_ = std::make_unique<ZUMORI>(&menuBar1(), platform.makeNotePlayer, *platform.random);
  }
  return *window_;
}

void App::Event_Open() {
  QWidget& window = mainWindow().content();
  control<NotePlayer>(window, "NotePlayer1").playNote(LastPitch, 0);
  MyInstrument = instrumentFor(control<QComboBox>(window, "MusicPopupMenu").currentIndex());
}

void App::reportFailure(const QString& where, const QString& what) {
  const QString message = tr("%1 failed: %2\nZUMORI plays on.").arg(where, what);
  std::fprintf(stderr, "zumori: %s\n", qPrintable(message));
  reports_.push_back(message);
  show(tr("ZUMORI: something went wrong"), message, failureBox_);
}

void App::tell(const QString& message) {
  std::fprintf(stderr, "zumori: %s\n", qPrintable(message));
  reports_.push_back(message);
  show(tr("ZUMORI"), message, problemBox_);
}

void App::show(const QString& title, const QString& message, std::unique_ptr<QMessageBox>& box) {
  if (platform.dialogs == Dialogs::Hide) {
    return;
  }
  // One box that never takes the keyboard from the window, so playing goes on while it shows.
  if (!box) {
    box = std::make_unique<QMessageBox>(QMessageBox::Warning, title, QString(), QMessageBox::Ok);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_ShowWithoutActivating);
  }
  box->setText(message);
  if (!box->isVisible() && window_ && window_->isVisible()) {
    // Beside the window rather than over the pads, where the desktop lets us choose.
    box->adjustSize();
    const auto corner = placeClearOf(window_->frameGeometry(), box->frameGeometry().size(),
                                     window_->screen()->availableGeometry());
    if (corner) {
      box->move(*corner);
    }
  }
  box->show();
}

App& theApp() {
  auto* app = dynamic_cast<App*>(QCoreApplication::instance());
  if (app == nullptr) {
    throw Failure("no ZUMORI application object is registered");
  }
  return *app;
}
