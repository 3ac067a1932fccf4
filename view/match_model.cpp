#include "view/match_model.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "document/doc.h"
#include "text/codepage.h"

CMatchModel::CMatchModel(QObject* parent) : QAbstractListModel(parent) {}

CMatchModel::~CMatchModel()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void CMatchModel::Reset(CDoc* doc)
{
    beginResetModel();
    m_aLines.clear();
    m_aLines.shrink_to_fit();
    if (m_fd >= 0)
        ::close(m_fd);
    m_pDoc = doc;
    m_fd = doc ? ::open(doc->GetPathName().c_str(), O_RDONLY | O_CLOEXEC) : -1;
    endResetModel();
}

void CMatchModel::Append(const std::vector<uint32_t>& lines)
{
    if (lines.empty())
        return;
    const int first = static_cast<int>(m_aLines.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(lines.size()) - 1);
    m_aLines.insert(m_aLines.end(), lines.begin(), lines.end());
    endInsertRows();
}

QByteArray CMatchModel::LineText(int line) const
{
    if (!m_pDoc || m_fd < 0 || line < 0 || line >= m_pDoc->m_nLines)
        return {};
    const int64_t start = m_pDoc->LineOffset(line);
    const int want = static_cast<int>(std::clamp<int64_t>(m_pDoc->LineOffset(line + 1) - start, 0, kLineBuffer));
    char raw[kLineBuffer];
    const ssize_t got = ::pread(m_fd, raw, want, start);
    if (got <= 0)
        return {};
    char text[kLineBuffer];
    const int len = CopyLineText(text, raw, static_cast<int>(got), m_pDoc->HasCrLineEnds(), m_pDoc->GetEncoding());
    return QByteArray(text, len);
}

int CMatchModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_aLines.size());
}

QVariant CMatchModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    const QByteArray text = LineText(Line(index.row()));
    return QString::number(Line(index.row())) + QStringLiteral(": ") + DecodeText(m_pDoc->GetEncoding(), text.constData(), text.size());
}
