#include "sound/pipewire_library.h"

#include <pipewire/pipewire.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

void initialisePipeWire() {
  static std::once_flag initialised;
  std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
}

bool pipeWireMayListen(const std::filesystem::path& systemFolder) {
  // Where PipeWire's client looks: PIPEWIRE_REMOTE names the socket, a path or a name in the
  // runtime folder (pipewire-0 by default). A socket made by systemd for activation counts, and
  // so does a system-wide server's.
  const auto there = [](const std::filesystem::path& socket) {
    std::error_code error;
    return std::filesystem::exists(socket, error) || error;
  };
  const char* remote = std::getenv("PIPEWIRE_REMOTE");
  const std::filesystem::path name = remote != nullptr && *remote != '\0' ? remote : "pipewire-0";
  if (name.is_absolute()) {
    return there(name);
  }
  for (const char* variable : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR", "USERPROFILE"}) {
    const char* folder = std::getenv(variable);
    if (folder != nullptr && *folder != '\0') {
      return there(std::filesystem::path(folder) / name) || there(systemFolder / name);
    }
  }
  return true;  // nowhere known to look: PipeWire's library decides
}
