// Full texts as tooltips where a narrow control cuts them: an entry of a list, or an entry of a
// drop-down, shown in its box or in its list.
#pragma once

#include <QObject>

class QAbstractItemView;
class QComboBox;

class CutTextToolTips : public QObject {
  Q_OBJECT

 public:
  // An entry of view whose text the view cuts.
  static void Install(QAbstractItemView* view);
  // An entry of comboBox wider than its box, in the box and in its list: the list's width is the
  // style's (some widen it to the longest entry, up to the screen), the box's is fixed. Such an
  // entry also shows when the keyboard reaches it: the box taking the focus, an arrow.
  static void Install(QComboBox* comboBox);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CutTextToolTips(QObject* parent, QAbstractItemView* view, QComboBox* comboBox)
      : QObject(parent), view_(view), comboBox_(comboBox) {}

  QAbstractItemView* view_;
  QComboBox* comboBox_;
};
