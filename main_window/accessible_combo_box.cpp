#include "accessible_combo_box.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

namespace {

QAccessibleInterface* ComboBoxFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("QComboBox") && object && object->isWidgetType()) {
    return new AccessibleComboBox(static_cast<QComboBox*>(object));
  }
  return nullptr;
}

}  // namespace

AccessibleComboBox::AccessibleComboBox(QComboBox* comboBox)
    : QAccessibleWidget(comboBox, QAccessible::ComboBox) {}

void AccessibleComboBox::InstallFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(ComboBoxFactory);
    return true;
  }();
  (void)installed;
}

QComboBox* AccessibleComboBox::comboBox() const {
  return static_cast<QComboBox*>(widget());
}

QString AccessibleComboBox::text(QAccessible::Text type) const {
  if (type == QAccessible::Value) {
    return comboBox()->currentText();
  }
  QString text = QAccessibleWidget::text(type);
  if (type == QAccessible::Name && comboBox()->accessibleName().isEmpty()) {
    // Named by the label whose buddy it is, less the label's closing colon.
    while (text.endsWith(u':') || text.endsWith(u' ')) {
      text.chop(1);
    }
  }
  return text;
}

QAccessible::State AccessibleComboBox::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.focusable = true;
  state.expanded = comboBox()->view()->isVisible();
  state.editable = comboBox()->isEditable();
  return state;
}

// The list of offered entries, then the line edit of an editable drop-down.
int AccessibleComboBox::childCount() const {
  return comboBox()->isEditable() ? 2 : 1;
}

QAccessibleInterface* AccessibleComboBox::child(int index) const {
  if (index == 0) {
    return QAccessible::queryAccessibleInterface(comboBox()->view());
  }
  if (index == 1 && comboBox()->isEditable()) {
    return QAccessible::queryAccessibleInterface(comboBox()->lineEdit());
  }
  return nullptr;
}

int AccessibleComboBox::indexOfChild(const QAccessibleInterface* child) const {
  if (child->object() == comboBox()->view()) {
    return 0;
  }
  if (comboBox()->isEditable() && child->object() == comboBox()->lineEdit()) {
    return 1;
  }
  return -1;
}

QAccessibleInterface* AccessibleComboBox::focusChild() const {
  // The line edit never takes the focus itself (the drop-down does, for it), yet it is where
  // typing goes.
  return comboBox()->isEditable() ? child(1) : nullptr;
}

// Opening or closing the list, besides the actions of every widget.
QStringList AccessibleComboBox::actionNames() const {
  return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
}

void AccessibleComboBox::doAction(const QString& actionName) {
  if (actionName != showMenuAction() && actionName != pressAction()) {
    QAccessibleWidget::doAction(actionName);
    return;
  }
  if (comboBox()->view()->isVisible()) {
    comboBox()->hidePopup();
  } else {
    comboBox()->showPopup();
  }
}
