/*
 * Spaces out the shows that Request asks for by about kFrameMs, merging requests made in between
 * into one timed call.
 */
#include "platform/framepacer.h"

#include <utility>

CFramePacer::CFramePacer(std::function<void()> show, QObject* parent) : QObject(parent), m_show(std::move(show))
{
    m_frameEnd.setSingleShot(true);
    connect(&m_frameEnd, &QTimer::timeout, this, &CFramePacer::Now);
}

void CFramePacer::Request()
{
    if (!m_sinceShown.isValid() || m_sinceShown.elapsed() >= kFrameMs)
        Now();
    else if (!m_frameEnd.isActive())
        m_frameEnd.start(kFrameMs - static_cast<int>(m_sinceShown.elapsed()));
}

void CFramePacer::Now()
{
    m_frameEnd.stop();
    m_show();
    // Restarted after m_show returns, so the interval counts from its end.
    m_sinceShown.start();
}
