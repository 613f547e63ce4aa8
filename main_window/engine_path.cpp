/*
 * Turns the folder back into the system's bytes and appends a separator and the name's bytes, text
 * names going through UTF-8 first.
 */
#include "engine_path.h"

#include <QDir>

#include "file_names.h"
#include "naming.h"

std::string EnginePath(const QString& sFolder, const QString& sName) {
  return EnginePath(sFolder, sName.toUtf8());
}

std::string EnginePath(const QString& sFolder, const QByteArray& name) {
  return file_names::ToNative(QDir::toNativeSeparators(sFolder)).toStdString() +
         Fonctions::kSeparator + name.toStdString();
}
