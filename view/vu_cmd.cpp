// The view's command table.
#include "res/resource.h"
#include "view/vu.h"

bool CVu::OnCmdMsg(int nID, CCmdUI* pUI)
{
    switch (nID) {
    default:
        return false;
    }
}
