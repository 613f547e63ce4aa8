// What the window tests share: a Form1 whose messages are recorded instead of shown and whose
// question on closing is answered by the test, the controls found by their names, the messages
// of the commands, and a way to act from inside a running command.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QComboBox>
#include <QDir>
#include <QList>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "folder_list.h"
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

inline const Message kSplitDone{QStringLiteral("Message ..."),
                                QStringLiteral("Découpage Terminé. Souriez ... ")};
inline const Message kJoinDone{QStringLiteral("Message ..."),
                               QStringLiteral("Jonction terminée. Heureusement !!")};
inline const Message kNotNumeric{QStringLiteral("Erreur : valeur non numérique"),
                                 QStringLiteral(" veuillez entrer une valeur numérique")};

class RecordingForm {
 public:
  RecordingForm()
      : form_(
            [this](QWidget* parent, const QString& sTitle, const QString& sText) {
              messages_.append({sTitle, sText});
              captionsAtMessages_.append(parent->window()->windowTitle());
              if (onMessage_) {
                onMessage_();
              }
            },
            [this](QWidget*) {
              ++questions_;
              return answer_();
            }) {}

  Form1& form() { return form_; }
  const QList<Message>& messages() const { return messages_; }
  void clearMessages() { messages_.clear(); }
  // The window's caption as each message was shown.
  const QStringList& captionsAtMessages() const { return captionsAtMessages_; }
  // How the question on closing during a command is answered: true for "Oui", the default.
  void answerStop(std::function<bool()> answer) { answer_ = std::move(answer); }
  int questions() const { return questions_; }
  // Runs as each message is shown, at the moment the box would open.
  void onMessage(std::function<void()> action) { onMessage_ = std::move(action); }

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
  QStringList captionsAtMessages_;
  std::function<bool()> answer_ = [] { return true; };
  std::function<void()> onMessage_;
  int questions_ = 0;
  Form1 form_;
};

// For the tests of commands: a scratch folder whose name goes beyond ASCII (the engine gets it as
// UTF-8), and a shown window on it worked through its controls as a user would.
class WindowOnFolder {
 protected:
  // A fresh folder, before each test.
  void newFolder() {
    recording_.reset();
    temp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(temp_->isValid());
    folder_ = temp_->filePath(QStringLiteral("Données"));
    QVERIFY(QDir().mkpath(folder_));
  }
  QString path(const QString& sName) const { return folder_ + u'/' + sName; }
  // A shown, active window on folder_, its messages recorded.
  void openWindow() {
    recording_ = std::make_unique<RecordingForm>();
    recording_->form().show();
    QVERIFY(QTest::qWaitForWindowActive(&recording_->form()));
    pointAt(folder_);
  }
  void setSize(const QString& sText) {
    recording_->control<QComboBox>("Combo1")->setEditText(sText);
  }
  void pointAt(const QString& sFolder) {
    QVERIFY(recording_->control<FolderList>("Dir1")->SetPath(sFolder));
  }
  void select(const QString& sName) {
    auto* file1 = recording_->control<QListWidget>("File1");
    const QList<QListWidgetItem*> found = file1->findItems(sName, Qt::MatchExactly);
    QVERIFY2(found.size() == 1, qPrintable(sName));
    file1->scrollToItem(found.front());
    QTest::mouseClick(file1->viewport(), Qt::LeftButton, {},
                      file1->visualItemRect(found.front()).center());
    QVERIFY(found.front()->isSelected());
  }
  void click(const char* button) {
    QTest::mouseClick(recording_->control<QPushButton>(button), Qt::LeftButton);
  }

  std::unique_ptr<QTemporaryDir> temp_;
  QString folder_;
  std::unique_ptr<RecordingForm> recording_;
};

// The named control that holds the widget with the focus (an editable drop-down gives its focus
// to its line edit).
inline QString FocusedControl() {
  for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
    if (!widget->objectName().isEmpty() && !widget->isWindow()) {
      return widget->objectName();
    }
  }
  return {};
}

// Every entry of a folder, hidden ones too.
inline QStringList AllEntries(const QString& sFolder) {
  return QDir(sFolder).entryList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The hidden files of a command in a folder: its temporaries while it runs.
inline QStringList Temporaries(const QString& sFolder) {
  QStringList names;
  for (const std::string& name :
       morcelo_test::LeftoversIn(morcelo_test::FromUtf8(sFolder.toStdString()))) {
    names.append(QString::fromStdString(name));
  }
  return names;
}

// Runs action once, from the event loop, as soon as ready() holds: within a running command,
// from its turn of the event loop.
class WhenReady {
 public:
  WhenReady(std::function<bool()> ready, std::function<void()> action)
      : ready_(std::move(ready)), action_(std::move(action)) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (!ran_ && ready_()) {
        ran_ = true;
        timer_.stop();
        action_();
      }
    });
    timer_.start();
  }
  bool ran() const { return ran_; }

 private:
  QTimer timer_;
  std::function<bool()> ready_;
  std::function<void()> action_;
  bool ran_ = false;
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
