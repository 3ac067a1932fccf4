#include "search/list_worker.h"

#include <fcntl.h>
#include <unistd.h>

#include <QMetaObject>

#include "search/line_starts.h"

CListWorker::CListWorker() : m_pRunner(new QObject)
{
    qRegisterMetaType<QVector<uint32_t>>();
    m_pRunner->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_pRunner, &QObject::deleteLater);
    m_thread.start();
}

CListWorker::~CListWorker()
{
    Cancel();
    m_thread.quit();
    m_thread.wait();
}

void CListWorker::Start(ListRequest request)
{
    QMetaObject::invokeMethod(m_pRunner, [this, request = std::move(request)] { Run(request); },
                              Qt::QueuedConnection);
}

void CListWorker::Run(const ListRequest& request)
{
    const int generation = request.generation;
    auto stale = [&] { return m_nCurrent.load(std::memory_order_relaxed) != generation; };
    if (stale())
        return;
    CLineFilter filter(request.spec);
    const int fd = ::open(request.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !filter.Compile(nullptr)) {
        if (fd >= 0)
            ::close(fd);
        emit Finished(generation, static_cast<int>(ScanEnd::Failed), request.from);
        return;
    }
    const ScanRange range{fd, request.starts.get(), request.from, request.to, request.crLineEnds};
    const ScanEnd end = ScanLines(range, filter, stale, [&](std::vector<uint32_t>& lines, int reached) {
        emit Found(generation, QVector<uint32_t>(lines.begin(), lines.end()), reached);
    });
    ::close(fd);
    emit Finished(generation, static_cast<int>(end), request.to);
}
