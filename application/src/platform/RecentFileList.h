#pragma once

#include <QObject>
#include <QStringList>

class QSettings;

// The most recently opened files, newest first, at most `capacity` of them.
// Stored in the settings section "Recent File List" as File1, File2, ...
class RecentFileList : public QObject {
  Q_OBJECT

 public:
  explicit RecentFileList(int capacity, QObject* parent = nullptr);

  // Replaces the entries by those stored; entries beyond the capacity, empty
  // ones and repeats are dropped.
  void Load(QSettings& settings);
  void Save(QSettings& settings) const;

  // Puts `path` (made absolute) first; an entry for the same file moves up
  // instead of repeating, and the oldest falls off beyond the capacity.
  void Add(const QString& path);
  void Remove(int index);

  const QStringList& entries() const { return entries_; }
  int capacity() const { return capacity_; }

 signals:
  void changed();

 private:
  void Insert(const QString& path);

  int capacity_;
  QStringList entries_;
};
