// Shows a change at once unless the last showing was less than a frame ago;
// then once when that frame ends. What changes thousands of times a second
// is shown at the rate of the screen, and the last change is never lost.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

inline constexpr int kFrameMs = 16;

class CFramePacer : public QObject {
public:
    CFramePacer(std::function<void()> show, QObject* parent);

    // At once, or at the end of the frame of the last showing.
    void Request();
    // At once, whenever the last showing was.
    void Now();

private:
    std::function<void()> m_show;
    QElapsedTimer m_sinceShown;
    QTimer m_frameEnd;
};
