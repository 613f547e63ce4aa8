#include <QApplication>
#include <QByteArray>
#include <QStringList>
#include <optional>

#include "application_identity.h"
#include "end_signals.h"
#include "form1.h"
#include "window_command_line.h"

// morcelo [FICHIER|DOSSIER]: the window opens on that file or folder when it exists; --help and
// --version answer without it, so without a display. Ended by a signal (logout, Ctrl-C in its
// terminal), it exits with 128 and the signal's number.
int main(int argc, char* argv[]) {
  if (const std::optional<int> status = AnswerWithoutWindow(argc, argv)) {
    return *status;
  }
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
