// A hint that a large list be kept in 2 MB pages.
#pragma once

#include <cstddef>
#include <vector>

namespace korvex {

// Asks the system to back the whole 2 MB blocks of [data, data + bytes) with 2 MB pages.
// Only a hint: where it is not taken, the memory behaves the same in small pages. Worth it
// for the per-formation lists: on this kind of machine the first write of every 4 KB page
// costs tens of microseconds and returning 1.7 GB of small pages takes most of a second,
// while 2 MB pages make both tens of times cheaper (and spare the annealing's random
// reads most of their page-table walks).
void advise_huge_pages(const void* data, std::size_t bytes);

// The same hint for a list's whole reserved capacity.
template <class T>
void advise_huge_pages(const std::vector<T>& list) {
    advise_huge_pages(list.data(), list.capacity() * sizeof(T));
}

}  // namespace korvex
