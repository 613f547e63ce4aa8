#include "cut_text_tooltips.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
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

}  // namespace

void CutTextToolTips::Install(QAbstractItemView* view) {
  view->viewport()->installEventFilter(new CutTextToolTips(view, view, nullptr));
}

void CutTextToolTips::Install(QComboBox* comboBox) {
  comboBox->installEventFilter(new CutTextToolTips(comboBox, nullptr, comboBox));
  QAbstractItemView* list = comboBox->view();
  list->viewport()->installEventFilter(new CutTextToolTips(list, list, comboBox));
}

bool CutTextToolTips::eventFilter(QObject* watched, QEvent* event) {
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
