// Several logs merged by time as the document (document/merged_logs.h).
#include "document/doc.h"
#include "document/merged_logs.h"

bool CDoc::OpenMerged(const std::vector<std::string>& paths)
{
    m_follow.Stop();
    CloseBookmarks();
    // No path first: the views' repaint of the reset opens no stream on
    // the file shown before.
    SetPathName("");
    ResetIndex();
    m_pMerged = std::make_unique<CMergedLogs>(
        m_host, m_index,
        CMergedLogs::Listener{[this](int count) { MergedRowsAdded(count); },
                              [this](int rowsBefore) { MergeRemade(rowsBefore); }});
    bool opened;
    {
        // Esc stops it; nothing else the user types or clicks gets in
        // meanwhile, since nothing may replace the document while its files open.
        CHostWait wait(m_host);
        CHostStoppable stoppable(m_host);
        m_bIndexing = true;
        opened = m_pMerged->Open(paths);
        m_bIndexing = false;
    }
    if (!opened) {
        ResetIndex();
        return false;
    }
    // The text is read as the first file's is; a document has one encoding.
    // Lines end at CR alone only where every file's do.
    m_detected = m_pMerged->Input(0).GetEncoding();
    m_bCrLineEnds = true;
    for (int file = 0; file < m_pMerged->Files(); ++file)
        m_bCrLineEnds = m_bCrLineEnds && m_pMerged->Input(file).HasCrLineEnds();
    ApplyEncoding();
    m_nIndexedEnd = m_pMerged->End();
    // A name no file has (opening one of the files then opens it alone), in
    // the first file's folder: the dialogs start there, and a copy saved of
    // the merge is offered under it.
    std::string name;
    for (const std::string& path : paths)
        name += (name.empty() ? "" : " + ") + path.substr(path.rfind('/') + 1);
    SetPathName(paths[0].substr(0, paths[0].rfind('/') + 1) + name);
    m_stampParser = CStampParser(m_pMerged->Input(0).GetStampFormat());
    m_bStampsSettled = true;
    ++m_nStampGeneration;
    m_host.Updated(*this, DocUpdate::StampFormat, 0);
    ShowFileTip();
    ShowCount();
    if (m_nLines > 0)
        m_host.Appended(*this, {m_nLines, AutoScroll::Off});
    return true;
}

void CDoc::MergedRowsAdded(int count)
{
    // The reader shows the rows it was made with: the next read takes the new ones.
    CloseStream();
    m_nIndexedEnd = m_pMerged->End();
    ShowCount();
    m_host.Appended(*this, {count, m_bAutoScroll ? AutoScroll::WhileAtEnd : AutoScroll::Off});
}

void CDoc::MergeRemade(int rowsBefore)
{
    CloseStream();
    m_nIndexedEnd = m_pMerged->End();
    DropBookmarksPastEnd();
    ++m_nStampGeneration;
    ShowCount();
    m_host.Updated(*this, DocUpdate::Reindexed, rowsBefore);
}
