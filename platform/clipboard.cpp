#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>
#include <new>
#include <optional>

#include "platform/x11_selection.h"
#include "text/codepage.h"

namespace {

const QString kTextMime = QStringLiteral("text/plain");
const QString kUtf8Mime = QStringLiteral("text/plain;charset=utf-8");

// One copy's bytes and what they convert to, shared by the clipboard and the
// selection.
class CCopiedText {
public:
    CCopiedText(Encoding enc, const QByteArray& bytes)
        : m_encoding(enc), m_rawMime(QStringLiteral("text/plain;charset=") + QLatin1String(CharsetName(enc))),
          m_bytes(bytes)
    {
    }

    QStringList Formats() const
    {
        QStringList list{kTextMime, kUtf8Mime};
        if (m_rawMime != kUtf8Mime)
            list.append(m_rawMime);
        return list;
    }
    // The bytes of a format as a reader takes them (null for a format not
    // offered, or for a text that finds no memory).
    const QByteArray* BytesOf(const QString& mime) const
    {
        if (mime == m_rawMime && mime != kUtf8Mime)
            return &m_bytes;
        if (mime != kTextMime && mime != kUtf8Mime)
            return nullptr;
        try {
            if (!m_utf8)
                m_utf8 = ToUtf8(m_encoding, m_bytes);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        return &*m_utf8;
    }

private:
    Encoding m_encoding;
    QString m_rawMime;
    QByteArray m_bytes;
    mutable std::optional<QByteArray> m_utf8;
};

class CClipboardText : public QMimeData {
public:
    explicit CClipboardText(std::shared_ptr<const CCopiedText> text) : m_text(std::move(text)) {}

    QStringList formats() const override { return m_text->Formats(); }
    bool hasFormat(const QString& mime) const override { return m_text->Formats().contains(mime); }

protected:
    // Text as a string for this program's own readers, the bytes for every other.
    QVariant retrieveData(const QString& mime, QMetaType type) const override
    {
        const QByteArray* bytes = m_text->BytesOf(mime);
        if (!bytes)
            return QVariant();
        if (mime != kTextMime || type.id() == QMetaType::QByteArray)
            return *bytes;
        try {
            return QString::fromUtf8(*bytes);
        } catch (const std::bad_alloc&) {
            return QVariant();  // the reader gets nothing rather than a crash
        }
    }

private:
    std::shared_ptr<const CCopiedText> m_text;
};

}  // namespace

void SetClipboardBytes(Encoding enc, const QByteArray& bytes)
{
    const auto text = std::make_shared<const CCopiedText>(enc, bytes);
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        if (mode == QClipboard::Selection && !clipboard->supportsSelection())
            break;
        auto* content = new CClipboardText(text);
        clipboard->setMimeData(content, mode);
        ServeInPieces(mode, content, [text](const QString& mime) { return text->BytesOf(mime); });
    }
}
