#include "application_identity.h"

#include <QGuiApplication>
#include <QIcon>

void SetApplicationIdentity() {
  // The name of the installed desktop entry, less ".desktop": desktops match windows to it.
  QGuiApplication::setDesktopFileName(QStringLiteral("fr.morcelo.Morcelo"));
  QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/morcelo.svg")));
}
