// Descriptors 0, 1 and 2 held open, so that no file the process opens takes their place.
#ifndef TIVORNA_IO_STANDARD_DESCRIPTORS_H
#define TIVORNA_IO_STANDARD_DESCRIPTORS_H

namespace tivorna {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. A program started with one
// of them closed (2>&-) would otherwise hand that number to the next file it opens, and what it
// writes to standard error, or reads from standard input, would reach that file.
void open_standard_descriptors();

}  // namespace tivorna

#endif
