// A hint that large arrays be backed by huge pages where the system offers them.
#ifndef SPECTRAL_HUGE_PAGES_H
#define SPECTRAL_HUGE_PAGES_H

#include <cstddef>

namespace spectral::detail {

// Asks the system to back the untouched memory at [data, data + bytes) with huge pages. The
// transform's strided walks over arrays of many megabytes would otherwise take a page fault and
// a translation miss at nearly every step. Only a hint: nothing changes where it isn't taken.
void advise_huge_pages(void* data, std::size_t bytes);

}  // namespace spectral::detail

#endif
