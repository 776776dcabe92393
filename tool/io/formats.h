// Which kind of file a path names, decided by its name alone, as sound tools do.
#ifndef TIVORNA_IO_FORMATS_H
#define TIVORNA_IO_FORMATS_H

#include <string_view>

namespace tivorna {

enum class container {
  raw,    // headerless 16-bit little-endian samples: every name that is not an audio file's
  wav,    // .wav
  flac,   // .flac
  other,  // another audio file libsndfile reads by its usual name: .ogg, .opus, .aiff, ...
};

// By the extension, in any case.
container container_of(std::string_view path);

constexpr bool is_audio(container c) { return c != container::raw; }

// What an output may be: raw, WAV or FLAC.
constexpr bool is_writable(container c) { return c != container::other; }

}  // namespace tivorna

#endif
