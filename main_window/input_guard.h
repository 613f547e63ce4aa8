// Keeps the user's keys, clicks and wheel away from a control while it is on, and the keyboard
// focus too, without greying the control out.
#pragma once

#include <QList>
#include <QObject>
#include <Qt>

class QWidget;

class InputGuard : public QObject {
  Q_OBJECT

 public:
  // Guards control and the widgets inside it (an editable drop-down's line edit).
  explicit InputGuard(QWidget* control);

  void SetOn(bool bOn);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Guarded {
    QWidget* widget;
    Qt::FocusPolicy policy;
  };
  QList<Guarded> guarded_;
  bool on_ = false;
};
