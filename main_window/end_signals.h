// The signals that end a session or the terminal the window was started from (SIGHUP and SIGTERM
// at logout, SIGINT for Ctrl-C), turned into a stop of the running command and the end of the
// program, as closing the window does but without asking: the command removes its temporary
// files, every earlier file stays as it was, and the program ends with 128 and the signal's
// number. A second signal ends the program at once; one ignored at the start (nohup) stays
// ignored. POSIX only; on Windows a window program is told of logoff by its window.
#pragma once

#include <QObject>

class QSocketNotifier;

// Called first in main(), before Qt starts any thread: until EndSignals takes them, the signals
// wait, so that they come to the window's thread, where a call they cut short is the engine's.
void HoldEndSignals();

class EndSignals : public QObject {
  Q_OBJECT

 public:
  // From now on the signals come here (from the event loop, through a pipe that the signal
  // handler writes to). One at a time in a process; the handlers before it come back with its
  // end.
  explicit EndSignals(QObject* parent = nullptr);
  ~EndSignals() override;

  // The first signal that came, or 0.
  int Received() const;

 signals:
  void SessionEnds();

 private:
  void Read();

  QSocketNotifier* notifier_ = nullptr;
};
