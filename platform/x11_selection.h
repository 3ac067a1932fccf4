// Large copies on X11. The toolkit hands a selection of up to 16 MiB to its
// reader in one property, which the X server and the reader take about half
// as long again for as for the same bytes in pieces (the INCR protocol). So
// while the clipboard or the primary selection holds one of our copies, its
// text formats of more than one piece (256 KiB) are served here, in pieces,
// on the toolkit's own connection and thread; every other request (TARGETS,
// TIMESTAMP, MULTIPLE, STRING, small texts) stays the toolkit's. Elsewhere
// than on X11 nothing changes.
#pragma once

#include <QClipboard>

#include <functional>

class QByteArray;
class QMimeData;
class QString;

// The bytes of a format of the content, by its MIME name; null for a format
// it does not have. Called only while the content lives.
using SelectionBytes = std::function<const QByteArray*(const QString& mime)>;

// From now on, while content is what the toolkit holds for mode, requests
// for its formats of more than one piece are served in pieces.
void ServeInPieces(QClipboard::Mode mode, const QMimeData* content, SelectionBytes bytes);
