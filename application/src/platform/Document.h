#pragma once

#include <vector>

#include <QString>

class IDocumentHost;
class IDocumentView;
class IUserPrompt;

// The document of a single-document program: its path and title, the
// standard new/open/save steps that derived documents extend, and the views
// that show it.
class Document {
 public:
  explicit Document(IUserPrompt& prompt);
  virtual ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Empties the document and gives it the untitled name.
  virtual bool OnNewDocument();
  // The standard open step: checks that `path` can be opened for reading
  // (telling the user when it cannot) and then empties the document. A
  // derived document calls it first and then reads the file itself.
  virtual bool OnOpenDocument(const QString& path);
  // Why `path` cannot be opened as a document (the system's reason, or that
  // it is no regular file), or empty when it can. Never waits: a FIFO is
  // refused, not opened.
  static QString OpeningProblem(const QString& path);
  // Writes the document to `path`; true on success.
  virtual bool OnSaveDocument(const QString& path) = 0;
  // Releases whatever the document holds; the base holds nothing.
  virtual void DeleteContents();
  // Holds no file to show, as after an open that failed once the previous
  // file was let go. Derived documents that hold files say so.
  virtual bool IsEmpty() const { return false; }

  // The Save As command: asks for a path, saves, and on success takes the
  // path as the document's own (title and recent-file list).
  bool DoFileSaveAs();

  // Takes `path` as the document's file: the title becomes the file name,
  // and the path joins the recent-file list when asked to.
  void SetPathName(const QString& path, bool addToRecentFileList = true);
  void SetTitle(const QString& title);
  const QString& pathName() const { return pathName_; }
  const QString& title() const { return title_; }

  void SetHost(IDocumentHost* host) { host_ = host; }
  void AddView(IDocumentView* view);
  void RemoveView(IDocumentView* view);
  void UpdateAllViews();

 protected:
  IUserPrompt& prompt() const { return prompt_; }

 private:
  IUserPrompt& prompt_;
  IDocumentHost* host_ = nullptr;      // not owned
  std::vector<IDocumentView*> views_;  // not owned
  QString pathName_;
  QString title_;
};
