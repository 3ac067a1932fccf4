// A window's standard input as its document: the input goes to a spool
// file (app/spool.h) through a copier process (app/input_copier.h), and the
// window shows the spool as it shows any file it follows, read-only, out of
// the recent-file list, titled "標準入力" and with the newest line in view.
// When the input ends the window stays; once it shows every byte the
// status line says so and the title ends in "(終了)". The spool is removed,
// and the copier ended, when this object goes: when the window closes, or
// when another file becomes its document.
#pragma once

#include <QObject>

#include <cstdint>
#include <string>

#include "app/input_copier.h"
#include "app/spool.h"

class CDoc;
class CDocument;
class CFrameWnd;

class CStdinDocument : public QObject {
public:
    static constexpr char kTitle[] = "標準入力";
    static constexpr char kEndedTitle[] = "標準入力 (終了)";

    CStdinDocument();
    ~CStdinDocument() override;

    // Makes the spool and starts the copier on input (the copier's from
    // then on). False after the message.
    bool Start(int input);
    // The document now shows the spool in frame: news of the input go there.
    void Shown(CDoc* doc, CFrameWnd* frame);

    const std::string& SpoolPath() const { return m_spool.Path(); }
    // Whether doc has the spool open.
    bool IsShownBy(const CDocument* doc) const;
    bool IsShown() const { return m_pDoc != nullptr; }
    bool InputEnded() const { return m_bEnded; }

private:
    void OnNews(const CInputCopier::News& news);
    // Once the document has indexed the whole spool: the title and the notice.
    void ShowTheEnd();

    CSpool m_spool;
    CInputCopier m_copier;
    CDoc* m_pDoc = nullptr;
    CFrameWnd* m_pFrame = nullptr;
    CInputCopier::News m_end;
    bool m_bEnded = false;
    int64_t m_nLastIndexedEnd = -1;
};
