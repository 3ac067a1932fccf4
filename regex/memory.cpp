// The node pool: fixed blocks handed out back to back, freed only as a whole.
#include <new>

#include "regex/regex.h"

static_assert(sizeof(re_pattern) % alignof(re_pattern) == 0 && alignof(re_pattern) == 8);
static_assert(sizeof(ree) % 8 == 0 && alignof(ree) == 8);
static_assert(sizeof(occ) % 8 == 0 && alignof(occ) == 8);

CMemory::CMemory(BlockSource source) : m_source(source)
{
    m_pBlock = static_cast<unsigned char*>(m_source.obtain(kBlockSize));
    if (!m_pBlock)
        RegexMessage("memory allocation error in CMemory constructor");
}

CMemory::~CMemory()
{
    if (m_pBlock)
        m_source.release(m_pBlock);
    for (unsigned char* block : m_aFull)
        m_source.release(block);
}

void* CMemory::Alloc(int n)
{
    if (n < 1 || n >= kBlockSize)
        return nullptr;
    // A request that would reach the end of the block exactly starts a new one.
    if (!m_pBlock || m_nUsed + n >= kBlockSize) {
        auto* fresh = static_cast<unsigned char*>(m_source.obtain(kBlockSize));
        if (!fresh)
            return nullptr;  // the current block, if any, stays current
        if (m_pBlock) {
            try {
                m_aFull.push_back(m_pBlock);
            } catch (const std::bad_alloc&) {
                m_source.release(fresh);
                return nullptr;
            }
        }
        m_pBlock = fresh;
        m_nUsed = 0;
    }
    void* p = m_pBlock + m_nUsed;
    m_nUsed += n;
    return p;
}
