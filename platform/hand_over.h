// The results of a worker thread, handed to the user-interface thread.
//
// The worker puts each result under one mutex; the first put since the last
// take posts a queued call, carrying nothing, to the receiver's thread, which
// then takes everything new at once, in the order it was put. Every result
// belongs to a run, known by its generation: a new generation drops what an
// older one left, a put of an older one is dropped, and a take passes on only
// results of the current one, so nothing of a cancelled run is ever taken.
// A worker may wait while a few results are still to be taken, so that what
// is held stays small whatever the pace of the user-interface thread.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// The call that tells the thread an object was made on to take what is new:
// an event that carries nothing, dropped if the object goes first.
class CTakeCall : public QObject {
public:
    explicit CTakeCall(std::function<void()> take) : m_take(std::move(take)) {}
    // From any thread.
    void Post() { QCoreApplication::postEvent(this, new QEvent(EventType())); }
    // The type of the event (for a test that delivers what waits by hand).
    static QEvent::Type EventType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != EventType())
            return QObject::event(e);
        m_take();
        return true;
    }

private:
    const std::function<void()> m_take;
};

template <typename Result>
class CHandOver {
public:
    // take gets the results on the thread that makes the hand-over.
    explicit CHandOver(std::function<void(Result&)> take) : m_take(std::move(take)) {}

    int Generation() const { return m_nCurrent.load(); }
    // From any thread: whether generation is still the one results are taken of.
    bool IsCurrent(int generation) const { return m_nCurrent.load(std::memory_order_relaxed) == generation; }
    // Ends the current generation: what it left is dropped, and a worker
    // waiting to put goes on (and sees that its run is over). The new one.
    int NewGeneration()
    {
        int generation;
        {
            std::lock_guard lock(m_mutex);
            generation = m_nCurrent.fetch_add(1) + 1;
            m_held.clear();
        }
        m_taken.notify_all();
        return generation;
    }

    // From the worker: hands result over. With most > 0, waits first while
    // most results are still to be taken, unless the generation ends meanwhile.
    void Put(int generation, Result result, size_t most = 0)
    {
        bool post = false;
        {
            std::unique_lock lock(m_mutex);
            if (most > 0)
                m_taken.wait(lock, [&] { return m_held.size() < most || !IsCurrent(generation); });
            if (!IsCurrent(generation))
                return;
            m_held.emplace_back(generation, std::move(result));
            post = !m_bPosted;
            m_bPosted = true;
        }
        if (post)
            m_call.Post();
    }

private:
    void Take()
    {
        std::vector<std::pair<int, Result>> taken;
        {
            std::lock_guard lock(m_mutex);
            taken.swap(m_held);
            m_bPosted = false;
        }
        m_taken.notify_all();
        for (auto& [generation, result] : taken) {
            // A run ended meanwhile, maybe by what an earlier result led to.
            if (IsCurrent(generation))
                m_take(result);
        }
    }

    const std::function<void(Result&)> m_take;
    std::atomic<int> m_nCurrent{0};
    std::mutex m_mutex;
    std::condition_variable m_taken;  // results were taken, or a generation ended
    std::vector<std::pair<int, Result>> m_held;
    bool m_bPosted = false;  // a Take is on its way
    CTakeCall m_call{[this] { Take(); }};
};
