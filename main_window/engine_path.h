// Paths as the engine takes them: UTF-8 text with the system's separators.
#pragma once

#include <QString>
#include <string>

// The folder (Qt's form), one separator and the name, joined as they stand: at a root the
// separator is doubled, which the system reads as one.
std::string EnginePath(const QString& sFolder, const QString& sName);
