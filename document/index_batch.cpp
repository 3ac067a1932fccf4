/*
 * Collects row starts into the current batch and posts it once it holds the limit of rows. Single
 * rows go through the block writer, while a piece's finished blocks are taken over with their
 * numbers shifted. The writer's block therefore has to end before a piece's blocks are appended
 * and before a batch is posted.
 */
#include "document/index_batch.h"

#include <algorithm>
#include <utility>

BatchRows::BatchRows(int generation, int firstRows, int laterRows, CBlockArena& arena,
                     std::function<bool(IndexBatch&)> post)
    : m_generation(generation), m_limit(std::max(firstRows, 1)), m_later(std::max(laterRows, 1)),
      m_post(std::move(post)), m_store(arena.Store()), m_writer(arena, m_batch.blocks)
{
    m_batch.generation = generation;
    m_batch.store = m_store;
}

bool BatchRows::Line(int64_t end)
{
    if (!m_writer.Add(end)) {
        m_bNoRoom = true;
        return false;
    }
    ++m_batch.rows;
    return Full();
}

bool BatchRows::Piece(int64_t end)
{
    m_batch.continuations.push_back(static_cast<int>(m_batch.rows));
    return Line(end);
}

bool BatchRows::EndBlock()
{
    if (m_writer.Flush())
        return true;
    m_bNoRoom = true;
    return false;
}

bool BatchRows::Rows(const PieceRows& piece)
{
    if (piece.rows == 0)
        return true;
    if (!EndBlock())
        return false;
    // With 300 rows in the batch, a block that begins at the piece's row 256 begins at row 556
    // here.
    for (const IndexBlock& block : piece.blocks)
        m_batch.blocks.push_back({m_batch.rows + block.first, block.base, block.data});
    for (const int k : piece.continuations)
        m_batch.continuations.push_back(static_cast<int>(m_batch.rows + k));
    m_batch.rows += piece.rows;
    m_writer.Restart(m_batch.rows);
    return Full();
}

bool BatchRows::Flush()
{
    if (m_batch.rows == 0)
        return true;
    if (!EndBlock())
        return false;
    IndexBatch held;
    held.generation = m_generation;
    held.store = m_store;
    // The swap leaves a fresh batch of the same generation and store in m_batch, whose blocks the
    // writer goes on filling.
    std::swap(held, m_batch);
    m_writer.Restart(0);
    return m_post(held);
}

void BatchRows::Finish(IndexBatch::End end, int64_t indexedEnd, bool readError)
{
    if (!EndBlock())
        end = IndexBatch::End::NoMemory;
    m_batch.end = end;
    m_batch.indexedEnd = indexedEnd;
    m_batch.readError = readError;
    m_post(m_batch);
}

bool BatchRows::Full()
{
    if (static_cast<size_t>(m_batch.rows) < m_limit)
        return true;
    // The limit for the first batch has served once it is reached.
    m_limit = m_later;
    return Flush();
}
