#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "AppIdentity.h"
#include "DynamicLayout.h"
#include "ID2dCallback.h"
#include "IDocumentView.h"
#include "IFramePreprocessor.h"
#include "IPlayerControlsControlCallback.h"
#include "IPlayerRendering.h"
#include "NotificationReceiver.h"
#include "PlaybackClock.h"
#include "PlaybackReadAhead.h"
#include "ShiftClickRouter.h"

class CDlgD2d;
class CHistogramControl;
class COrbicastDoc;
class CPlayerControlsControl;
class IStarPicker;
class ContextMenuManager;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace libtavrinfile {
class FrameMarkerService;
class TrackerService;
}  // namespace libtavrinfile

// The player: the form with the frame display, the histogram and its
// percentile presets, the fit-mode and zoom selectors, the crosshair and
// overflow switches, the frame number box and the player strip. It steps
// and plays the document's frames, renders each one through the histogram's
// display transform with the frame markers blended in, and draws the star
// tracker's box over the picture.
//
// An AVI or MP4 export renders with a copy of the view's levels, overflow
// switch and markers taken when it starts (TakeExportRendering): the exported
// picture equals the one on the screen at Start, and nothing the user does
// in the player afterwards reaches the export.
class COrbicastView : public QWidget,
                      public IDocumentView,
                      public IPlayerControlsControlCallback,
                      public libtavrinbase::NotificationReceiver,
                      public ID2dCallback,
                      public libtavrinfile::IFramePreprocessor,
                      public IPlayerRendering {
  Q_OBJECT

 public:
  static inline const QString kStartText =
      AppIdentity::kTitle + QLatin1Char(' ') + AppIdentity::kVersion +
      QStringLiteral("\n\nOpen a file from the menu or toolbar or move it to this window.\n"
                     "Use the cursor keys or player controls to go forward or backward.");
  // The playback timer's longest period; it runs only while playing.
  static constexpr int kPlaybackTickMs = 50;
  static constexpr double kNewFilePercentile = 99.8;
  // Page Up and Page Down step this many frames.
  static constexpr int kPageFrames = 10;

  COrbicastView(COrbicastDoc& document, const ContextMenuManager& contextMenus, QWidget* parent = nullptr);
  ~COrbicastView() override;

  // The export's view of the player: this view's own rendering and the levels
  // of its histogram.
  void TakeExportRendering(libtavrinfile::ExportRequest& request) override;
  int32_t BlackLevel() override;
  int32_t WhiteLevel() override;

  // IDocumentView
  void OnInitialUpdate() override;
  void OnUpdate() override;
  // IPlayerControlsControlCallback
  void OnPlayStateChanged(bool playing) override;
  void OnSeek(int32_t frameIndex) override;
  void InvalidateArea(const libtavrinbase::Rect&) override {}
  void SetMouseCapture(bool) override {}
  // NotificationReceiver
  void OnNotification(std::string topic, const void* data) override;
  // ID2dCallback
  void OnDisplayPaint(QPainter& painter, const QRect& windowRect, const QRect& imageRect) override;
  void OnDisplayClick(uint32_t flags, const QPoint& point, const QRect& windowRect, const QRect& imageRect) override;
  bool OnDisplayKeyDown(const QKeyEvent& event) override;
  // IFramePreprocessor: count, map and mark the frame as the player shows it.
  void Preprocess(const uint16_t* pixels, uint32_t* output, int32_t width, int32_t height, bool bottomUp) override;

  void PlaceDisplay();
  void ApplyZoomText();
  void GoToFrame(int32_t frameIndex);
  void ShowFrameNumber(int32_t frameIndex);
  void OnFrameChanged();
  void RenderCurrentFrame();

  virtual void OnPlaybackTimer();
  virtual void DrawFrameMarkers(uint32_t* output, int32_t width, int32_t height, bool bottomUp);
  virtual void DrawTrackerOverlay(QPainter& painter, const QRect& destination, const QRect& source);
  // True when the key was consumed.
  virtual bool HandleKeyDown(const QKeyEvent& event);
  virtual uint32_t BlendPixel(uint32_t markerPixel, uint32_t framePixel, int32_t opacity);

  // Playback takes its time from `clock` (not owned; null: the steady clock).
  void SetPlaybackClock(const IPlaybackClock* clock);
  // Whether playback decodes frames ahead on worker threads (on by default;
  // workerCount 0: one per core) or reads each one when it is due. Stops
  // any read-ahead running.
  void SetPlaybackReadAhead(bool on, uint32_t workerCount = 0);
  const PlaybackReadAhead& playbackReadAhead() const { return *readAhead_; }
  bool playing() const;
  // Starts or stops playback as the play button does.
  void TogglePlayback();
  // The timer that advances playback; active only while a recording plays.
  const QTimer& playbackTimer() const { return playbackTimer_; }

  // The tool windows that take Shift-clicks on the picture and draw over it;
  // the one used last that is visible takes the clicks. RedrawOverlays
  // repaints their marks.
  ShiftClickRouter& shiftClickRouter() { return *shiftClicks_; }
  IStarPicker* starPicker() const;
  void RedrawOverlays();

  // The 1-based number of the current frame, 0 while no file is open.
  int32_t shownFrameNumber() const;
  // The text shown in place of a frame that could not be read, or empty.
  QString frameProblemText() const;
  // Start time, exposure and size of the frame shown, and the pixel under
  // the pointer; the main window puts them in its status bar.
  QLabel* frameInfoLabel() const { return frameInfo_; }
  QLabel* pixelInfoLabel() const { return pixelInfo_; }

  CDlgD2d* display() const { return display_; }
 signals:
  // A short note for the status bar, such as why a typed frame number was
  // not taken.
  void statusMessage(const QString& text);

 public:
  CHistogramControl* histogramControl() const { return histogram_; }
  CPlayerControlsControl* playerControls() const { return player_; }
  QComboBox* fitModeSelector() const { return fitMode_; }
  QComboBox* zoomSelector() const { return zoom_; }
  QCheckBox* crosshairSwitch() const { return crosshair_; }
  QCheckBox* overflowSwitch() const { return overflow_; }
  QPushButton* percentileButton(int i) const { return percentile_[i]; }
  QLineEdit* frameNumberBox() const { return frameNumber_; }
  QLabel* frameCountLabel() const { return frameCount_; }
  QLabel* startTextLabel() const { return startText_; }
  const DynamicLayout& layout() const { return *layout_; }
  // The form's size in pixels at design size.
  QSize formSize() const { return layout_->designSize(); }
  // Rectangle of the display host (the picture area) in view coordinates.
  QRect displayHostRect() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void BuildForm();
  void WatchChildren();
  void OnFitModeSelected(int index);
  void OnZoomSelected(int index);
  void OnCrosshairClicked();
  void OnOverflowClicked();
  void OnPercentileClicked(double percent);
  void OnFrameNumberEdited(const QString& text);
  // Says why `number` (typed into the frame box) is no frame of the
  // recording, and shows the current frame's number again.
  void RefuseFrameNumber(const std::optional<int>& number);
  void OnTick();
  void StartPlayback();
  // Playback's way to a frame: from the read-ahead when it has it, else a
  // direct read. Stepping and seeking read directly (GoToFrame).
  void ShowPlaybackFrame(int32_t frameIndex);
  void ReadAndShowFrame(int32_t frameIndex);
  // What follows a frame read, whether directly or ahead: the problem text
  // for a frame that failed, the number box and the strip.
  void ShowFrameRead(int32_t frameIndex, bool read);
  PlaybackReadAhead::Recording PlaybackRecording() const;
  void ShowFrameProblem(const QString& text);
  void ClearFrameProblem();
  void ShowNoFile();
  void UpdateFrameInfo();
  void ShowPixelUnder(const QPoint& controlPoint);
  // The pixel under a pointer that stayed put while the frame changed.
  void RefreshPixelUnderPointer();
  bool HandleWheel(QWheelEvent& event);
  void StepZoom(int steps);
  // Page Up/Down, Home and End: consumed unless Home or End belongs to a text field.
  bool JumpFrames(int key);
  void NudgeSelectedMarker(int key);
  void TellTrackerTheFrame();

  COrbicastDoc& document_;
  const ContextMenuManager& contextMenus_;
  libtavrinfile::FrameMarkerService& markers_;
  libtavrinfile::TrackerService& tracker_;

  QComboBox* fitMode_ = nullptr;
  QComboBox* zoom_ = nullptr;
  QCheckBox* crosshair_ = nullptr;
  QCheckBox* overflow_ = nullptr;
  QPushButton* percentile_[4] = {};
  CHistogramControl* histogram_ = nullptr;
  QWidget* displayHost_ = nullptr;  // invisible place-holder of the display
  CDlgD2d* display_ = nullptr;
  QLabel* startText_ = nullptr;
  QLineEdit* frameNumber_ = nullptr;
  QLabel* frameCount_ = nullptr;
  CPlayerControlsControl* player_ = nullptr;
  QLabel* frameProblem_ = nullptr;  // in place of a frame that cannot be shown
  QLabel* frameInfo_ = nullptr;
  QLabel* pixelInfo_ = nullptr;
  std::unique_ptr<DynamicLayout> layout_;
  ShiftClickRouter* shiftClicks_ = nullptr;  // owned through Qt parenting
  // Where the pointer is over the picture, in the display control's
  // coordinates; nothing while it is elsewhere.
  std::optional<QPoint> pointer_;

  std::string lastFilePath_;
  SteadyPlaybackClock steadyClock_;
  const IPlaybackClock* clock_ = &steadyClock_;
  PlaybackSchedule schedule_;
  QTimer playbackTimer_;
  bool readAheadOn_ = true;
  std::unique_ptr<PlaybackReadAhead> readAhead_;
  // Renders asked for while a new frame is being set up are folded into the
  // one render that follows.
  bool settingUpFrame_ = false;
  // The child a key press being filtered was sent to.
  const QObject* keyTarget_ = nullptr;
};
