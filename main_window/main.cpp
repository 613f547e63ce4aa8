#include <QApplication>
#include <QByteArray>
#include <QStringList>

#include "application_identity.h"
#include "end_signals.h"
#include "form1.h"

// morcelo [FICHIER|DOSSIER]: the window opens on that file or folder when it exists. Ended by a
// signal (logout, Ctrl-C in its terminal), it exits with 128 and the signal's number.
int main(int argc, char* argv[]) {
  HoldEndSignals();
  QApplication app(argc, argv);
  SetApplicationIdentity();
  const EndSignals endSignals;
  Form1 window;
  QObject::connect(&endSignals, &EndSignals::SessionEnds, &window, &Form1::EndSession);
#ifdef Q_OS_WIN
  if (const QStringList arguments = QApplication::arguments(); arguments.size() > 1) {
    window.OpenPath(arguments.at(1));
  }
#else
  // The argument's own bytes: a name that is not valid UTF-8 is still the user's file.
  if (argc > 1) {
    window.OpenNativePath(QByteArray(argv[1]));
  }
#endif
  window.show();
  const int status = QApplication::exec();
  return endSignals.Received() != 0 ? 128 + endSignals.Received() : status;
}
