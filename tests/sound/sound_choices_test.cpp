// The written names of the sound choices: each names one choice, and the audio drivers' names are
// ones the installed FluidSynth knows, but for ZUMORI's own PipeWire output.
#include "midi/midi_backend.h"
#include "sound/sound_choices.h"

#include "sound/output_table.h"

#include <fluidsynth.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace {

template <typename Choice, std::size_t Count>
void expectEachNameOneChoice(const std::array<NamedChoice<Choice>, Count>& names) {
  std::set<std::string_view> distinct;
  for (const auto& row : names) {
    distinct.insert(row.name);
    EXPECT_EQ(choiceNamed(names, row.name), row.choice) << row.name;
    EXPECT_EQ(nameOf(names, row.choice), row.name);
  }
  EXPECT_EQ(distinct.size(), Count);
  EXPECT_EQ(choiceNamed(names, "no such name"), std::nullopt);
}

TEST(SoundChoiceNames, NameEachChoiceOnceAndBack) {
  expectEachNameOneChoice(kAudioDriverNames);
  expectEachNameOneChoice(kMidiBackendNames);
  expectEachNameOneChoice(kOwnSoundNames);
}

TEST(SoundChoiceNames, NameAudioDriversTheInstalledFluidSynthHas) {
  std::unique_ptr<fluid_settings_t, decltype(&delete_fluid_settings)> settings(new_fluid_settings(),
                                                                               delete_fluid_settings);
  std::set<std::string> drivers;
  fluid_settings_foreach_option(settings.get(), "audio.driver", &drivers,
                                [](void* data, const char*, const char* option) {
                                  static_cast<std::set<std::string>*>(data)->insert(option);
                                });
  for (const auto& row : kAudioDriverNames) {
    // ZUMORI's own PipeWire output is no driver of FluidSynth's.
    if (row.choice != AudioDriver::Automatic && row.choice != AudioDriver::PipeWire) {
      EXPECT_TRUE(drivers.contains(std::string(row.name))) << row.name;
    }
  }
}

}  // namespace
