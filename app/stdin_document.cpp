/*
 * Joins the copier, the spool it writes and the document that shows the spool. Start prepares
 * folder, spool and copier in that order, each needing the one before. The end of the input and
 * the call of Shown may come in either order; whichever is later gets ShowTheEnd past its first
 * check, and that then calls itself by timer until the document has caught up.
 */
#include "app/stdin_document.h"

#include <sys/stat.h>

#include <QTimer>

#include <cerrno>
#include <cstdio>

#include "document/doc.h"
#include "platform/document.h"
#include "platform/frame.h"
#include "platform/errno_text.h"
#include "platform/messages.h"

CStdinDocument::CStdinDocument() : m_copier([this](const CInputCopier::News& news) { OnNews(news); }) {}

CStdinDocument::~CStdinDocument()
{
    // The copier first: nothing writes to the spool once its name is gone.
    m_copier.Stop();
    m_spool.Remove();
}

bool CStdinDocument::Start(int input)
{
    const std::string folder = SpoolFolder();
    if (!MakeSpoolFolder(folder)) {
        const std::string why = errno == EPERM ? "リンクか、他のユーザーのフォルダーか、他のユーザーも書き込めるフォルダーです。"
                                               : ErrnoText(errno);
        ErrorBox("標準入力を保存するフォルダー %s を使えません。\n%s", folder.c_str(), why.c_str());
        return false;
    }
    if (!m_spool.Create(folder)) {
        const GuardedFile& refused = m_spool.Failure();
        ErrorBox("標準入力を保存するファイルを %s に作れません。\n%s", folder.c_str(),
                 refused.risk != WriteRisk::None ? WriteRiskReason(refused.risk) : ErrnoText(refused.error).c_str());
        return false;
    }
    if (!m_copier.Start(input, m_spool.Fd())) {
        ErrorBox("標準入力を読むプロセスを始められません。\n%s", ErrnoText(errno).c_str());
        // The spool exists by now, so a copier that does not start must not leave it behind.
        m_spool.Remove();
        return false;
    }
    return true;
}

bool CStdinDocument::IsShownBy(const CDocument* doc) const
{
    struct stat st {};
    // Goes by the status of the open descriptor, not by the path; before a spool is created Fd()
    // is -1, fstat fails and the answer is false.
    return ::fstat(m_spool.Fd(), &st) == 0 && doc->IsOpenedFile(st);
}

void CStdinDocument::Shown(CDoc* doc, CFrameWnd* frame)
{
    m_pDoc = doc;
    m_pFrame = frame;
    m_pFrame->OnUpdateFrameTitle(kTitle);
    // The input ended before there was a document, so OnNews could only store the end.
    if (m_bEnded)
        ShowTheEnd();
}

void CStdinDocument::OnNews(const CInputCopier::News& news)
{
    // A box waits for the user; the news of the copier does not.
    CMessagesAfterwards later;
    if (!news.ended) {
        ErrorBox("標準入力を %s に保存できなくなりました。\n%s\nこれより後の入力は表示されません。",
                 m_spool.Path().c_str(), ErrnoText(news.writeError).c_str());
        return;
    }
    m_end = news;
    m_bEnded = true;
    ShowTheEnd();
}

void CStdinDocument::ShowTheEnd()
{
    if (!m_pDoc)
        return;
    // The follow sees the last bytes within moments; the end is told once
    // they are shown.
    struct stat st {};
    const int64_t size = ::fstat(m_spool.Fd(), &st) == 0 ? st.st_size : 0;
    if (m_pDoc->IndexedEnd() < size) {
        if (m_pDoc->IsIndexing()) {
            // With this as the context, Qt drops the pending call when the object is destroyed.
            QTimer::singleShot(10, this, [this] { ShowTheEnd(); });
            return;
        }
        // A look that indexes nothing new (the spool cannot be read) ends the wait.
        if (m_pDoc->IndexedEnd() != m_nLastIndexedEnd) {
            // With 500 bytes in the spool and 300 indexed, 300 is remembered and the document
            // looks again. If it then stands at 400 another round follows; if still at 300, the
            // end is told anyway.
            m_nLastIndexedEnd = m_pDoc->IndexedEnd();
            m_pDoc->OnFileChanged();
            QTimer::singleShot(0, this, [this] { ShowTheEnd(); });
            return;
        }
    }
    m_pFrame->OnUpdateFrameTitle(kEndedTitle);
    char notice[256];
    // Only the first case that applies is told, so a read error hides the count of lost bytes.
    if (m_end.cut)
        std::snprintf(notice, sizeof notice, "標準入力を読むプロセスが終了しました。ここまでの入力を表示しています");
    else if (m_end.readError != 0)
        std::snprintf(notice, sizeof notice, "標準入力を読めなくなりました。%s", ErrnoText(m_end.readError).c_str());
    else if (m_end.lost > 0)
        std::snprintf(notice, sizeof notice, "標準入力が終わりました。%llu バイトは保存できませんでした",
                      static_cast<unsigned long long>(m_end.lost));
    else
        std::snprintf(notice, sizeof notice, "標準入力が終わりました");
    StatusNotice(notice);
}
