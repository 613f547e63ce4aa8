// What the window tests share: a Form1 whose messages are recorded instead of shown, and the
// controls found by their names.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTest>
#include <QWidget>

#include "form1.h"
#include "test_support.h"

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

// The shared file helpers, for the window's Qt types.
inline void WriteFile(const QString& sPath, const QByteArray& bytes) {
  morcelo_test::WriteFile(morcelo_test::FromUtf8(sPath.toStdString()), bytes.toStdString());
}

inline QByteArray ReadFile(const QString& sPath) {
  return QByteArray::fromStdString(
      morcelo_test::ReadFile(morcelo_test::FromUtf8(sPath.toStdString())));
}

// Bytes that differ from piece to piece, so that a piece in the wrong place shows.
inline QByteArray Pattern(qsizetype size) {
  return QByteArray::fromStdString(morcelo_test::PatternBytes(static_cast<std::uint64_t>(size)));
}
