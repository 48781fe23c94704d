#pragma once
// Readies PipeWire's library for this process, once: for ZUMORI's own stream and for listing the
// sinks, whichever comes first.
void initialisePipeWire();
