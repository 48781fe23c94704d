#pragma once
// One place an audio driver can play into, as the preferences offer it, and how long listing them
// may take.
#include <chrono>
#include <string>

struct OutputDevice {
  std::string name;         // the driver's own name for it; empty for the default
  std::string description;  // the words its system gives it, for the player

  bool operator==(const OutputDevice&) const = default;
};

// The longest a sound server is waited for while listing its devices.
inline constexpr std::chrono::milliseconds kDeviceListingLimit{1000};
