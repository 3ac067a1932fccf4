// A listing of a whole document, run on a worker's thread through the event
// loop until it ends, for the tests and benchmarks that compare what it
// finds.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <vector>

#include "document/doc.h"
#include "document/line_index.h"
#include "search/list_worker.h"

// A request to list query over every row of doc.
inline ListRequest WholeListing(CListWorker& worker, CDoc& doc, FilterQuery query)
{
    ListRequest request;
    request.generation = worker.NewGeneration();
    request.file = doc.OpenReader();
    request.query = std::move(query);
    request.starts = doc.IndexSlice(Row(0), doc.EndRow());
    request.to = doc.EndRow();
    request.crLineEnds = doc.HasCrLineEnds();
    return request;
}

// The rows the listing of request finds, in order; *end, when given, says
// how the listing ended (Failed when it gave no end within a minute), and
// *records what the listing of records reports of its records.
inline std::vector<uint32_t> ListRows(CListWorker& worker, ListRequest request, ScanEnd* end = nullptr,
                                      std::vector<uint32_t>* records = nullptr)
{
    std::vector<uint32_t> rows;
    ScanEnd ended = ScanEnd::Failed;
    QEventLoop loop;
    const int generation = request.generation;
    auto found = QObject::connect(&worker, &CListWorker::Found, &loop,
                                  [&](int g, const QVector<uint32_t>& got, int, const QVector<uint32_t>& grouped) {
                                      if (g != generation)
                                          return;
                                      rows.insert(rows.end(), got.begin(), got.end());
                                      if (records)
                                          records->insert(records->end(), grouped.begin(), grouped.end());
                                  });
    auto finished = QObject::connect(&worker, &CListWorker::Finished, &loop, [&](int g, int how, int) {
        if (g != generation)
            return;
        ended = static_cast<ScanEnd>(how);
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    worker.Start(std::move(request));
    loop.exec();
    QObject::disconnect(found);
    QObject::disconnect(finished);
    if (end)
        *end = ended;
    return rows;
}

// The rows the listing of query finds in every row of doc.
inline std::vector<uint32_t> ListAll(CListWorker& worker, CDoc& doc, FilterQuery query, ScanEnd* end = nullptr)
{
    return ListRows(worker, WholeListing(worker, doc, std::move(query)), end);
}
