#include "Document.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "AppIdentity.h"
#include "IDocumentHost.h"
#include "IDocumentView.h"
#include "IUserPrompt.h"

Document::Document(IUserPrompt& prompt) : prompt_(prompt), title_(AppIdentity::kNewDocumentName) {}

Document::~Document() = default;

bool Document::OnNewDocument() {
  DeleteContents();
  pathName_.clear();
  SetTitle(AppIdentity::kNewDocumentName);
  return true;
}

bool Document::OnOpenDocument(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    prompt_.ShowMessageBox({QStringLiteral("%1\nThe file cannot be opened: %2.")
                                .arg(QDir::toNativeSeparators(path), file.errorString()),
                            AppIdentity::kTitle, DialogIcon::kWarning, DialogButtons::kOk, DialogOwner::kActiveWindow});
    return false;
  }
  file.close();
  DeleteContents();
  return true;
}

void Document::DeleteContents() {}

bool Document::DoFileSave() {
  if (pathName_.isEmpty()) return DoFileSaveAs();
  return OnSaveDocument(pathName_);
}

bool Document::DoFileSaveAs() {
  FileDialogRequest request;
  request.title = QStringLiteral("Save As");
  request.suggestedPath = pathName_.isEmpty() ? title_ : pathName_;
  const QString path = prompt_.AskSaveFileName(request);
  if (path.isEmpty() || !OnSaveDocument(path)) return false;
  SetPathName(path);
  return true;
}

void Document::SetPathName(const QString& path, bool addToRecentFileList) {
  pathName_ = QFileInfo(path).absoluteFilePath();
  SetTitle(QFileInfo(path).fileName());
  if (addToRecentFileList && host_ != nullptr) host_->AddToRecentFileList(pathName_);
}

void Document::SetTitle(const QString& title) {
  title_ = title;
  if (host_ != nullptr) host_->OnDocumentTitleChanged(title_);
}

void Document::AddView(IDocumentView* view) {
  if (std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
}

void Document::RemoveView(IDocumentView* view) { std::erase(views_, view); }

void Document::UpdateAllViews() {
  for (IDocumentView* view : views_) view->OnUpdate();
}
