// The view and the document's time stamps: the time pane of the status line
// and the jump to a time.
#include "document/doc.h"
#include "platform/messages.h"
#include "timestamp/stamp_text.h"
#include "view/timejumpdlg.h"
#include "view/vu.h"

bool CVu::HasStamps() const
{
    const CDoc* doc = GetDocument();
    return doc && doc->GetStampFormat().IsOn();
}

void CVu::ShowCaretTime()
{
    if (!HasStamps()) {
        if (m_bTimePaneShown)
            StatusShowTime(nullptr);
        m_bTimePaneShown = false;
        return;
    }
    CDoc* doc = GetDocument();
    if (m_bTimePaneShown && m_nCaretLine == m_nTimeLine && doc->StampGeneration() == m_nTimeGeneration)
        return;
    m_bTimePaneShown = true;
    m_nTimeLine = m_nCaretLine;
    m_nTimeGeneration = doc->StampGeneration();
    StampZone zone;
    const int64_t stamp = doc->RecordStamp(Row(m_nCaretLine), &zone);
    StatusShowTime(stamp == kNoStamp ? "" : StampText(stamp, zone).c_str());
}

void CVu::OnTimeJump()
{
    CDoc* doc = GetDocument();
    // Any row may be the one.
    if (doc)
        doc->WaitForIndex();
    if (!HasStamps())
        return;
    if (doc->m_nLines == 0) {
        BeepIfEnabled();
        return;
    }
    StampZone zone;
    const int64_t reference = doc->ReferenceStamp(Row(m_nCaretLine), &zone);
    CTimeJumpDlg dlg(reference, zone, DialogOwner());
    const int result = dlg.DoModal();
    FocusAfterDialog();
    if (result == IDOK)
        JumpToTime(dlg.m_nStamp);
}

void CVu::JumpToTime(int64_t stamp)
{
    // The file may have been read again, in another format or none, while the dialog was open.
    CDoc* doc = GetDocument();
    if (!HasStamps() || doc->m_nLines == 0)
        return;
    const TimeSearch found = doc->FindRowAtTime(stamp);
    int row = found.row;
    // Past the last stamp: the last line, as a move that could go no further.
    if (row >= doc->m_nLines) {
        row = doc->FirstRowOfLine(Line(doc->CountLines() - 1)).Get();
        BeepIfEnabled();
    }
    m_nCaretCol = 0;
    if (row != m_nTopLine) {
        GotoLine(row);
    } else {
        m_nCaretLine = row;
        FinishJump(0, false);
    }
    if (found.unordered)
        StatusNotice("時刻の順に並んでいない所があります。この行より前にも、その時刻以後の行があるかもしれません");
}
