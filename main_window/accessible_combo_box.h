// What assistive technologies read of a drop-down: its name (the accessible name, or the label
// whose buddy it is), its value (the text it shows), its list and its line edit. Qt's own
// interface names a drop-down by its value off Windows, so "1400" or "/" is all a screen reader
// would announce.
#pragma once

#include <QAccessibleWidget>
#include <QString>

class QComboBox;

class AccessibleComboBox : public QAccessibleWidget {
 public:
  explicit AccessibleComboBox(QComboBox* comboBox);

  // Gives every drop-down of the program this interface; once is enough.
  static void InstallFactory();

  QString text(QAccessible::Text type) const override;
  QAccessible::State state() const override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* focusChild() const override;

  QStringList actionNames() const override;
  void doAction(const QString& actionName) override;

 private:
  QComboBox* comboBox() const;
};
