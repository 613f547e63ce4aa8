// File names as the system has them, and as the window shows them. Off Windows a name is any
// bytes but '/' and NUL: one that is not valid UTF-8 is still the user's file, and a command
// must get its very bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace file_names {

// A path or name in the system's bytes as text that gives them back: valid UTF-8 as it reads,
// and each byte that is not part of it as the lone surrogate U+DC80 to U+DCFF (as Python's
// "surrogateescape" does). Such a text is the window's own form of a path; Qt's file calls,
// which would lose the bytes, never get one that holds an escape.
QString FromNative(const QByteArray& bytes);
QByteArray ToNative(const QString& text);
// Whether the text holds an escaped byte.
bool HasEscapes(const QString& text);

// The names of the visible files, or folders, of sFolder (the window's form): regular files (or
// folders), links to them included, no name beginning with a dot; in the system's bytes (UTF-8
// on Windows). Empty when the folder cannot be read.
std::vector<QByteArray> VisibleFilesIn(const QString& sFolder);
std::vector<QByteArray> VisibleFoldersIn(const QString& sFolder);
// Whether sFolder (the window's form) is a folder whose entries this process may list.
bool CanList(const QString& sFolder);

// How a name shows in a list: a byte that is not part of valid UTF-8 as U+FFFD, and a control
// character as its visible picture (U+2400 to U+241F, U+2421 for DEL), so that a line break
// never makes a second line.
QString Shown(const QByteArray& name);
QString Shown(const QString& name);

}  // namespace file_names
