// The document's commands and the calls of the automation interface.
#include <sys/stat.h>

#include <cstdio>

#include "document/doc.h"
#include "res/resource.h"
#include "platform/appstate.h"

bool CDoc::OnCmdMsg(int nID, CCmdUI* pUI)
{
    switch (nID) {
    case ID_AUTOSCROLL:
        if (!pUI) {
            OnAutoScroll();
        } else {
            // Every followed file's lines arrive live, not only a client's.
            const bool live = AfxIsServer() || IsFollowing();
            pUI->Enable(live);
            pUI->SetCheck(live && m_bAutoScroll ? 1 : 0);
        }
        return true;
    case ID_TEST_APPEND:
        if (!pUI)
            OnTestAppend();
        return true;
    case ID_ENCODING_AUTO:
    case ID_ENCODING_SJIS:
    case ID_ENCODING_UTF8: {
        const auto choice = static_cast<EncodingChoice>(nID - ID_ENCODING_AUTO);
        if (!pUI)
            SetEncodingChoice(choice);
        else
            pUI->SetCheck(m_encodingChoice == choice);
        return true;
    }
    default:
        return OnStampCmdMsg(nID, pUI) || CDocument::OnCmdMsg(nID, pUI);
    }
}

void CDoc::OnAutoScroll()
{
    m_bAutoScroll = !m_bAutoScroll;
    m_bAutoScrollIsSetting = true;
}

void CDoc::AutoScrollForThisWindow()
{
    m_bAutoScroll = 1;
    m_bAutoScrollIsSetting = false;
}

bool CDoc::Open(const char* path)
{
    if (!path)
        path = "";
    // The document's own open runs (a merge's files open, letting messages
    // through): replacing the document under it is refused.
    if (m_bIndexing)
        return false;
    // A failed open leaves no file behind: later appends go nowhere.
    auto fail = [this] {
        if (!AfxOpenDocumentFile(nullptr))
            OnNewDocument();
        return false;
    };
    struct stat st {};
    const bool exists = ::stat(path, &st) == 0;
    // The file already open: the display starts empty again, and only what is
    // added from now on shows (the client's way of clearing it).
    const bool same = exists && IsOpenedFile(st);
    ResetIndex();
    if (same) {
        // Line numbers count from the old end now: no bookmark applies.
        CloseBookmarks();
        m_nIndexedEnd = st.st_size;
        return true;
    }
    if (!exists && !CreateFile(path, true))
        return fail();
    // Reports its own failure. The client appends right after the answer:
    // it comes once the index is whole.
    if (!AfxOpenDocumentFile(path))
        return fail();
    WaitForIndex();
    return true;
}

void CDoc::OnTestAppend()
{
    static bool s_bFirst = true;
    if (s_bFirst) {
        s_bFirst = false;
        // Made when there is none; a foo.txt the user has keeps its lines and
        // gets these after them.
        Open("foo.txt");
    }
    for (int i = 0; i < 80; ++i) {
        char line[128];
        std::snprintf(line, sizeof line, "%daaaaaaa\r\n", i);
        Append(line);
    }
}
