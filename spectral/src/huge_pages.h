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

// bytes (a multiple of 2 MiB) of fresh memory aligned to 2 MiB and advised into huge pages,
// straight from the system where it allows (Linux: mmap, so that release_huge_pages gives it
// back at once rather than leaving it in an allocator's arena); elsewhere from operator new.
// Throws std::bad_alloc when there is none.
void* reserve_huge_pages(std::size_t bytes);
void release_huge_pages(void* data, std::size_t bytes) noexcept;

}  // namespace spectral::detail

#endif
