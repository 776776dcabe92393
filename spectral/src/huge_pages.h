// An operating-system hint for the library's large arrays.
#ifndef SPECTRAL_HUGE_PAGES_H
#define SPECTRAL_HUGE_PAGES_H

#include <cstddef>

namespace spectral::detail {

// Asks the system to back the not yet touched memory at [data, data + bytes) with huge pages,
// where it offers them (Linux); elsewhere nothing happens. Arrays of many megabytes walked by
// the transforms then take far fewer page faults and address-translation misses. Only a hint:
// no result changes. Give it memory just reserved, before it is written.
void advise_huge_pages(void* data, std::size_t bytes);

}  // namespace spectral::detail

#endif
