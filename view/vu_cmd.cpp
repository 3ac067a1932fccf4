// The view's command table.
#include "document/line_number.h"
#include "res/resource.h"
#include "view/vu.h"

// Answers two kinds of call for one command id: with pUI set it only reports the command's state
// (enabled or checked), and with pUI null it runs the command. A true return means the id belongs
// to this table, even if nothing was done; an id not listed returns false and changes nothing.
bool CVu::OnCmdMsg(int nID, CCmdUI* pUI)
{
    switch (nID) {
    // The enabled state is no guard for the run path: OnEditCopy tests CanCopy() again, so a
    // command sent with nothing to copy does nothing.
    case ID_EDIT_COPY:
        if (pUI)
            pUI->Enable(CanCopy());
        else
            OnEditCopy();
        return true;
    case ID_VIEW_LINENUMBER:
        if (pUI)
            pUI->SetCheck(m_bLineNumber ? 1 : 0);
        else
            OnViewLineNumber();
        return true;
    case ID_VIEW_COUNT_FROM_ONE:
        if (pUI)
            pUI->SetCheck(g_bCountFromOne ? 1 : 0);
        else
            OnViewCountFromOne();
        return true;
    // No state to report: a query is still claimed, with pUI left untouched.
    case ID_VIEW_FONT:
        if (!pUI)
            OnViewFont();
        return true;
    case ID_VIEW_HIGHLIGHT:
        if (!pUI)
            OnViewHighlight();
        return true;
    case ID_JUMP:
        if (!pUI)
            OnJump();
        return true;
    case ID_TIME_JUMP:
        if (pUI)
            pUI->Enable(HasStamps());
        else
            OnTimeJump();
        return true;
    // Find and ID_SEARCH_ABORT read the same flag in opposite senses, so exactly one of them is
    // enabled for a given m_bSearching.
    case ID_EDIT_FIND:
        if (pUI)
            pUI->Enable(!m_bSearching);
        else
            OnEditFind();
        return true;
    case ID_FIND_NEXT_KEY:
        if (!pUI)
            OnFindNextKey();
        return true;
    case ID_FIND_PREV_KEY:
        if (!pUI)
            OnFindPrevKey();
        return true;
    case ID_BOOKMARK_TOGGLE:
        if (!pUI)
            OnBookmarkToggle();
        return true;
    case ID_BOOKMARK_NEXT:
        if (!pUI)
            OnBookmarkNext();
        return true;
    case ID_BOOKMARK_PREV:
        if (!pUI)
            OnBookmarkPrev();
        return true;
    case ID_BOOKMARK_COPY:
        if (pUI)
            pUI->Enable(HasBookmarks());
        else
            OnCopyBookmarks();
        return true;
    case ID_SEARCH_ABORT:
        if (pUI)
            pUI->Enable(m_bSearching != 0);
        else
            OnSearchAbort();
        return true;
    default:
        return false;
    }
}
