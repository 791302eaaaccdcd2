#pragma once

#include <cstdint>

#include <QImage>
#include <QWidget>

#include "AppIdentity.h"
#include "IDocumentView.h"
#include "NotificationReceiver.h"

class COrbicastDoc;
class ContextMenuManager;

// The main window's view. Until the player arrives it shows the start text,
// and once a file is open the current frame with its number; the cursor keys
// step through the frames. What it shows is copied from the document when
// the document announces a change, so it never draws from a reader whose
// frame is incomplete or whose file is gone.
class COrbicastView : public QWidget, public IDocumentView, public libtavrinbase::NotificationReceiver {
  Q_OBJECT

 public:
  static inline const QString kStartText =
      AppIdentity::kTitle + QLatin1Char(' ') + AppIdentity::kVersion +
      QStringLiteral("\n\nOpen a file from the menu or toolbar or move it to this window.\n"
                     "Use the cursor keys or player controls to go forward or backward.");

  COrbicastView(COrbicastDoc& document, const ContextMenuManager& contextMenus, QWidget* parent = nullptr);
  ~COrbicastView() override;

  void OnInitialUpdate() override;
  void OnUpdate() override;
  void OnNotification(std::string topic, const void* data) override;

  // The 1-based number of the frame shown, 0 while the start text shows.
  int32_t shownFrameNumber() const { return shownFrameNumber_; }
  // What the view says about the frame: "Frame 3 of 200", or empty.
  QString frameCaption() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void CopyFromDocument();
  void StepTo(int64_t frameIndex);
  void PaintStartText(QPainter& painter, const QRect& area);
  void PaintFrame(QPainter& painter, const QRect& area);
  void PaintInfoStrip(QPainter& painter, const QRect& strip);

  COrbicastDoc& document_;
  const ContextMenuManager& contextMenus_;
  // Copied from the document at its last change.
  QImage picture_;
  int32_t shownFrameNumber_ = 0;
  int32_t frameCount_ = 0;
  int64_t startTimestamp_ = 0;
  uint32_t exposure_ = 0;
};
