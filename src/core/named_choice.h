#pragma once
// A choice the player makes by name (on the command line, in the settings file): each choice of an
// enum paired with its one written name, and the look-ups both ways.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

template <typename Choice>
struct NamedChoice {
  Choice choice;
  std::string_view name;
};

template <typename Choice, std::size_t Count>
constexpr std::optional<Choice> choiceNamed(const std::array<NamedChoice<Choice>, Count>& names,
                                            std::string_view name) {
  for (const auto& row : names) {
    if (row.name == name) {
      return row.choice;
    }
  }
  return std::nullopt;
}

template <typename Choice, std::size_t Count>
constexpr std::string_view nameOf(const std::array<NamedChoice<Choice>, Count>& names, Choice choice) {
  for (const auto& row : names) {
    if (row.choice == choice) {
      return row.name;
    }
  }
  return {};
}
