/*
 * Both boxes live on the stack and run their own event loop in exec(), so a call returns only once
 * the box is closed, while the program's other events are still handled.
 */
#include "message_boxes.h"

#include <QMessageBox>
#include <QPushButton>

#include "window_texts.h"

using window_texts::FromView;

void ShowInformationBox(QWidget* parent, const QString& sTitle, const QString& sText) {
  QMessageBox box(QMessageBox::Information, sTitle, sText, QMessageBox::Ok, parent);
  box.exec();
}

bool AskStopQuestion(QWidget* parent) {
  QMessageBox box(parent);
  box.setIcon(QMessageBox::Question);
  box.setWindowTitle(FromView(window_texts::kAskStopTitle));
  box.setText(FromView(window_texts::kAskStop));
  const QPushButton* yes = box.addButton(FromView(window_texts::kYes), QMessageBox::YesRole);
  QPushButton* no = box.addButton(FromView(window_texts::kNo), QMessageBox::NoRole);
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  // Escape or closing the box, as Form1::EndSession() does, counts as "Non".
  return box.clickedButton() == yes;
}
