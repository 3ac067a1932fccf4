/*
 * Rounds byte counts up to a page size that is asked for once and then kept.
 */
#include "posix/page_size.h"

#include <unistd.h>

size_t PageSize()
{
    static const size_t size = [] {
        const long asked = ::sysconf(_SC_PAGESIZE);
        return asked > 0 ? static_cast<size_t>(asked) : size_t{4096};
    }();
    return size;
}

size_t WholePages(size_t bytes)
{
    const size_t page = PageSize();
    // With 4096-byte pages, 4097 gives 8192 and 0 stays 0.
    return (bytes + page - 1) / page * page;
}
