#pragma once

#include <QString>

// What a document tells the window structure around it.
class IDocumentHost {
 public:
  virtual ~IDocumentHost() = default;
  virtual void OnDocumentTitleChanged(const QString& title) = 0;
  virtual void AddToRecentFileList(const QString& path) = 0;
};
