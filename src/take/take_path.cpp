/*
 * Chooses where a new take goes: it makes the folder, builds a name from the time and tries
 * numbered variants until one is free. The file itself is not created, so the name is free only as
 * of the check.
 */
#include "take/take_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

constexpr int kMostTakesASecond = 1000;  // past this something else is wrong

}  // namespace

QString takeFolder() {
  QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  if (music.isEmpty()) {
    music = QDir::homePath();
  }
  return music + QStringLiteral("/ZUMORI");
}

TakePath newTakePath(TakeFormat format, const QDateTime& when) {
  const QString folder = takeFolder();
  if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
    return {{}, QCoreApplication::translate("TakePath", "The folder %1 could not be made.").arg(folder)};
  }
  const QString stem = folder + QStringLiteral("/ZUMORI ") + when.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
  const QString suffix = QString::fromLatin1(formatInfo(format).suffix);
  QString path = stem + suffix;
  for (int copy = 2; QFileInfo::exists(path) && copy <= kMostTakesASecond; ++copy) {
    path = stem + QStringLiteral(" (%1)").arg(copy) + suffix;
  }
  // The loop also ends once " (1000)" has been built, so this last check tells a free name from a
  // used one.
  if (QFileInfo::exists(path)) {
    return {{}, QCoreApplication::translate("TakePath", "%1 holds too many takes of the same second.").arg(folder)};
  }
  return {path, {}};
}
