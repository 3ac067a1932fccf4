// The view's commands: the line-number gutter, the display font and the jump
// to a line.
#include <algorithm>
#include <string>

#include "document/doc.h"
#include "document/line_number.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "view/fontdlgx.h"
#include "view/jumpdlg.h"
#include "view/vu.h"

// Changes how rows are shown, or moves to a chosen line. The toggles flip their flag first, then
// measure the gutter, repaint and place the caret, because row painting and the caret both depend
// on that width. The two dialogs share one owner and give the focus back before their result is
// tested, so cancelling also returns the keyboard to the view.
QWidget* CVu::DialogOwner()
{
    QWidget* main = AfxGetMainWnd();
    return main ? main : window();
}

void CVu::FocusAfterDialog()
{
    window()->activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void CVu::OnViewLineNumber()
{
    m_nHOffset = 0;
    m_bLineNumber = !m_bLineNumber;
    m_nGutterWidth = MeasureColumn("", 0);
    SetHBar();
    RepaintAll(true);
    PlaceCaret();
}

void CVu::OnViewCountFromOne()
{
    g_bCountFromOne = !g_bCountFromOne;
    // The base can change the digits needed: 100 lines end at 99 or at 100.
    m_nGutterWidth = MeasureColumn("", 0);
    RepaintAll(true);
    PlaceCaret();
}

void CVu::OnViewFont()
{
    CFontDialogX dlg(m_font.IsValid() ? &m_font.GetQFont() : nullptr, m_font.GetPointSizeTenths(), DialogOwner());
    const int result = dlg.DoModal();
    FocusAfterDialog();
    if (result != IDOK)
        return;
    const std::string face = dlg.GetFaceName().toStdString();
    const int size = dlg.GetSize();
    m_font.DeleteObject();
    if (!m_font.CreatePointFont(size, face.c_str()))
        ErrorBox("couldn't create font");
    WriteProfileString(Settings::FaceName, face.c_str());
    WriteProfileInt(Settings::PointSize, size);
    RecalcGeometry();
    emit FontChanged();
    DestroyCaret();
    SetupCaret();
    RepaintAll(true);
}

void CVu::OnJump()
{
    CDoc* doc = GetDocument();
    // Any line of the file may be asked for.
    if (doc)
        doc->WaitForIndex();
    CJumpDlg dlg(DialogOwner());
    dlg.m_nLine = FirstShownLine();
    // A number past the last line goes to the last line; a file with more
    // lines than the usual bound reaches each of them.
    const int last = doc ? LastShownLine(*doc) : 0;
    dlg.m_nMax = std::max(kJumpLineLimit, last);
    const int result = dlg.DoModal();
    FocusAfterDialog();
    if (result == IDOK)
        GotoLine(doc ? RowOfShownLine(*doc, std::min(dlg.m_nLine, last)).Get() : dlg.m_nLine);
}
