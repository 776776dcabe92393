// Room for large arrays, backed by huge pages where the system offers them.
#ifndef TIVORNA_IO_LARGE_VECTOR_H
#define TIVORNA_IO_LARGE_VECTOR_H

#include <cstddef>
#include <vector>

namespace tivorna {

// Asks the system to back the not yet touched memory at [data, data + bytes) with huge pages
// (Linux); elsewhere nothing happens. Only a hint: give it memory just reserved, before it is
// written.
void advise_huge_pages(void* data, std::size_t bytes);

// A run's arrays reach hundreds of megabytes; with ordinary pages, faulting them in costs as
// much as a good part of the convolution.
template <class T>
void reserve_large(std::vector<T>& values, std::size_t count) {
  values.reserve(count);
  advise_huge_pages(values.data(), values.capacity() * sizeof(T));
}

}  // namespace tivorna

#endif
