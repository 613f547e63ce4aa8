#include "window_host.h"

#include <QCoreApplication>
#include <QMessageBox>

void ShowInformationBox(QWidget* parent, const QString& sTitle, const QString& sText) {
  QMessageBox box(QMessageBox::Information, sTitle, sText, QMessageBox::Ok, parent);
  box.exec();
}

void WindowHost::DoEvents() {
  QCoreApplication::processEvents();
}

// Every message is the same information box, whatever its kind.
void WindowHost::ShowMessage(Fonctions::MessageKind, const std::string& sTitle,
                             const std::string& sText) {
  showMessage_(window_, QString::fromStdString(sTitle), QString::fromStdString(sText));
}
