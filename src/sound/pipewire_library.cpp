/*
 * Sets up PipeWire's library once per process, whichever thread asks first.
 */
#include "sound/pipewire_library.h"

#include <pipewire/pipewire.h>

#include <mutex>

void initialisePipeWire() {
  static std::once_flag initialised;
  std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
}
