/*
 * Builds the Exec value that starts a program by quoting its path as a shell word and then
 * escaping that word for the file, and puts the value into an existing desktop entry in place of
 * the old program.
 */
#include "document/exec_line.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

QByteArray ExecProgram(const QString& program, ExecFile file)
{
    const QByteArray path = QFile::encodeName(QFileInfo(program).absoluteFilePath());
    // Bytes that are no UTF-8 are replaced in the decoding, so such a path does not come back the
    // same.
    if (QString::fromUtf8(path).toUtf8() != path)
        return QByteArray();
    static const QByteArray plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-,:@=";
    bool needsQuotes = path.isEmpty();
    for (char c : path)
        needsQuotes = needsQuotes || !plain.contains(c);
    QByteArray word;
    if (needsQuotes) {
        word = "\"";
        for (char c : path) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                word += '\\';
            word += c;
        }
        word += '"';
    } else {
        word = path;
    }
    QByteArray value;
    // This comes second because a reader undoes it first: a $ in the path is \$ in the word and
    // \\$ in the file.
    for (char c : word) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        case '%': value += file == ExecFile::DesktopEntry ? "%%" : "%"; break;
        default: value += c;
        }
    }
    return value;
}

QByteArray DesktopEntryFor(const QByteArray& entry, const QString& program)
{
    const QByteArray exec = ExecProgram(program, ExecFile::DesktopEntry);
    if (exec.isEmpty())
        return QByteArray();
    QList<QByteArray> lines = entry.split('\n');
    for (QByteArray& line : lines) {
        if (!line.startsWith("Exec="))
            continue;
        // The space stays with the arguments: Exec=zabo %F becomes Exec=/opt/zabo %F.
        const qsizetype space = line.indexOf(' ');
        line = "Exec=" + exec + (space < 0 ? QByteArray() : line.mid(space));
    }
    return lines.join('\n');
}
