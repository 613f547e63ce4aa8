#include <QApplication>
#include <QStringList>

#include "application_identity.h"
#include "form1.h"

// morcelo [FICHIER|DOSSIER]: the window opens on that file or folder when it exists.
int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  SetApplicationIdentity();
  Form1 window;
  if (const QStringList arguments = QApplication::arguments(); arguments.size() > 1) {
    window.OpenPath(arguments.at(1));
  }
  window.show();
  return QApplication::exec();
}
