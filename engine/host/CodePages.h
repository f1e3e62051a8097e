// The code and read-only data a run executes, mapped into a run child ahead.
// A forked child does not inherit the host's page table entries for mapped files:
// each page of PHP's code, its extensions' and C's that a run touches first is a
// page fault in the run (about 30 for `echo 1;`, a few microseconds each here).
// A spare maps them while it waits instead, and so the pages in use of the memory
// the host shares with its children (opcache's cached scripts): a page of a large
// application touches megabytes of those, a fault for each stretch of 64 KiB.
#ifndef ZELTOPHP_HOST_CODE_PAGES_H
#define ZELTOPHP_HOST_CODE_PAGES_H

#include <string>

namespace zeltophp::host {

// Once in the host, after PHP's module start-up (every extension loaded): notes the
// read-only mappings of libphp, of the files in `extension_dir`, of the C library
// and of the host itself, and its shared memory (shared anonymous mappings, which
// PHP's start-up made). No effect when /proc/self/maps cannot be read.
void findRunCode(const std::string& extension_dir);

// In a spare, last before it waits for its run on `run_socket`: has the kernel map
// every page findRunCode noted (MADV_POPULATE_READ), from the page cache (of the
// shared memory only the pages in memory, by mincore(): never the whole size opcache
// reserved), and stops as soon as the run is there. Does nothing where the kernel
// lacks that advice.
void mapRunCodeAhead(int run_socket);

}  // namespace zeltophp::host

#endif
