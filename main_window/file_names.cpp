/*
 * Lists a folder's entries as bytes and converts between such bytes and text. FromNative keeps
 * valid UTF-8 and turns the other bytes into lone surrogates, which ToNative turns back; the two
 * must stay inverses, since folder paths built from one reach the system through the other. Shown
 * goes one way only, for display, and its result cannot serve as a path.
 */
#include "file_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace file_names {

namespace {

// Added to the byte itself: 0xE9 becomes U+DCE9. Bytes below 0x80 are valid on their own and so
// are not escaped.
constexpr char16_t kEscape = 0xDC00;

// The length of the valid UTF-8 sequence at bytes[i], or 0 when none starts there.
qsizetype ValidSequenceAt(const QByteArray& bytes, qsizetype i) {
  const auto byte = [&](qsizetype k) { return static_cast<unsigned char>(bytes[i + k]); };
  const unsigned char lead = byte(0);
  qsizetype length = 0;
  char32_t code = 0;
  if (lead < 0x80) {
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > bytes.size()) {
    return 0;
  }
  for (qsizetype k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) {
      return 0;
    }
    code = code << 6 | (byte(k) & 0x3F);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  // Refusing encoded surrogates keeps the round trip exact: the bytes ED B2 80 would read as
  // U+DC80, which ToNative would turn into the single byte 80.
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return overlong || surrogate || code > 0x10FFFF ? 0 : length;
}

bool IsEscape(QChar c) {
  return c.unicode() >= kEscape + 0x80 && c.unicode() <= kEscape + 0xFF;
}

// Both lists, from one reading of the folder.
std::vector<QByteArray> VisibleIn(const QString& sFolder, bool folders) {
  std::vector<QByteArray> names;
#ifdef Q_OS_WIN
  for (const QString& name : QDir(sFolder).entryList(
           folders ? QDir::Dirs | QDir::NoDotAndDotDot : QDir::Files, QDir::Unsorted)) {
    names.push_back(name.toUtf8());
  }
#else
  DIR* folder = ::opendir(ToNative(sFolder).constData());
  if (!folder) {
    return names;
  }
  const int fd = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    struct stat status {};
    // The names are looked up relative to the open folder. Flags of 0 follow links, so a link
    // counts as what it points to, and one that points nowhere is left out.
    if (entry->d_name[0] != '.' && ::fstatat(fd, entry->d_name, &status, 0) == 0 &&
        (folders ? S_ISDIR(status.st_mode) : S_ISREG(status.st_mode))) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(folder);
#endif
  return names;
}

}  // namespace

QString FromNative(const QByteArray& bytes) {
  QString text;
  for (qsizetype i = 0; i < bytes.size();) {
    const qsizetype length = ValidSequenceAt(bytes, i);
    if (length == 0) {
      // Only this one byte is escaped and reading resumes at the next: C3 41 gives U+DCC3, then
      // "A".
      text += QChar(static_cast<char16_t>(kEscape + static_cast<unsigned char>(bytes[i])));
      ++i;
      continue;
    }
    text += QString::fromUtf8(bytes.constData() + i, length);
    i += length;
  }
  return text;
}

QByteArray ToNative(const QString& text) {
  QByteArray bytes;
  qsizetype start = 0;
  // Runs one step past the end so that the text after the last escape is written too: "a", U+DCE9,
  // "b" gives the bytes 61 E9 62.
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i == text.size() || IsEscape(text[i])) {
      bytes += QStringView(text).mid(start, i - start).toUtf8();
      if (i < text.size()) {
        bytes += static_cast<char>(text[i].unicode() - kEscape);
      }
      start = i + 1;
    }
  }
  return bytes;
}

bool HasEscapes(const QString& text) {
  return std::any_of(text.begin(), text.end(), IsEscape);
}

std::vector<QByteArray> VisibleFilesIn(const QString& sFolder) {
  return VisibleIn(sFolder, false);
}

std::vector<QByteArray> VisibleFoldersIn(const QString& sFolder) {
  return VisibleIn(sFolder, true);
}

bool CanList(const QString& sFolder) {
#ifdef Q_OS_WIN
  const QFileInfo folder(sFolder);
  return folder.isDir() && folder.isReadable();
#else
  const QByteArray path = ToNative(sFolder);
  struct stat status {};
  // Read permission gives the names; search permission is needed as well, because VisibleIn asks
  // for the status of the entries.
  return ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
         ::access(path.constData(), R_OK | X_OK) == 0;
#endif
}

QString Shown(const QByteArray& name) {
  return Shown(FromNative(name));
}

QString Shown(const QString& name) {
  QString shown = name;
  // One character replaces another, so the length stays the same: a line break, 0x0A, becomes
  // U+240A. Different names can come out alike, so a sort by shown names needs a further key.
  for (QChar& c : shown) {
    if (IsEscape(c)) {
      c = QChar(0xFFFD);
    } else if (c.unicode() < 0x20) {
      c = QChar(0x2400 + c.unicode());
    } else if (c.unicode() == 0x7F) {
      c = QChar(0x2421);
    }
  }
  return shown;
}

}  // namespace file_names
