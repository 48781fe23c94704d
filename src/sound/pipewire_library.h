#pragma once
// Readies PipeWire's library for this process, once: for ZUMORI's own stream and for listing the
// sinks, whichever comes first.
#include <filesystem>

void initialisePipeWire();

// False only when no PipeWire server can be listening: its socket is not where a client looks for
// it, nor in the system-wide server's folder. Readying the library costs memory and time that a
// machine with no PipeWire is spared.
bool pipeWireMayListen(const std::filesystem::path& systemFolder = "/run/pipewire");
