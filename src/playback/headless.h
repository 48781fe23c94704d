#pragma once
// Pads nobody sees and failures nobody reads: for a playback without a window, in a benchmark or a
// test that listens to the sound only.
#include "core/handler_guard.h"
#include "play/surface.h"

class UnseenPads : public PadLights {
public:
  void paint(const Pad& /*pad*/, Rgb /*colour*/) override {}
};

class UnreadFailures : public FailureReport {
public:
  void reportFailure(std::string_view /*where*/, std::string_view /*what*/) override {}
};
