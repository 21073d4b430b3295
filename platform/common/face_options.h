#pragma once
// What a face declares beside its host: its settings, a struct of its own, and the options of the
// command line that set them. The program keeps every face's settings in one FaceSettings and puts
// the faces' rows into its option table.

#include <any>
#include <functional>
#include <map>
#include <span>
#include <string_view>
#include <typeindex>

namespace regiscan {

// The settings of every face, each the struct its face declares, with that struct's defaults until
// an option sets them.
class FaceSettings {
 public:
  template <typename S>
  S& of() {
    std::any& settings = settings_[std::type_index(typeid(S))];
    if (!settings.has_value()) settings = S{};
    return std::any_cast<S&>(settings);
  }
  template <typename S>
  const S& of() const {
    static const S defaults{};
    auto it = settings_.find(std::type_index(typeid(S)));
    return it == settings_.end() ? defaults : std::any_cast<const S&>(it->second);
  }

 private:
  std::map<std::type_index, std::any> settings_;
};

// One option of a face: how --help, the manual page and the settings file describe it, and where
// its value goes among the face's settings.
struct FaceOption {
  std::string_view name = {};  // without the leading "--"
  // A whole number's name ("N"); empty for a flag and for choices alone. With choices, the option
  // takes one of them or a whole number.
  std::string_view valueName = {};
  std::string_view defaultValue = {};
  std::string_view help = {};
  std::span<const std::string_view> choices = {};  // the only values it takes, when not empty
  // Where the XScreenSaver settings file offers the choices as a menu: a label for each, the first
  // choice the default, given by no argument.
  std::span<const std::string_view> choiceLabels = {};
  long long low = 0, high = 0;  // the range of a whole number
  // Puts the value into the settings: 1 for a flag, the index of a choice, or the number.
  void (*set)(FaceSettings& settings, long long value) = nullptr;
  // Where an option takes a choice or a number: puts the index of the choice into the settings.
  void (*setChoice)(FaceSettings& settings, std::size_t choice) = nullptr;
};

}  // namespace regiscan
