// The two-pane status line: pane 0 stretches without border, pane 1 is 64
// pixels wide and sunken. Panes are written by index and can be painted at once.
#pragma once

#include <QStatusBar>

class QLabel;

class CStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit CStatusBar(QWidget* parent);
    void SetPaneText(int pane, const QString& text, bool update = true);
    QString GetPaneText(int pane) const;

private:
    QLabel* m_pane[2];
};
