#pragma once

#include <functional>

#include <QString>

#include "IDocumentHost.h"

class Document;
class IDocumentView;
class RecentFileList;

// Pairs the one document with its view and the main window. Opening a file
// reuses the document: on success the path goes into the window title and
// the recent-file list and the view starts over; on failure everything the
// user sees stays as it was.
class SingleDocTemplate : public IDocumentHost {
 public:
  using TitleSetter = std::function<void(const QString& windowTitle)>;

  SingleDocTemplate(Document& document, IDocumentView& view, RecentFileList& recentFiles, TitleSetter setTitle);
  ~SingleDocTemplate() override;

  // Shows the wait cursor for the whole open.
  bool OpenDocumentFile(const QString& path);
  bool NewDocument();

  // "<document title> - Tavrin Video Tools".
  static QString WindowTitleFor(const QString& documentTitle);

  void OnDocumentTitleChanged(const QString& title) override;
  void AddToRecentFileList(const QString& path) override;

 private:
  Document& document_;
  IDocumentView& view_;
  RecentFileList& recentFiles_;
  TitleSetter setTitle_;
};
