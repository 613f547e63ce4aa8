/*
 * An event filter that stays installed from construction and acts only while on_ is set: input
 * events are then swallowed and the guarded widgets take no focus. The widgets are collected once,
 * in the constructor, so children the control gains later are not covered.
 */
#include "input_guard.h"

#include <QEvent>
#include <QWidget>

InputGuard::InputGuard(QWidget* control) : QObject(control) {
  QList<QWidget*> widgets = control->findChildren<QWidget*>();
  widgets.prepend(control);
  for (QWidget* widget : widgets) {
    widget->installEventFilter(this);
    guarded_.append({widget, widget->focusPolicy()});
  }
}

void InputGuard::SetOn(bool bOn) {
  // A second SetOn(true) would save NoFocus as the policy and lose the one to restore.
  if (bOn == on_) {
    return;
  }
  on_ = bOn;
  for (Guarded& guarded : guarded_) {
    if (bOn) {
      guarded.policy = guarded.widget->focusPolicy();
    }
    // Without focus, neither Tab nor a click brings the keyboard here.
    guarded.widget->setFocusPolicy(bOn ? Qt::NoFocus : guarded.policy);
  }
}

bool InputGuard::eventFilter(QObject* watched, QEvent* event) {
  if (!on_) {
    return QObject::eventFilter(watched, event);
  }
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::Wheel:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      return true;
    default:
      return QObject::eventFilter(watched, event);
  }
}
