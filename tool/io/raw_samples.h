// Raw sample files: headerless signed 16-bit little-endian samples, nothing else.
#ifndef TIVORNA_IO_RAW_SAMPLES_H
#define TIVORNA_IO_RAW_SAMPLES_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "io/io_failure.h"

namespace tivorna {

struct sample_read {
  std::vector<std::int16_t> samples;
  io_status failure;      // a failed read; none when the stream was read to its end
  bool too_long = false;  // the stream held more than the limit; samples is then incomplete
};

// Reads a whole stream to its end, however long it turns out to be (a pipe's length can't be
// known beforehand, and a file may shrink while it is read): the samples are those actually
// read, a trailing odd byte is ignored. At most max_samples are taken.
sample_read read_samples(std::FILE* stream, std::size_t max_samples);

// Writes samples in little-endian order whatever the host.
io_status write_samples(std::FILE* stream, const std::int16_t* samples, std::size_t count);

}  // namespace tivorna

#endif
