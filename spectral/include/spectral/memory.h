// spectral: room for large arrays on huge pages, where the system offers them. A piece of its own
// (the target spectral::memory), so that code which only holds large arrays, such as a reader of
// audio files, takes it without the transforms. The conventions of the whole library are stated
// once, in spectral/spectral.h.
#ifndef SPECTRAL_MEMORY_H
#define SPECTRAL_MEMORY_H

#include <cstddef>

namespace spectral {

// The size of a huge page on the systems that offer them (x86-64 and arm64 Linux): 2 MiB.
inline constexpr std::size_t huge_page_bytes = std::size_t{1} << 21;

// Asks the system to back the whole huge pages inside [data, data + bytes) with huge pages
// (Linux; elsewhere nothing happens). Only those: the system would round the start down and take
// in memory that belongs to something else. Arrays of many megabytes then take far fewer page
// faults (with 4 KiB pages, faulting a fresh array in costs 0.6 to 0.9 ms a MiB; with huge pages
// 0.05) and address-translation misses. Only a hint, and no result changes: give it memory just
// reserved, before it is written.
void advise_huge_pages(void* data, std::size_t bytes) noexcept;

// bytes of fresh memory (rounded up to whole huge pages), aligned to 2 MiB and advised into huge
// pages, straight from the system where it allows (Linux: mmap, so that release_huge_pages gives
// it back at once rather than leaving it in an allocator's arena); elsewhere from operator new.
// Its contents are zero on Linux and unset elsewhere. Throws std::bad_alloc when there is none.
void* reserve_huge_pages(std::size_t bytes);

// Gives back what reserve_huge_pages(bytes) returned, with the same bytes.
void release_huge_pages(void* data, std::size_t bytes) noexcept;

}  // namespace spectral

#endif
