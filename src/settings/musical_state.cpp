/*
 * Reaches the shared musical state by casting the running Qt application object to it, so callers
 * need that object to exist first.
 */
#include "settings/musical_state.h"

#include "platform/handler_guard.h"

#include <QCoreApplication>

MusicalState& musicalState() {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) {
    throw Failure("no application object is registered");
  }
  auto* state = dynamic_cast<MusicalState*>(application);
  if (state == nullptr) {
    throw Failure("the application object is not ZUMORI's App");
  }
  return *state;
}
