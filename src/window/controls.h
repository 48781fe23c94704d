#pragma once
// The control kinds of our own (a round pad, a piano-key rectangle, the note player's place) and the
// one checked way to find any control by name.
#include "core/handler_guard.h"
#include "core/note_player.h"

#include <QColor>
#include <QFrame>
#include <QObject>
#include <QWidget>

#include <string_view>

// A round pad: painted as a smooth filled circle with a thin black ring, and round for the mouse
// too (its mask), so a click in a corner of its square reaches whatever lies below. Screen readers
// see it, like a Rectangle, as a button that can be pressed, named by its accessible name.
class Oval : public QWidget {
  Q_OBJECT
public:
  explicit Oval(QWidget* parent);
  QColor fillColor() const { return fill_; }
  void setFillColor(QColor colour);
  // A short text in the middle, in black or white, whichever reads better on the fill; empty for
  // none. Screen readers go on by the accessible name.
  QString label() const { return label_; }
  void setLabel(const QString& label);

signals:
  void mouseDown(QPoint position);
  // A finger put on the pad, or lifted from it, named as the touch screen names it; or the system
  // took every touch away.
  void fingerDown(int finger);
  void fingerUp(int finger);
  void touchCancelled();

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  QColor fill_ = Qt::white;
  QString label_;
};

// A piano key: a filled rectangle with a one-point black border, drawn by QFrame.
class Rectangle : public QFrame {
  Q_OBJECT
public:
  explicit Rectangle(QWidget* parent);
  QColor fillColor() const;
  void setFillColor(QColor colour);
  // A short text at the foot of the key, as on the pads.
  QString label() const { return label_; }
  void setLabel(const QString& label);

signals:
  void mouseDown(QPoint position);
  void fingerDown(int finger);
  void fingerUp(int finger);
  void touchCancelled();

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  QString label_;
};

// The colour a label is written in on fill: black or white, whichever reads better.
QColor labelColourOn(QColor fill);

// The note player's place among the window's controls: it has no look, and every note the window
// plays goes through it to the player it stands for.
class NotePlayerControl : public QObject {
  Q_OBJECT
public:
  NotePlayerControl(NotePlayer& player, QObject* parent) : QObject(parent), player_(player) {}
  NotePlayer& player() { return player_; }

private:
  NotePlayer& player_;
};

namespace detail {
QObject* findControl(const QObject& root, std::string_view name);
[[noreturn]] void controlMissing(std::string_view name, const char* kind, const QObject* found);
}  // namespace detail

// The control called name under root, as Kind. Throws Failure when it is missing or of another kind.
template <class Kind>
Kind& control(const QObject& root, std::string_view name) {
  QObject* found = detail::findControl(root, name);
  if (auto* typed = qobject_cast<Kind*>(found)) {
    return *typed;
  }
  detail::controlMissing(name, Kind::staticMetaObject.className(), found);
}
