// File names as the system has them, and as the window shows them. Off Windows a name is any
// bytes but '/' and NUL: one that is not valid UTF-8 is still the user's file, and a command
// must get its very bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace file_names {

// The names of the visible files of sFolder (Qt's form): regular files, links to them included,
// no name beginning with a dot; in the system's bytes (UTF-8 on Windows). Empty when the folder
// cannot be read.
std::vector<QByteArray> VisibleFilesIn(const QString& sFolder);

// How a name shows in a list: a byte that is not part of valid UTF-8 as U+FFFD, and a control
// character as its visible picture (U+2400 to U+241F, U+2421 for DEL), so that a line break
// never makes a second line.
QString Shown(const QByteArray& name);

// Whether Qt's text for the name gives its bytes back, so that Qt's file calls can take it.
bool IsText(const QByteArray& name);

}  // namespace file_names
