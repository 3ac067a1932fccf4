// The part pane: which file of a rotated log holds the caret's line.
#include "document/doc.h"
#include "platform/messages.h"
#include "view/vu.h"

void CVu::ShowCaretPart()
{
    const CDoc* doc = GetDocument();
    if (!doc || !doc->IsRotatedSet()) {
        if (m_bPartPaneShown)
            StatusShowPart(nullptr);
        m_bPartPaneShown = false;
        return;
    }
    // A rotation renames the parts under a caret that stays: the name is
    // looked up each time, a search among a few parts.
    m_bPartPaneShown = true;
    StatusShowPart(doc->PartNameOfRow(Row(m_nCaretLine)).c_str());
}
