#pragma once
// Ends ZUMORI as Ctrl+Q does when the session or a terminal asks it to stop (SIGTERM at logout or
// from `kill`, SIGINT from Ctrl+C, SIGHUP when its terminal closes): the notes are silenced, the
// audio output is closed and the exit status is 0, instead of the process dying mid-write.
#include <QObject>

class QSocketNotifier;

class QuitOnSignal : public QObject {
  Q_OBJECT
public:
  // Catches the signals from now until destruction; then their default action is back. One at a
  // time: a second instance while one lives throws.
  explicit QuitOnSignal(QObject* parent = nullptr);
  ~QuitOnSignal() override;
  QuitOnSignal(const QuitOnSignal&) = delete;
  QuitOnSignal& operator=(const QuitOnSignal&) = delete;

private:
  void signalled();

  int pipe_[2] = {-1, -1};  // written by the handler, read on the user-interface thread
  QSocketNotifier* notifier_ = nullptr;
};
