#include "engine_path.h"

#include <QDir>

#include "naming.h"

std::string EnginePath(const QString& sFolder, const QString& sName) {
  return QDir::toNativeSeparators(sFolder).toStdString() + Fonctions::kSeparator +
         sName.toStdString();
}
