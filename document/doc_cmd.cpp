// The document's commands and the calls of the automation interface.
#include <sys/stat.h>

#include <cstdio>

#include "document/doc.h"
#include "res/resource.h"
#include "platform/appstate.h"
#include "platform/messages.h"

bool CDoc::OnCmdMsg(int nID, CCmdUI* pUI)
{
    switch (nID) {
    case ID_AUTOSCROLL:
        if (!pUI) {
            OnAutoScroll();
        } else {
            pUI->Enable(AfxIsServer());
            pUI->SetCheck(AfxIsServer() && m_bAutoScroll ? 1 : 0);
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
        return CDocument::OnCmdMsg(nID, pUI);
    }
}

void CDoc::OnAutoScroll()
{
    m_bAutoScroll = !m_bAutoScroll;
}

bool CDoc::Open(const char* path)
{
    ResetIndex();
    if (!path)
        path = "";
    // A failed open leaves no file behind: later appends go nowhere.
    auto fail = [this] {
        if (!AfxOpenDocumentFile(nullptr))
            OnNewDocument();
        return false;
    };
    if (RefuseRiskyWrite(path))
        return fail();
    struct stat st {};
    if (::stat(path, &st) != 0 && !CreateFile(path))
        return fail();
    // Reports its own failure.
    if (!AfxOpenDocumentFile(path))
        return fail();
    return true;
}

void CDoc::OnTestAppend()
{
    static bool s_bFirst = true;
    if (s_bFirst) {
        s_bFirst = false;
        if (FILE* fp = std::fopen("foo.txt", "w"))
            std::fclose(fp);
        Open("foo.txt");
    }
    for (int i = 0; i < 80; ++i) {
        char line[128];
        std::snprintf(line, sizeof line, "%daaaaaaa\r\n", i);
        Append(line);
    }
}
