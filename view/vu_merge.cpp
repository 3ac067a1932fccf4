// The view of logs merged by time: which file each row comes from, in the
// gutter and in the part pane.
#include "document/doc.h"
#include "document/merged_logs.h"
#include "platform/messages.h"
#include "view/vu.h"

namespace {

constexpr int kFileBandWidth = 3;  // pixels of a file's band

// The files' colours, told apart at a glance and on white; a merge of more
// files takes them again.
const QColor kFileColours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e), QColor(0x2c, 0xa0, 0x2c),
                               QColor(0xd6, 0x27, 0x28), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                               QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf)};

const CMergedLogs* MergeOf(const CDoc* doc) { return doc ? doc->Merged() : nullptr; }

}  // namespace

bool CVu::ShowsGutter() const { return m_bLineNumber || MergeOf(GetDocument()); }

int CVu::FileColumnWidth(CDC* pDC) const
{
    if (!MergeOf(GetDocument()))
        return 0;
    // The short name's columns and a space, in digits.
    const std::string sample(CMergedLogs::kShortNameColumns + 1, '0');
    return pDC->GetTextExtent(sample.c_str(), static_cast<int>(sample.size())) + kFileBandWidth;
}

int CVu::DrawFileColumn(CDC* pDC, int x, int y, int row)
{
    const CMergedLogs* merge = MergeOf(GetDocument());
    if (!merge)
        return x;
    // Without numbers the name's cell reaches the band.
    const int width = m_bLineNumber ? FileColumnWidth(pDC) - kFileBandWidth : m_nGutterWidth;
    const std::string name = row < merge->Rows() ? merge->ShortName(merge->At(Row(row)).file) : std::string();
    pDC->SetTextColor(GetSysColor(COLOR_HIGHLIGHT));
    pDC->SetTabOrigin(x);
    // A file's name is UTF-8, whatever the text is read in.
    pDC->SetEncoding(Encoding::Utf8);
    RowTextOut(pDC, x, y, CRect{x, y, x + width, y + m_nLineHeight}, name.c_str(), static_cast<int>(name.size()));
    pDC->SetEncoding(TextEncoding());
    return x + width;
}

void CVu::DrawFileBand(CDC* pDC, int x, int y, int row)
{
    const CMergedLogs* merge = MergeOf(GetDocument());
    if (!merge || row >= merge->Rows())
        return;
    const int file = merge->At(Row(row)).file;
    const CRect band{x - kFileBandWidth, y, x, y + m_nLineHeight};
    const QColor back = pDC->SetBkColor(kFileColours[file % std::size(kFileColours)]);
    pDC->ExtTextOut(band.left, y, ETO_OPAQUE, &band, "", 0);
    pDC->SetBkColor(back);
}

std::string CVu::CaretFileName() const
{
    const CMergedLogs* merge = MergeOf(GetDocument());
    if (!merge || merge->Rows() <= 0)
        return {};
    const std::string& path = merge->Path(merge->At(Row(std::min(m_nCaretLine, merge->Rows() - 1))).file);
    return path.substr(path.rfind('/') + 1);
}
