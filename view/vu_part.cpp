// The part pane: which file holds the caret's line, where a rotated log or
// several logs merged by time are shown as one.
#include "document/doc.h"
#include "platform/messages.h"
#include "view/vu.h"

void CVu::ShowCaretPart()
{
    const CDoc* doc = GetDocument();
    // A rotation renames the parts under a caret that stays: the name is
    // looked up each time, a search among a few parts.
    const std::string name = doc && doc->IsRotatedSet() ? doc->PartNameOfRow(Row(m_nCaretLine)) : CaretFileName();
    if (!name.empty())
        StatusShowPart(name.c_str());
    else if (m_bPartPaneShown)
        StatusShowPart(nullptr);
    m_bPartPaneShown = !name.empty();
}
