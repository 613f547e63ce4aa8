// Paths as the engine takes them: UTF-8 text with the system's separators.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>

// The folder (Qt's form), one separator and the name, joined as they stand: at a root the
// separator is doubled, which the system reads as one.
std::string EnginePath(const QString& sFolder, const QString& sName);
// The same for a name in the system's own bytes (UTF-8 on Windows), kept as they are.
std::string EnginePath(const QString& sFolder, const QByteArray& name);
