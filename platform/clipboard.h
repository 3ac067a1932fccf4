// The system clipboard, and the X primary selection where there is one: a
// copy's bytes in the document's encoding go to both, offered as they are
// under their charset and as UTF-8 text (UTF8_STRING, "text/plain;charset=
// utf-8"). Valid UTF-8 is handed over without a copy; other bytes convert to
// UTF-8 once, when a reader first asks, for both places and every format.
#pragma once

#include <QByteArray>

#include "text/charset.h"

void SetClipboardBytes(Encoding enc, const QByteArray& bytes);
