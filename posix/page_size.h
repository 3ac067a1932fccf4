// The size of a page of memory, as the system says: what a mapping's offset
// and an aligned block are whole multiples of.
#pragma once

#include <cstddef>

size_t PageSize();
// bytes rounded up to whole pages.
size_t WholePages(size_t bytes);
