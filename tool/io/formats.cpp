/*
 * Sorts a path into a container by the lower-cased text after the last dot of its last component,
 * with raw as the answer when nothing matches.
 */
#include "io/formats.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace tivorna {

namespace {

std::string lower_extension(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // A dot that opens the name does not start an extension: "a/.wav" gives an empty string and so
  // raw. So does "take.1/speech", whose only dot lies before the slash.
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// Formats that libsndfile reads, by the names they usually have.
constexpr std::array<std::string_view, 12> other_audio = {
    "ogg", "oga", "opus", "aiff", "aif", "aifc", "au", "snd", "caf", "w64", "rf64", "mp3"};

}  // namespace

container container_of(std::string_view path) {
  const std::string extension = lower_extension(path);
  if (extension == "wav") return container::wav;
  if (extension == "flac") return container::flac;
  if (std::find(other_audio.begin(), other_audio.end(), extension) != other_audio.end())
    return container::other;
  return container::raw;
}

}  // namespace tivorna
