// The status line: pane 0 stretches without border, pane 1 is 64 pixels
// wide (wider when the largest count needs it) and sunken; pane 2, after it,
// shows the time of the caret's line, as wide as the longest time it writes,
// and pane 3, after that, the part of a rotated log the caret is in: each is
// there only while shown, and sunken. Panes are written by index and
// can be painted at once; what is written to a pane not there is dropped.
#pragma once

#include <QFrame>
#include <QStatusBar>

#include "platform/framepacer.h"
#include "platform/status_panes.h"

// One pane: a text that never changes the pane's size, so writing it costs a
// repaint of the pane alone, never a new layout of the window. A text written
// "at once" is painted before the call returns, except within a frame (16 ms)
// of the last such paint: then it is painted when that frame ends, so that a
// loop reporting progress thousands of times a second does not spend its time
// painting what no eye could see.
class CStatusPane : public QFrame {
    Q_OBJECT
public:
    explicit CStatusPane(QWidget* parent);
    void SetText(const QString& text, bool paintNow);
    const QString& Text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    CFramePacer m_paint;
};

class CStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit CStatusBar(QWidget* parent);
    void SetPaneText(int pane, const QString& text, bool update = true);
    QString GetPaneText(int pane) const;
    void SetPaneTip(int pane, const QString& tip);
    void ShowTimePane(bool shown);
    void ShowPartPane(bool shown);
    // The pane, null while it has never been shown.
    CStatusPane* Pane(int pane) const { return pane >= 0 && pane < kStatusPanes ? m_pane[pane] : nullptr; }

private:
    // Shows or hides pane, made the first time it is shown with width and
    // put in its place among the panes after pane 1.
    void ShowOptionalPane(int pane, bool shown, int width);

    CStatusPane* m_pane[kStatusPanes] = {};
};
