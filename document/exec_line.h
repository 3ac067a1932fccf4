// The Exec lines of the files through which the desktop starts zabo: the
// bus's activation file and the desktop entry. Both files are read as
// desktop entries (there \s, \n, \t, \r and \\ are escapes, and any other
// backslash spoils the file), and the value is then split into words as a
// shell splits them.
#pragma once

#include <QByteArray>
#include <QString>

enum class ExecFile { Activation, DesktopEntry };

// program (made absolute) as the first word of an Exec value in file: as it
// is when it holds only plain characters, else in double quotes with ", `,
// $ and \ escaped; then escaped for the file. In a desktop entry a % is
// doubled, since %f and the like are field codes there. Empty when the path
// is no UTF-8, which both files are.
QByteArray ExecProgram(const QString& program, ExecFile file);

// entry, a desktop entry, with the program of its Exec line replaced by
// program (made absolute); the arguments after it stay. Empty when program
// cannot be named there.
QByteArray DesktopEntryFor(const QByteArray& entry, const QString& program);
