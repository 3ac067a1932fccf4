// The framework's document: a path, its views, and the open step that hands a
// readable file to Serialize.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/cmdtarget.h"

class CView;

// The open file as the document's load step sees it: a descriptor opened for
// reading and its size, and whether loading it failed (after the message).
// Storing is never asked for.
struct CArchive {
    int m_fd = -1;
    int64_t m_nSize = 0;
    bool m_bFailed = false;
};

class CDocument : public CCmdTarget {
public:
    virtual ~CDocument() = default;

    const std::string& GetPathName() const { return m_strPathName; }
    void SetPathName(const std::string& path) { m_strPathName = path; }

    // A new, empty document: no path.
    virtual bool OnNewDocument();
    // Opens path for reading (a regular file only), runs Serialize on it and
    // takes the path. On failure the framework's message is shown, the
    // document is unchanged and the result is false; after a failed load the
    // document is left with no path (Serialize leaves it empty).
    virtual bool OnOpenDocument(const char* path);
    virtual void Serialize(CArchive& ar) = 0;
    // Tells why path could not be opened; by default in a stop box.
    virtual void ReportLoadError(const std::string& text);
    // The path already open is opened again: read it afresh.
    virtual bool OnReopenDocument() { return OnOpenDocument(m_strPathName.c_str()); }

    // What the window's title adds to the file's name (what the file holds, when
    // it is not plain text); empty by default.
    virtual std::string TitleNote() const { return {}; }

    // path opened for reading as OnOpenDocument opens it (a regular file
    // only), its status into st; -1 after the message that says why not.
    int OpenToRead(const char* path, struct stat* st);

    // Whether st (from stat) is the file the document was opened on.
    bool IsOpenedFile(const struct stat& st) const;

    // A file that must never be written to (the readme): the document only reads it.
    void SetReadOnly(bool readOnly) { m_bReadOnly = readOnly; }
    bool IsReadOnly() const { return m_bReadOnly; }

    void AddView(CView* view);
    void RemoveView(CView* view);
    CView* GetFirstView() const { return m_viewList.empty() ? nullptr : m_viewList.front(); }
    const std::vector<CView*>& GetViews() const { return m_viewList; }

protected:
    std::string m_strPathName;
    // Device and inode of the file opened: the path may come to name another.
    uint64_t m_nFileDev = 0, m_nFileIno = 0;
    bool m_bReadOnly = false;
    std::vector<CView*> m_viewList;
};
