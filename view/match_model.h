// The rows of the match list: the sorted numbers of the matching lines, 4
// bytes a row, and their text read on demand through a descriptor of the
// list's own, so that the document's read-ahead keeps serving the page.
#pragma once

#include <QAbstractListModel>
#include <QByteArray>

#include <cstdint>
#include <vector>

class CDoc;

class CMatchModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit CMatchModel(QObject* parent = nullptr);
    ~CMatchModel() override;

    // No rows; text is read from doc's file from now on (none: no text).
    void Reset(CDoc* doc);
    void Append(const std::vector<uint32_t>& lines);
    int Line(int row) const { return static_cast<int>(m_aLines[row]); }
    // The line's text without its line end, as the document reads it.
    QByteArray LineText(int line) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // "line: text", decoded.
    QVariant data(const QModelIndex& index, int role) const override;

private:
    CDoc* m_pDoc = nullptr;
    int m_fd = -1;
    std::vector<uint32_t> m_aLines;
};
