// What the window tests share: a Form1 whose messages are recorded instead of shown, and the
// controls found by their names.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTest>
#include <QWidget>

#include "form1.h"

struct Message {
  QString title;
  QString text;
  bool operator==(const Message&) const = default;
};

inline char* toString(const Message& message) {
  return QTest::toString(message.title + QStringLiteral(" | ") + message.text);
}

class RecordingForm {
 public:
  RecordingForm()
      : form_([this](QWidget*, const QString& sTitle, const QString& sText) {
          messages_.append({sTitle, sText});
        }) {}

  Form1& form() { return form_; }
  const QList<Message>& messages() const { return messages_; }
  void clearMessages() { messages_.clear(); }

  template <typename Control>
  Control* control(const char* name) {
    Control* found = form_.findChild<Control*>(QLatin1String(name));
    if (!found) {
      qFatal("no control %s", name);
    }
    return found;
  }

 private:
  QList<Message> messages_;
  Form1 form_;
};

inline void WriteFile(const QString& sPath, const QByteArray& bytes) {
  QFile file(sPath);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    qFatal("cannot write %s", qPrintable(sPath));
  }
}

inline QByteArray ReadFile(const QString& sPath) {
  QFile file(sPath);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bytes that differ from piece to piece, so that a piece in the wrong place shows.
inline QByteArray Pattern(qsizetype size) {
  QByteArray bytes(size, '\0');
  for (qsizetype i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 7 + i / 1024) % 251);
  }
  return bytes;
}
