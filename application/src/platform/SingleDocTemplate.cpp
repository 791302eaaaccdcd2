#include "SingleDocTemplate.h"

#include "AppIdentity.h"
#include "Document.h"
#include "IDocumentView.h"
#include "RecentFileList.h"
#include "WaitCursor.h"

SingleDocTemplate::SingleDocTemplate(Document& document, IDocumentView& view, RecentFileList& recentFiles,
                                     TitleSetter setTitle)
    : document_(document), view_(view), recentFiles_(recentFiles), setTitle_(std::move(setTitle)) {
  document_.SetHost(this);
  document_.AddView(&view_);
}

SingleDocTemplate::~SingleDocTemplate() {
  document_.RemoveView(&view_);
  document_.SetHost(nullptr);
}

bool SingleDocTemplate::OpenDocumentFile(const QString& path) {
  WaitCursor wait;
  if (!document_.OnOpenDocument(path)) {
    // An open that failed after letting go of the previous file leaves an
    // empty document: give it the untitled name and the view its start, so
    // that title, view and document agree.
    if (document_.IsEmpty() && !document_.pathName().isEmpty()) NewDocument();
    return false;
  }
  document_.SetPathName(path);
  view_.OnInitialUpdate();
  return true;
}

bool SingleDocTemplate::NewDocument() {
  if (!document_.OnNewDocument()) return false;
  view_.OnInitialUpdate();
  return true;
}

QString SingleDocTemplate::WindowTitleFor(const QString& documentTitle) {
  return documentTitle.isEmpty() ? AppIdentity::kTitle
                                 : QStringLiteral("%1 - %2").arg(documentTitle, AppIdentity::kTitle);
}

void SingleDocTemplate::OnDocumentTitleChanged(const QString& title) {
  if (setTitle_) setTitle_(WindowTitleFor(title));
}

void SingleDocTemplate::AddToRecentFileList(const QString& path) { recentFiles_.Add(path); }
