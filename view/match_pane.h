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
#include "view/match_history.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class CHistoryBox;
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
    // F4 and Shift+F4 (view/match_steps.cpp): the next or the previous
    // match of the list from the caret, selected and placed as a search
    // places it, the list's current row with it; a beep past the last or
    // the first, or without a list.
    void StepToMatch(bool forward);
    // The selected entries' lines, whole, without their numbers, onto the clipboard.
    void CopyRows();

    bool IsListing() const { return m_nPending > 0; }
    // The field's drop-down of the texts listed last.
    CHistoryBox* HistoryBox() const { return m_pHistory; }
    QLabel* StateLabel() const { return m_pState; }
    CMatchListView* List() const { return m_pList; }
    CMatchModel* Model() const { return m_pModel; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Where a listing comes from, for the history: the user's choice, a
    // pause in typing, or the file or its encoding changing under it.
    enum class Origin { Chosen, Typed, Relisted };
    void List(Origin origin);
    // The history (view/match_pane_history.cpp). The text field shows
    // entry, its kind and case set, and a listing follows as after typing;
    // Up and Down step to the older and the newer text; the drop-down holds
    // the texts stored now.
    void ShowHistoryEntry(const ListedText& entry);
    void StepHistory(bool older);
    void FillHistoryBox();
    // The lines found in rows, in the strip beside the view's bar.
    void ShowInOverview(const QVector<uint32_t>& rows);
    // What the list's click on entry selects: the first match of its line,
    // across a row's cut where it runs on.
    SearchHit MatchOfEntry(int entry);
    // Records (view/match_records.cpp): the box follows the document's
    // stamps; the entry a click on entry goes to (of a line without a match,
    // its record's line found); the count the bar shows; the records of the
    // entries selected, whole.
    void FollowStamps();
    int JumpEntryOf(int entry);
    qsizetype Found() const;
    std::vector<int> EntriesToCopy(std::vector<int> selected) const;
    // Lists the rows from (or from where the last listing ended, if before) to to.
    void ListRowsUpTo(Row to, Row from);
    void OnFound(int generation, const QVector<uint32_t>& lines, int reached, const QVector<uint32_t>& records);
    void OnFinished(int generation, int end, int reached);
    void OnAppended();
    void OnDocumentReset();
    void ShowState(const QString& notice = QString());
    void Forget();

    QPointer<CVu> m_pView;  // the splitter may destroy the view first
    CHistoryBox* m_pHistory;
    QLineEdit* m_pEdit;
    QComboBox* m_pMode;
    QCheckBox* m_pCase;
    QCheckBox* m_pBookmarks;
    QCheckBox* m_pRecords;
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
    bool m_bRecords = false;  // the listing is of records
    CMatchHistory m_history;
    Origin m_typingOrigin = Origin::Typed;  // of the listing the pause starts
};
