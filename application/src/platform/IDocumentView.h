#pragma once

// A window that shows a document.
class IDocumentView {
 public:
  virtual ~IDocumentView() = default;
  // Called when the document has been newly created or opened: the view
  // resets itself and shows the document from the start.
  virtual void OnInitialUpdate() = 0;
  // Called when the document changed in a way the view should show.
  virtual void OnUpdate() = 0;
};
