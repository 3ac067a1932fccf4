// The match list below the text view: a filter bar (the text, the kind of
// search, match case, and the listing's state) over the list of every
// matching line. The listing runs on the worker's thread; the pane shows
// what arrives, marks the matches on the page, and follows appended lines.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "search/line_filter.h"
#include "search/list_worker.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class CMatchListView;
class CMatchModel;
class CMatchRowDelegate;
class CVu;

class CMatchPane : public QWidget {
    Q_OBJECT
public:
    CMatchPane(CVu* view, QWidget* parent);
    ~CMatchPane() override;

    // Shows the pane with the focus in its text field.
    void Open();
    // Lists the lines that match the bar's settings, stopping a listing that runs.
    void StartListing();
    // Stops the running listing; what it found stays.
    void StopListing();
    // Moves the view to the first match of the list's entry, selected.
    void JumpToRow(int entry);
    // The selected entries' lines, whole, without their numbers, onto the clipboard.
    void CopyRows();

    bool IsListing() const { return m_nPending > 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Lists the rows from (or from where the last listing ended, if before) to to.
    void ListLinesUpTo(int to, int from);
    void OnFound(int generation, const QVector<uint32_t>& lines, int reached);
    void OnFinished(int generation, int end, int reached);
    void OnAppended();
    void OnDocumentReset();
    void ShowState(const QString& notice = QString());
    void Forget();

    QPointer<CVu> m_pView;  // the splitter may destroy the view first
    QLineEdit* m_pEdit;
    QComboBox* m_pMode;
    QCheckBox* m_pCase;
    QLabel* m_pState;
    CMatchListView* m_pList;
    CMatchModel* m_pModel;
    CMatchRowDelegate* m_pDelegate;
    QTimer m_typing;
    CListWorker m_worker;
    // The listing: its filter on this thread (marks, rows, jumps), its generation,
    // the lines handed to the worker so far, the scans not yet finished.
    std::unique_ptr<CLineFilter> m_pFilter;
    int m_nGeneration = 0;
    int m_nListed = 0;
    int m_nPending = 0;
    int m_nReached = 0;
    bool m_bFollow = false;  // appended lines are listed too
};
