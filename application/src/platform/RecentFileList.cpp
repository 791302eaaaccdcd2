/*
 * Keeps recent-file paths in memory, newest first, and mirrors them to a settings group as File1
 * to FileN. Every path passes through Insert, which makes it absolute, drops any existing copy and
 * trims the list to the capacity. Each public change emits changed.
 */
#include "RecentFileList.h"

#include <QFileInfo>
#include <QSettings>

namespace {

const QString kSection = QStringLiteral("Recent File List");

QString EntryKey(int index) { return QStringLiteral("File%1").arg(index + 1); }

QString Normalised(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

}  // namespace

RecentFileList::RecentFileList(int capacity, QObject* parent) : QObject(parent), capacity_(capacity) {}

void RecentFileList::Load(QSettings& settings) {
  entries_.clear();
  settings.beginGroup(kSection);
  // Read in reverse so that each entry is inserted before the older ones.
  QStringList stored;
  // Only File1 to File<capacity> are read, so stored entries past the capacity are never seen.
  for (int i = 0; i < capacity_; ++i) stored.append(settings.value(EntryKey(i)).toString());
  settings.endGroup();
  for (auto it = stored.crbegin(); it != stored.crend(); ++it) {
    if (!it->isEmpty()) Insert(*it);
  }
  emit changed();
}

void RecentFileList::Save(QSettings& settings) const {
  settings.beginGroup(kSection);
  // An empty key removes every key in the group, so entries left over from a longer list do not
  // survive.
  settings.remove(QString());
  for (int i = 0; i < entries_.size(); ++i) settings.setValue(EntryKey(i), entries_[i]);
  settings.endGroup();
}

void RecentFileList::Add(const QString& path) {
  if (path.isEmpty()) return;
  Insert(path);
  emit changed();
}

void RecentFileList::Remove(int index) {
  if (index < 0 || index >= entries_.size()) return;
  entries_.removeAt(index);
  emit changed();
}

void RecentFileList::Insert(const QString& path) {
  const QString normalised = Normalised(path);
  entries_.removeAll(normalised);
  entries_.prepend(normalised);
  while (entries_.size() > capacity_) entries_.removeLast();
}
