/*
 * Keeps the document's path and title and passes every change of either to the host, when one is
 * set, so the window title and recent-file list follow. An open is first checked by OpeningProblem
 * on a descriptor of its own, and a failure is reported through the prompt before anything is
 * released. Only after that check passes does DeleteContents run. Save As asks the prompt for a
 * path, writes through the derived OnSaveDocument, then adopts the path with SetPathName. Views
 * are unowned pointers, each held at most once.
 */
#include "Document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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
  // A non-empty reason means the open fails. The message names the path with native separators and
  // gives the reason, and the current contents are left untouched.
  if (const QString problem = OpeningProblem(path); !problem.isEmpty()) {
    prompt_.ShowMessageBox({QStringLiteral("%1\nThe file cannot be opened: %2.")
                                .arg(QDir::toNativeSeparators(path), problem),
                            AppIdentity::kTitle, DialogIcon::kWarning, DialogButtons::kOk, DialogOwner::kActiveWindow});
    return false;
  }
  DeleteContents();
  return true;
}

QString Document::OpeningProblem(const QString& path) {
  // Opened without waiting: a FIFO would block the open until a writer came,
  // and the whole program with it. What was opened is judged on the
  // descriptor, so nothing can be swapped in after a look at the path.
  const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // Here open itself failed, so its errno is the reason and there is no descriptor to close.
  if (descriptor < 0) return QString::fromLocal8Bit(std::strerror(errno));
  QString problem;
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    problem = QString::fromLocal8Bit(std::strerror(errno));
  } else if (S_ISDIR(status.st_mode)) {
    // Opening a directory read-only succeeds on POSIX, so directories are caught here and given
    // the system's wording for EISDIR.
    problem = QString::fromLocal8Bit(std::strerror(EISDIR));
  } else if (!S_ISREG(status.st_mode)) {
    problem = QStringLiteral("not a regular file");
  }
  ::close(descriptor);
  return problem;
}

void Document::DeleteContents() {}

bool Document::DoFileSaveAs() {
  FileDialogRequest request;
  request.title = QStringLiteral("Save As");
  // With no path yet, the dialog starts at the title, which is the untitled name after
  // OnNewDocument.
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
