#include "cut_text_tooltips.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QToolTip>

namespace {

// Shows sText when it is cut, hides any tooltip otherwise.
bool ShowWhenCut(QHelpEvent* event, QWidget* widget, bool bCut, const QString& sText) {
  if (bCut) {
    QToolTip::showText(event->globalPos(), sText, widget);
  } else {
    QToolTip::hideText();
    event->ignore();
  }
  return true;
}

// Whether the view shows less than the whole text of the entry.
bool EntryCut(const QAbstractItemView* view, const QModelIndex& index) {
  const QRect shown = view->visualRect(index).intersected(view->viewport()->rect());
  // The room the whole text needs, asked without a rectangle to fit in.
  QStyleOptionViewItem option;
  option.initFrom(view->viewport());
  option.rect = QRect();
  return view->itemDelegateForIndex(index)->sizeHint(option, index).width() > shown.width();
}

// Whether sText is wider than the box of comboBox.
bool WiderThanBox(const QComboBox* comboBox, const QString& sText) {
  QStyleOptionComboBox option;
  option.initFrom(comboBox);
  option.editable = comboBox->isEditable();
  const QRect field = comboBox->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                        QStyle::SC_ComboBoxEditField, comboBox);
  return QFontMetrics(comboBox->font()).horizontalAdvance(sText) > field.width();
}

// For the keyboard, which brings up no tooltip of its own: sText under the widget's area at
// where, when it is cut.
void ShowForFocus(QWidget* widget, const QRect& where, bool bCut, const QString& sText) {
  if (bCut) {
    QToolTip::showText(widget->mapToGlobal(where.bottomLeft()), sText, widget);
  } else {
    QToolTip::hideText();
  }
}

bool IsNavigationKey(int key) {
  return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
         key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End;
}

}  // namespace

void CutTextToolTips::Install(QAbstractItemView* view) {
  view->viewport()->installEventFilter(new CutTextToolTips(view, view, nullptr));
}

void CutTextToolTips::Install(QComboBox* comboBox) {
  comboBox->installEventFilter(new CutTextToolTips(comboBox, nullptr, comboBox));
  QAbstractItemView* list = comboBox->view();
  list->viewport()->installEventFilter(new CutTextToolTips(list, list, comboBox));
  // Keys reach the list itself, not its viewport.
  list->installEventFilter(new CutTextToolTips(list, list, comboBox));
}

bool CutTextToolTips::eventFilter(QObject* watched, QEvent* event) {
  // A tooltip goes at the next key or change of focus, so one for the keyboard is shown after
  // them: once the box has the focus, or once an arrow is released.
  const bool arrowReleased =
      event->type() == QEvent::KeyRelease && IsNavigationKey(static_cast<QKeyEvent*>(event)->key());
  if (comboBox_ && watched == comboBox_ && (event->type() == QEvent::FocusIn || arrowReleased)) {
    QTimer::singleShot(0, comboBox_, [box = comboBox_] {
      ShowForFocus(box, box->rect(), WiderThanBox(box, box->currentText()), box->currentText());
    });
  }
  if (comboBox_ && view_ && watched == view_ && arrowReleased) {
    const QModelIndex entry = view_->currentIndex();
    const QString text = entry.data(Qt::DisplayRole).toString();
    ShowForFocus(view_->viewport(), view_->visualRect(entry), WiderThanBox(comboBox_, text), text);
  }
  if (event->type() != QEvent::ToolTip) {
    return QObject::eventFilter(watched, event);
  }
  auto* help = static_cast<QHelpEvent*>(event);
  if (!view_) {
    const QString text = comboBox_->currentText();
    return ShowWhenCut(help, comboBox_, WiderThanBox(comboBox_, text), text);
  }
  const QModelIndex index = view_->indexAt(help->pos());
  if (!index.isValid()) {
    return QObject::eventFilter(watched, event);
  }
  const QString text = index.data(Qt::DisplayRole).toString();
  const bool cut = comboBox_ ? WiderThanBox(comboBox_, text) : EntryCut(view_, index);
  return ShowWhenCut(help, view_->viewport(), cut, text);
}
