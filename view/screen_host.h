// The document's host in the program: errors as stop boxes, the count of
// lines in status pane 1 (its tooltip telling the encoding), notices in
// pane 0, the wait cursor and the bounded message pump; what the views must
// learn goes to the document's text views at once. It holds nothing, so one
// serves every document for the program's life.
#pragma once

#include "document/doc_host.h"

CDocHost& ScreenHost();
