// Memory of its own, mapped rather than allocated: only the pages written to
// are ever backed, all of them go back to the system when it is released,
// and the allocator's thresholds (which a large free() moves) stay as they were.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>

class PageMapping {
public:
    // Data() is nullptr when there was no room.
    explicit PageMapping(size_t bytes) : m_bytes(std::max<size_t>(bytes, 1))
    {
        void* p = ::mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        m_p = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
    }
    ~PageMapping()
    {
        if (m_p)
            ::munmap(m_p, m_bytes);
    }
    PageMapping(const PageMapping&) = delete;
    PageMapping& operator=(const PageMapping&) = delete;

    char* Data() const { return m_p; }
    template <typename T>
    T* As() const { return reinterpret_cast<T*>(m_p); }

private:
    size_t m_bytes;
    char* m_p;
};
