#include "message_boxes.h"

#include <QMessageBox>
#include <QPushButton>

void ShowInformationBox(QWidget* parent, const QString& sTitle, const QString& sText) {
  QMessageBox box(QMessageBox::Information, sTitle, sText, QMessageBox::Ok, parent);
  box.exec();
}

bool AskStopQuestion(QWidget* parent) {
  QMessageBox box(parent);
  box.setIcon(QMessageBox::Question);
  box.setWindowTitle(QStringLiteral("Morcelo !!"));
  box.setText(QStringLiteral(" Une commande est en cours. Voulez-vous l'arrêter ?"));
  const QPushButton* yes = box.addButton(QStringLiteral("Oui"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("Non"), QMessageBox::NoRole);
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}
