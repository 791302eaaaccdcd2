#include "COrbicastView.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>

#include "AdvFrame.h"
#include "CD2DControl.h"
#include "CDlgD2d.h"
#include "CHistogramControl.h"
#include "COrbicastDoc.h"
#include "CPlayerControlsControl.h"
#include "ContextMenuManager.h"
#include "FileAccess.h"
#include "FrameMarker.h"
#include "FrameMarkerService.h"
#include "FrameNumberText.h"
#include "Histogram.h"
#include "IRecording.h"
#include "IStarPicker.h"
#include "Log.h"
#include "ExportMarkers.h"
#include "ExportRequest.h"
#include "MarkerCompositor.h"
#include "NotificationService.h"
#include "NotificationTopics.h"
#include "OverlayGeometry.h"
#include "TrackerService.h"
#include "UtcTime.h"
#include "ZoomText.h"

using libtavrinfile::MarkerCompositor;

namespace {

namespace topic = libtavrinbase;

// The form's dialog units in pixels: a quarter of the dialog font's average
// character width across, an eighth of its height down. Never smaller than
// the classic 8-point dialog font gives (1.5 and 1.625 pixels), so that the
// form keeps its proportions with any font and its texts always fit.
struct FormUnits {
  double x;
  double y;
  explicit FormUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const double average = metrics.horizontalAdvance(letters) / 52.0;
    x = std::max(1.5, average / 4.0);
    y = std::max(1.625, metrics.height() / 8.0);
  }
  QRect Rect(int left, int top, int width, int height) const {
    const int l = int(std::lround(left * x));
    const int t = int(std::lround(top * y));
    return QRect(l, t, int(std::lround((left + width) * x)) - l, int(std::lround((top + height) * y)) - t);
  }
};

// Form 311 in dialog units.
constexpr int kFormWidth = 364;
constexpr int kFormHeight = 298;

// The millisecond the frame started in, as a clock would show it.
QString UtcText(int64_t nanoseconds) {
  using libtavrinbase::UtcTime;
  return QString::fromStdString(UtcTime(nanoseconds).Iso(3, UtcTime::Fraction::kTruncated, ' ') + " UTC");
}

constexpr std::array<int, 8> kZoomSteps = {25, 50, 75, 100, 150, 200, 300, 400};

void SetWhiteText(QLabel* label) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(palette);
}

}  // namespace

COrbicastView::COrbicastView(COrbicastDoc& document, const ContextMenuManager& contextMenus, QWidget* parent)
    : QWidget(parent),
      document_(document),
      contextMenus_(contextMenus),
      markers_(libtavrinfile::FrameMarkerService::Instance()),
      tracker_(libtavrinfile::TrackerService::Instance()),
      shiftClicks_(new ShiftClickRouter(this)),
      readAhead_(std::make_unique<PlaybackReadAhead>()) {
  setFocusPolicy(Qt::StrongFocus);
  // A tool window shown or hidden takes its marks along.
  connect(shiftClicks_, &ShiftClickRouter::changed, this, &COrbicastView::RedrawOverlays);
  BuildForm();
  auto& bus = libtavrinbase::NotificationService::Instance();
  bus.Subscribe(this, topic::kTopicFrameChanged);
  bus.Subscribe(this, topic::kTopicFrameMarkerDataChanged);
  bus.Subscribe(this, topic::kTopicTrackerServiceDataChanged);
  bus.Subscribe(this, topic::kTopicHistogramTransformChanged);
  // A deleted marker must leave the picture too.
  bus.Subscribe(this, topic::kTopicFrameMarkerListChanged);
  playbackTimer_.setTimerType(Qt::PreciseTimer);
  connect(&playbackTimer_, &QTimer::timeout, this, &COrbicastView::OnTick);
}

COrbicastView::~COrbicastView() {
  // Tool windows parented here go with this view's children; by then the
  // router must no longer report to a view that is being taken apart.
  delete shiftClicks_;
  shiftClicks_ = nullptr;
  playbackTimer_.stop();
  readAhead_->Stop();
  libtavrinbase::NotificationService::Instance().Unsubscribe(this);
  // The tracker must not keep pointing into a frame that goes with us.
  tracker_.SetFrame(nullptr, 0, 0);
}

void COrbicastView::BuildForm() {
  const FormUnits units(font());
  layout_ = std::make_unique<DynamicLayout>(units.Rect(0, 0, kFormWidth, kFormHeight).size());
  setMinimumSize(layout_->designSize());

  fitMode_ = new QComboBox(this);
  fitMode_->addItems({QStringLiteral("Scale to fit"), QStringLiteral("Aspect fit"), QStringLiteral("Aspect scale")});
  zoom_ = new QComboBox(this);
  zoom_->setEditable(true);
  zoom_->setInsertPolicy(QComboBox::NoInsert);
  zoom_->addItems({QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("150%"),
                   QStringLiteral("200%")});
  crosshair_ = new QCheckBox(QStringLiteral("Crosshair"), this);
  overflow_ = new QCheckBox(QStringLiteral("Overflow"), this);
  const double presets[4] = {100, 99.9, 99, 95};
  const char* presetTexts[4] = {"100", "99.9", "99", "95"};
  for (int i = 0; i < 4; ++i) {
    percentile_[i] = new QPushButton(QString::fromLatin1(presetTexts[i]), this);
    percentile_[i]->setAutoDefault(false);
    connect(percentile_[i], &QPushButton::clicked, this, [this, p = presets[i]] { OnPercentileClicked(p); });
  }
  histogram_ = new CHistogramControl(this);
  displayHost_ = new QWidget(this);
  displayHost_->hide();
  startText_ = new QLabel(kStartText, this);
  startText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  startText_->setWordWrap(true);
  SetWhiteText(startText_);
  frameNumber_ = new QLineEdit(this);
  frameCount_ = new QLabel(QStringLiteral("   "), this);
  SetWhiteText(frameCount_);
  player_ = new CPlayerControlsControl(this);
  player_->SetCallback(this);
  frameProblem_ = new QLabel(this);
  frameProblem_->setAlignment(Qt::AlignCenter);
  frameProblem_->setWordWrap(true);
  SetWhiteText(frameProblem_);
  frameProblem_->hide();
  frameInfo_ = new QLabel(this);
  frameInfo_->hide();
  pixelInfo_ = new QLabel(this);
  pixelInfo_->hide();

  // Combo boxes keep their one-line height; the form's 30 units include the
  // drop-down list.
  const auto comboRect = [&](int left, int top, int width) {
    const QRect r = units.Rect(left, top, width, 12);
    return QRect(r.x(), r.y(), r.width(), fitMode_->sizeHint().height());
  };
  using Rule = DynamicLayout::Rule;
  layout_->Add(player_, units.Rect(90, 264, 274, 34), Rule{0, 100, 100, 0});
  layout_->Add(displayHost_, units.Rect(0, 68, 363, 195), Rule{0, 0, 100, 100});
  layout_->Add(frameProblem_, units.Rect(0, 68, 363, 195), Rule{0, 0, 100, 100});
  layout_->Add(frameNumber_, units.Rect(10, 274, 32, 14), Rule{0, 100, 0, 0});
  layout_->Add(frameCount_, units.Rect(50, 276, 40, 8), Rule{0, 100, 0, 0});
  layout_->Add(fitMode_, comboRect(8, 9, 62));
  layout_->Add(zoom_, comboRect(8, 28, 62));
  layout_->Add(crosshair_, units.Rect(8, 52, 46, 10));
  layout_->Add(overflow_, units.Rect(55, 52, 45, 10));
  layout_->Add(histogram_, units.Rect(131, 10, 225, 54), Rule{0, 0, 100, 0});
  layout_->Add(percentile_[0], units.Rect(104, 9, 24, 14));
  // The second button is one unit shorter so that it does not reach into
  // the third (23 + 14 > 36 in the form).
  layout_->Add(percentile_[1], units.Rect(104, 23, 24, 13));
  layout_->Add(percentile_[2], units.Rect(104, 36, 24, 14));
  layout_->Add(percentile_[3], units.Rect(104, 50, 24, 14));
  layout_->Add(startText_, units.Rect(15, 83, 252, 70));

  connect(fitMode_, &QComboBox::currentIndexChanged, this, &COrbicastView::OnFitModeSelected);
  connect(zoom_, &QComboBox::activated, this, &COrbicastView::OnZoomSelected);
  connect(zoom_, &QComboBox::editTextChanged, this, [this] { ApplyZoomText(); });
  connect(crosshair_, &QCheckBox::clicked, this, &COrbicastView::OnCrosshairClicked);
  connect(overflow_, &QCheckBox::clicked, this, &COrbicastView::OnOverflowClicked);
  // Only what the user types moves the frame; ShowFrameNumber's own text
  // does not read the frame again.
  connect(frameNumber_, &QLineEdit::textEdited, this, &COrbicastView::OnFrameNumberEdited);
  // A box left empty or half typed shows the current frame again.
  connect(frameNumber_, &QLineEdit::editingFinished, this, [this] {
    if (document_.hasUsableFile()) ShowFrameNumber(document_.currentFrameIndex());
  });
  layout_->Apply(size());
  WatchChildren();
}

void COrbicastView::WatchChildren() {
  // Arrow keys must reach the view before a line edit moves its caret, and
  // the wheel over the picture steps frames.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

// ---------------------------------------------------------------------------
// Document

void COrbicastView::OnInitialUpdate() {
  OnUpdate();
  player_->SetCallback(this);
  if (display_ == nullptr) {
    display_ = new CDlgD2d(this);
    display_->SetCallback(this);
    display_->control().SetDisplayCallback(this);
    display_->control().setMouseTracking(true);
    // The start text stays above the display until a file opens.
    display_->stackUnder(startText_);
    WatchChildren();
  }
  // The resets below render only when they change the picture, and then once.
  const bool overflowWasOn = overflow_->isChecked();
  settingUpFrame_ = true;
  if (fitMode_->currentIndex() != CDlgD2d::kAspectFit) {
    fitMode_->setCurrentIndex(CDlgD2d::kAspectFit);  // runs OnFitModeSelected
  } else {
    OnFitModeSelected(CDlgD2d::kAspectFit);
  }
  zoom_->setEditText(ZoomText::Format(ZoomText::kDefaultPercent));
  ApplyZoomText();
  crosshair_->setChecked(false);
  OnCrosshairClicked();
  overflow_->setChecked(false);
  OnOverflowClicked();
  settingUpFrame_ = false;
  // The open's first frame has normally been shown when it was read; one
  // read before the display existed is shown now, as is a first frame that
  // could not be read.
  if (document_.hasUsableFile()) {
    if (document_.currentFrame() != nullptr) {
      if (document_.recordingPath() != lastFilePath_) {
        OnFrameChanged();
      } else if (overflowWasOn) {
        RenderCurrentFrame();
      }
    } else {
      TellTrackerTheFrame();
      ShowFrameNumber(document_.currentFrameIndex());
      ShowFrameProblem(frameProblemText());
    }
  }
  update();
}

void COrbicastView::OnUpdate() {
  // The document let go of its file: frames read ahead from it are stale.
  readAhead_->Stop();
  if (document_.hasUsableFile()) {
    startText_->hide();
    frameCount_->setText(QStringLiteral("of %1").arg(document_.frameCount()));
    PlayerControlsUiControl& strip = player_->control();
    strip.SetFrameCount(document_.frameCount());
    strip.SetPosition(document_.currentFrameIndex());
    strip.RefreshSlider();
  } else {
    ShowNoFile();
  }
  update();
}

void COrbicastView::ShowNoFile() {
  // Nothing is left to play; the strip shows the play triangle again.
  if (playing()) TogglePlayback();
  startText_->show();
  startText_->raise();
  frameCount_->setText(QStringLiteral("   "));
  frameNumber_->clear();
  ClearFrameProblem();
  if (display_ != nullptr) display_->hide();
  frameInfo_->clear();
  pixelInfo_->clear();
  TellTrackerTheFrame();
  player_->control().SetFrameCount(0);
  player_->control().SetPosition(0);
  player_->control().RefreshSlider();
}

void COrbicastView::OnNotification(std::string topicName, const void*) {
  if (topicName == topic::kTopicFrameChanged) {
    OnFrameChanged();
  } else if (topicName == topic::kTopicHistogramTransformChanged || topicName == topic::kTopicFrameMarkerDataChanged ||
             topicName == topic::kTopicTrackerServiceDataChanged || topicName == topic::kTopicFrameMarkerListChanged) {
    RenderCurrentFrame();
  }
}

// ---------------------------------------------------------------------------
// Form

QRect COrbicastView::displayHostRect() const { return layout_->RectOf(displayHost_, size()); }

void COrbicastView::PlaceDisplay() {
  if (display_ != nullptr) display_->LayoutDisplay(displayHostRect());
}

void COrbicastView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layout_->Apply(size());
  PlaceDisplay();
}

void COrbicastView::paintEvent(QPaintEvent*) {
  // From the top of the picture area down the form is black, so the picture
  // and the white labels below it sit on black.
  QPainter painter(this);
  const int top = displayHostRect().top();
  painter.fillRect(QRect(0, top, width(), height() - top), Qt::black);
}

void COrbicastView::contextMenuEvent(QContextMenuEvent* event) {
  contextMenus_.ShowPopupMenu(QStringLiteral("Edit"), event->globalPos());
}

void COrbicastView::mouseReleaseEvent(QMouseEvent* event) {
  // The context menu comes with the right button's release (contextMenuEvent).
  QWidget::mouseReleaseEvent(event);
}

void COrbicastView::OnFitModeSelected(int index) {
  if (display_ != nullptr) {
    display_->SetScaleMode(index);
    PlaceDisplay();
  }
  zoom_->setEnabled(index == CDlgD2d::kAspectScale);
}

void COrbicastView::OnZoomSelected(int index) {
  zoom_->setEditText(zoom_->itemText(index));
  ApplyZoomText();
}

void COrbicastView::ApplyZoomText() {
  const std::optional<ZoomText::Result> zoom = ZoomText::Parse(zoom_->currentText());
  if (!zoom) return;
  if (zoom->replaced) zoom_->setEditText(ZoomText::Format(zoom->percent));
  if (display_ == nullptr) return;
  const double factor = zoom->percent * 0.01;
  if (display_->GetZoom() != factor) {
    display_->SetZoom(factor);
    PlaceDisplay();
  }
}

void COrbicastView::StepZoom(int steps) {
  const int current = display_ != nullptr ? int(std::lround(display_->GetZoom() * 100)) : 100;
  auto next = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), current);
  int index = int(next - kZoomSteps.begin());
  if (steps < 0 && (next == kZoomSteps.end() || *next >= current)) index -= 1;
  if (steps > 0 && next != kZoomSteps.end() && *next == current) index += 1;
  index = std::clamp(index, 0, int(kZoomSteps.size()) - 1);
  if (fitMode_->currentIndex() != CDlgD2d::kAspectScale) fitMode_->setCurrentIndex(CDlgD2d::kAspectScale);
  zoom_->setEditText(ZoomText::Format(kZoomSteps[static_cast<size_t>(index)]));
  ApplyZoomText();
}

void COrbicastView::OnCrosshairClicked() {
  const bool on = crosshair_->isChecked();
  libtavrinbase::Log(on ? "I OrbicastView: show crosshair overlay: 1" : "I OrbicastView: show crosshair overlay: 0");
  if (display_ != nullptr) {
    display_->SetCrosshair(on ? 1 : 0);
    display_->Redraw();
  }
}

void COrbicastView::OnOverflowClicked() {
  libtavrinbase::Log(overflow_->isChecked() ? "I OrbicastView: show pixel overflow: 1"
                                            : "I OrbicastView: show pixel overflow: 0");
  RenderCurrentFrame();
}

void COrbicastView::OnPercentileClicked(double percent) {
  histogram_->control().histogram().ApplyPercentile(percent);
  histogram_->control().MarkDirty();
  histogram_->update();
  histogram_->PublishTransformChanged();
}

void COrbicastView::OnFrameNumberEdited(const QString& text) {
  if (!document_.hasUsableFile()) return;
  // A box emptied, or a sign alone, is a number still being typed.
  const QString typed = text.trimmed();
  if (typed.isEmpty() || typed == QLatin1String("-") || typed == QLatin1String("+")) return;
  const std::optional<int> number = FrameNumberText::Parse(text);
  if (number && *number >= 1 && *number <= document_.frameCount()) {
    GoToFrame(*number - 1);
  } else {
    RefuseFrameNumber(number);
  }
}

void COrbicastView::RefuseFrameNumber(const std::optional<int>& number) {
  const int32_t count = document_.frameCount();
  QString text;
  if (!number) {
    text = QStringLiteral("Type a frame number from 1 to %1.").arg(count);
  } else if (*number < 1) {
    text = QStringLiteral("Frame %1 is before the first frame, 1.").arg(*number);
  } else {
    text = QStringLiteral("Frame %1 is past the last frame, %2.").arg(*number).arg(count);
  }
  emit statusMessage(text);
  // Selected, so that the next digit typed starts a new number.
  frameNumber_->setText(QString::number(int64_t{document_.currentFrameIndex()} + 1));
  frameNumber_->selectAll();
}

// ---------------------------------------------------------------------------
// Navigation and playback

void COrbicastView::GoToFrame(int32_t frameIndex) {
  if (!document_.hasUsableFile() || frameIndex < 0 || frameIndex >= document_.frameCount()) return;
  // A step or a seek reads its frame directly; what was read ahead for the
  // old position is of no use any more.
  readAhead_->Stop();
  ReadAndShowFrame(frameIndex);
}

void COrbicastView::ReadAndShowFrame(int32_t frameIndex) {
  const bool read = document_.ReadFrame(frameIndex, playing() ? COrbicastDoc::FailureReport::kQuiet
                                                              : COrbicastDoc::FailureReport::kMessageBox);
  ShowFrameRead(frameIndex, read);
}

void COrbicastView::ShowPlaybackFrame(int32_t frameIndex) {
  if (!document_.hasUsableFile() || frameIndex < 0 || frameIndex >= document_.frameCount()) return;
  libtavrinfile::FramePipeline::Delivery delivery;
  if (readAheadOn_ && readAhead_->Fetch(PlaybackRecording(), frameIndex, delivery)) {
    // The decoded frame moves into the document, and the one it showed
    // before goes back to the workers to be decoded into: no 16-bit frame
    // is copied on the way.
    std::unique_ptr<AdvFrame> frame;
    readAhead_->ExchangeFrame(frame);
    const bool shown = document_.AdoptFrame(delivery.frameIndex, delivery.result, frame);
    readAhead_->ExchangeFrame(frame);
    ShowFrameRead(frameIndex, shown);
  } else {
    ReadAndShowFrame(frameIndex);
  }
}

PlaybackReadAhead::Recording COrbicastView::PlaybackRecording() const {
  return {&document_.recording(), document_.frameCount(), document_.fileSerial()};
}

void COrbicastView::ShowFrameRead(int32_t frameIndex, bool read) {
  if (!read) {
    // Nothing may look at the half-read frame: not the tracker, not the
    // rendering. The frame's place says what went wrong instead.
    TellTrackerTheFrame();
    ShowFrameProblem(frameProblemText());
    frameInfo_->clear();
    pixelInfo_->clear();
  }
  ShowFrameNumber(frameIndex);
  PlayerControlsUiControl& strip = player_->control();
  if (strip.position() != frameIndex || strip.frameCount() != document_.frameCount()) {
    strip.SetFrameCount(document_.frameCount());
    strip.SetPosition(frameIndex);
    strip.RefreshSlider();
  }
}

void COrbicastView::ShowFrameNumber(int32_t frameIndex) {
  const QString text = QString::number(int64_t{frameIndex} + 1);
  if (frameNumber_->text() == text) return;
  frameNumber_->setText(text);
  frameNumber_->selectAll();
}

int32_t COrbicastView::shownFrameNumber() const {
  return document_.hasUsableFile() ? document_.currentFrameIndex() + 1 : 0;
}

QString COrbicastView::frameProblemText() const {
  if (!document_.hasUsableFile() || document_.currentFrame() != nullptr) return {};
  return QStringLiteral("Frame %1 could not be read: %2")
      .arg(document_.currentFrameIndex() + 1)
      .arg(document_.currentFrameError());
}

void COrbicastView::SetPlaybackClock(const IPlaybackClock* clock) { clock_ = clock != nullptr ? clock : &steadyClock_; }

void COrbicastView::SetPlaybackReadAhead(bool on, uint32_t workerCount) {
  readAhead_ = std::make_unique<PlaybackReadAhead>(workerCount);  // the old one stops as it goes
  readAheadOn_ = on;
}

bool COrbicastView::playing() const { return player_->control().playing(); }

void COrbicastView::TogglePlayback() {
  // Through the strip, so that its icon and state stay one with playback.
  player_->control().TogglePlay();
}

void COrbicastView::OnPlayStateChanged(bool nowPlaying) {
  if (nowPlaying) {
    StartPlayback();
  } else {
    readAhead_->Stop();
    playbackTimer_.stop();
  }
}

void COrbicastView::OnSeek(int32_t frameIndex) { GoToFrame(frameIndex); }

void COrbicastView::StartPlayback() {
  if (!document_.hasUsableFile()) return;
  // A SER or FITS recording plays at the pace its frame times give. An ADV
  // one at its frames' exposure, taken from a frame that was read; without
  // either, the fallback.
  const AdvFrame* frame = document_.currentFrame();
  int32_t period = document_.timedFramePeriodMs();
  if (period == 0 && frame != nullptr) period = PlaybackSchedule::PeriodFromExposure(frame->exposure);
  schedule_.Start(clock_->NowMilliseconds(), document_.currentFrameIndex(), period);
  // Ticks at 50 ms would show only four of every five frames at 25 frames
  // per second; ticking at half the frame period shows them all.
  const int32_t effective = period > 0 ? period : PlaybackSchedule::kFallbackPeriodMs;
  playbackTimer_.start(std::clamp(effective / 2, 5, kPlaybackTickMs));
  // The frames after the one shown start decoding now, so that the first
  // tick that needs one finds it ready. A pipeline that cannot open leaves
  // playback on direct reads.
  const int32_t next = document_.currentFrameIndex() + 1;
  if (readAheadOn_ && next < document_.frameCount()) {
    if (!readAhead_->Start(PlaybackRecording(), next)) {
      libtavrinbase::Log(("W playback reads each frame directly: " + readAhead_->error()).c_str());
    }
  }
}

void COrbicastView::OnTick() {
  if (playing()) OnPlaybackTimer();
}

void COrbicastView::OnPlaybackTimer() {
  if (!document_.hasUsableFile()) return;
  const int32_t target = schedule_.Target(clock_->NowMilliseconds(), document_.frameCount());
  if (target != document_.currentFrameIndex()) ShowPlaybackFrame(target);
}

// ---------------------------------------------------------------------------
// Keyboard and pointer

bool COrbicastView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    keyTarget_ = watched;
    const bool consumed = HandleKeyDown(static_cast<QKeyEvent&>(*event));
    keyTarget_ = nullptr;
    if (consumed) return true;
  } else if (event->type() == QEvent::Wheel && display_ != nullptr && watched->isWidgetType() &&
             display_->isAncestorOf(static_cast<QWidget*>(watched))) {
    if (HandleWheel(static_cast<QWheelEvent&>(*event))) return true;
  } else if (event->type() == QEvent::MouseMove && display_ != nullptr && watched == &display_->control()) {
    pointer_ = static_cast<QMouseEvent*>(event)->position().toPoint();
    ShowPixelUnder(*pointer_);
  } else if (event->type() == QEvent::Leave && display_ != nullptr && watched == &display_->control()) {
    pointer_.reset();
    pixelInfo_->clear();
  }
  return QWidget::eventFilter(watched, event);
}

void COrbicastView::keyPressEvent(QKeyEvent* event) {
  if (HandleKeyDown(*event)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool COrbicastView::OnDisplayKeyDown(const QKeyEvent& event) { return HandleKeyDown(event); }

bool COrbicastView::HandleKeyDown(const QKeyEvent& event) {
  const int key = event.key();
  const bool shift = event.modifiers().testFlag(Qt::ShiftModifier);
  const QLineEdit* zoomEdit = zoom_->lineEdit();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && zoomEdit != nullptr &&
      (zoomEdit->hasFocus() || keyTarget_ == zoomEdit)) {
    QString text = zoom_->currentText();
    if (!text.endsWith(QLatin1Char('%'))) zoom_->setEditText(text + QLatin1Char('%'));
    zoom_->lineEdit()->selectAll();
    ApplyZoomText();
    return true;
  }
  const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
  if (shift) {
    if (!arrow) return false;
    NudgeSelectedMarker(key);
    return true;
  }
  switch (key) {
    case Qt::Key_Right:
      GoToFrame(document_.currentFrameIndex() + 1);
      return true;
    case Qt::Key_Left:
      GoToFrame(document_.currentFrameIndex() - 1);
      return true;
    case Qt::Key_Space:
      if (document_.hasUsableFile()) TogglePlayback();
      return true;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
    case Qt::Key_Home:
    case Qt::Key_End:
      return JumpFrames(key);
    default:
      return false;
  }
}

bool COrbicastView::JumpFrames(int key) {
  // Inside a text field Home and End keep moving the caret.
  const bool textField = qobject_cast<const QLineEdit*>(keyTarget_) != nullptr ||
                         qobject_cast<const QLineEdit*>(QApplication::focusWidget()) != nullptr;
  if ((key == Qt::Key_Home || key == Qt::Key_End) && textField) return false;
  if (!document_.hasUsableFile()) return true;
  const int64_t last = int64_t{document_.frameCount()} - 1;
  const int64_t current = document_.currentFrameIndex();
  int64_t target = current;
  switch (key) {
    case Qt::Key_PageDown: target = std::min(current + kPageFrames, last); break;
    case Qt::Key_PageUp: target = std::max<int64_t>(current - kPageFrames, 0); break;
    case Qt::Key_Home: target = 0; break;
    default: target = last; break;
  }
  if (target != current) GoToFrame(static_cast<int32_t>(target));
  return true;
}

void COrbicastView::NudgeSelectedMarker(int key) {
  libtavrinfile::FrameMarker* marker = markers_.Selected();
  if (marker == nullptr || !document_.hasUsableFile()) return;
  const int32_t frameNumber = document_.currentFrameIndex() + 1;
  const libtavrinfile::FramePosition at = marker->PositionAt(frameNumber);
  const OverlayGeometry::Nudge direction = key == Qt::Key_Left    ? OverlayGeometry::Nudge::kLeft
                                           : key == Qt::Key_Up    ? OverlayGeometry::Nudge::kUp
                                           : key == Qt::Key_Right ? OverlayGeometry::Nudge::kRight
                                                                  : OverlayGeometry::Nudge::kDown;
  const QPoint moved = OverlayGeometry::Nudged(QPoint(at.x, at.y), direction,
                                               static_cast<int32_t>(document_.frameWidth()),
                                               static_cast<int32_t>(document_.frameHeight()));
  marker->SetPosition(frameNumber, document_.frameCount(), moved.x(), moved.y());
}

bool COrbicastView::HandleWheel(QWheelEvent& event) {
  const int delta = event.angleDelta().y();
  if (delta == 0) return false;
  if (event.modifiers().testFlag(Qt::ControlModifier)) {
    StepZoom(delta > 0 ? 1 : -1);
  } else {
    // Wheel down (towards the user) goes forward, as in most players.
    GoToFrame(document_.currentFrameIndex() + (delta < 0 ? 1 : -1));
  }
  event.accept();
  return true;
}

void COrbicastView::ShowPixelUnder(const QPoint& point) {
  const AdvFrame* frame = document_.currentFrame();
  const CD2DControl& control = display_->control();
  const int32_t w = control.imageWidth();
  const int32_t h = control.imageHeight();
  if (frame == nullptr || w <= 0 || h <= 0 || control.width() <= 0 || control.height() <= 0) {
    pixelInfo_->clear();
    return;
  }
  const int64_t x = int64_t{point.x()} * w / control.width();
  const int64_t y = int64_t{point.y()} * h / control.height();
  if (x < 0 || y < 0 || x >= w || y >= h || frame->pixels.size() < size_t(w) * size_t(h)) {
    pixelInfo_->clear();
    return;
  }
  pixelInfo_->setText(
      QStringLiteral("x %1, y %2: %3").arg(x).arg(y).arg(frame->pixels[size_t(y) * size_t(w) + size_t(x)]));
}

void COrbicastView::RefreshPixelUnderPointer() {
  if (pointer_ && display_ != nullptr) ShowPixelUnder(*pointer_);
}

void COrbicastView::OnDisplayClick(uint32_t flags, const QPoint& point, const QRect& windowRect,
                                   const QRect& imageRect) {
  if (!(flags & kShiftFlag) || !document_.hasUsableFile()) return;
  // Only a tool window the user can see takes the click, so a click never
  // changes what a hidden window holds.
  IStarPicker* receiver = starPicker();
  if (receiver == nullptr) return;
  const std::optional<QPointF> position =
      OverlayGeometry::FramePositionAt(QPointF(point), windowRect.size(), imageRect.size());
  const std::optional<QPoint> pixel = OverlayGeometry::FramePointAt(point, windowRect.size(), imageRect.size());
  if (!position || !pixel) return;
  receiver->OnStarClicked({*position, *pixel, document_.currentFrameIndex() + 1, document_.frameCount()});
}

// ---------------------------------------------------------------------------
// Rendering

void COrbicastView::TellTrackerTheFrame() {
  const AdvFrame* frame = document_.currentFrame();
  const int32_t w = static_cast<int32_t>(document_.frameWidth());
  const int32_t h = static_cast<int32_t>(document_.frameHeight());
  if (frame != nullptr && w > 0 && h > 0 && frame->pixels.size() >= size_t(w) * size_t(h)) {
    tracker_.SetFrame(frame->pixels.data(), w, h);
  } else {
    tracker_.SetFrame(nullptr, 0, 0);
  }
}

void COrbicastView::OnFrameChanged() {
  const AdvFrame* frame = document_.currentFrame();
  if (frame == nullptr || display_ == nullptr) return;
  const int32_t w = static_cast<int32_t>(document_.frameWidth());
  const int32_t h = static_cast<int32_t>(document_.frameHeight());
  startText_->hide();
  if (!display_->SetImageSize(w, h)) {
    TellTrackerTheFrame();
    ShowFrameProblem(QStringLiteral("Frame %1 is too large to show (%2 x %3 pixels).")
                         .arg(document_.currentFrameIndex() + 1)
                         .arg(w)
                         .arg(h));
    ShowFrameNumber(document_.currentFrameIndex());
    return;
  }
  ClearFrameProblem();
  // The tracker measures the new frame before the one render, so that
  // linked markers land where the star is now.
  settingUpFrame_ = true;
  TellTrackerTheFrame();
  settingUpFrame_ = false;
  RenderCurrentFrame();
  UpdateFrameInfo();
  RefreshPixelUnderPointer();

  const std::string path = document_.recordingPath();
  if (path == lastFilePath_) return;
  lastFilePath_ = path;
  // What the reader had to make of the file (a frame count it corrected,
  // colour shown as luminance) is said once, as the file comes up; the
  // Metadata window keeps it.
  QStringList notes;
  for (const std::string& note : document_.recording().Notes()) notes << QString::fromStdString(note);
  if (!notes.isEmpty()) emit statusMessage(notes.join(QStringLiteral("; ")));
  histogram_->control().histogram().ApplyPercentile(kNewFilePercentile);
  histogram_->control().MarkDirty();
  histogram_->update();
  histogram_->PublishTransformChanged();
}

void COrbicastView::RenderCurrentFrame() {
  if (settingUpFrame_ || display_ == nullptr) return;
  const AdvFrame* frame = document_.currentFrame();
  if (frame == nullptr) return;
  const int32_t w = static_cast<int32_t>(document_.frameWidth());
  const int32_t h = static_cast<int32_t>(document_.frameHeight());
  CD2DControl& control = display_->control();
  // Only a frame that fills the display's image exactly is drawn into it.
  if (control.imageWidth() != w || control.imageHeight() != h ||
      frame->pixels.size() < size_t(w) * size_t(h)) {
    return;
  }
  Preprocess(frame->pixels.data(), control.pixels().data(), w, h, false);
  display_->show();
  PlaceDisplay();
  display_->Redraw();
  ShowFrameNumber(document_.currentFrameIndex());
}

void COrbicastView::Preprocess(const uint16_t* pixels, uint32_t* output, int32_t width, int32_t height,
                               bool bottomUp) {
  if (pixels == nullptr || output == nullptr || width <= 0 || height <= 0) return;
  libtavrinbase::Histogram& histogram = histogram_->control().histogram();
  histogram.CountFrame(pixels, width, height);
  histogram_->control().MarkDirty();
  histogram_->update();
  histogram.FetchCounts();
  histogram.MapFrame(pixels, output, width, height, bottomUp, overflow_->isChecked());
  DrawFrameMarkers(output, width, height, bottomUp);
}

namespace {

// Lets the compositor blend through the view's (overridable) BlendPixel.
class ViewBlender : public MarkerCompositor::IBlender {
 public:
  explicit ViewBlender(COrbicastView& view) : view_(view) {}
  uint32_t Blend(uint32_t m, uint32_t p, int32_t c) override { return view_.BlendPixel(m, p, c); }

 private:
  COrbicastView& view_;
};

}  // namespace

void COrbicastView::DrawFrameMarkers(uint32_t* output, int32_t width, int32_t height, bool bottomUp) {
  if (!document_.hasUsableFile()) return;
  // The frame the reader read last, the one shown: exports read with a
  // reader of their own and draw their own copies of the markers.
  const AdvFrame* frame = document_.currentFrame();
  const int32_t frameIndex = frame != nullptr ? frame->frameIndex : document_.currentFrameIndex();
  ViewBlender blender(*this);
  MarkerCompositor::Draw(markers_, tracker_, frameIndex + 1, output, width, height, bottomUp, &blender);
}

void COrbicastView::TakeExportRendering(libtavrinfile::ExportRequest& request) {
  const libtavrinbase::Histogram& histogram = histogram_->control().histogram();
  request.black = histogram.BlackLevel();
  request.white = histogram.WhiteLevel();
  request.midtone = histogram.MidtoneLevel();
  request.overflow = overflow_->isChecked();
  request.markers = libtavrinfile::ExportMarkers::Take(markers_, tracker_);
}

int32_t COrbicastView::BlackLevel() { return histogram_->control().histogram().BlackLevel(); }

int32_t COrbicastView::WhiteLevel() { return histogram_->control().histogram().WhiteLevel(); }

uint32_t COrbicastView::BlendPixel(uint32_t markerPixel, uint32_t framePixel, int32_t opacity) {
  return MarkerCompositor::BlendPixel(markerPixel, framePixel, opacity);
}

void COrbicastView::OnDisplayPaint(QPainter& painter, const QRect& windowRect, const QRect& imageRect) {
  DrawTrackerOverlay(painter, windowRect, imageRect);
  if (shiftClicks_ == nullptr) return;
  for (IStarPicker* picker : shiftClicks_->VisiblePickers()) {
    picker->DrawStarOverlay(painter, windowRect.size(), imageRect.size());
  }
}

IStarPicker* COrbicastView::starPicker() const { return shiftClicks_ != nullptr ? shiftClicks_->Receiver() : nullptr; }

void COrbicastView::RedrawOverlays() {
  if (display_ != nullptr) display_->Redraw();
}

void COrbicastView::DrawTrackerOverlay(QPainter& painter, const QRect& destination, const QRect& source) {
  if (!tracker_.Enabled()) return;
  const std::optional<OverlayGeometry::TrackerBox> box =
      OverlayGeometry::TrackerBoxOn(destination.size(), source.size(), tracker_);
  if (!box) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(QColor(255, 255, 0), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawLine(box->left, box->top, box->right, box->top);
  painter.drawLine(box->right, box->top, box->right, box->bottom);
  painter.drawLine(box->right, box->bottom, box->left, box->bottom);
  painter.drawLine(box->left, box->bottom, box->left, box->top);
  painter.drawLine(box->centreX, box->top, box->centreX, box->bottom);
  painter.drawLine(box->left, box->centreY, box->right, box->centreY);
  painter.restore();
}

void COrbicastView::ShowFrameProblem(const QString& text) {
  if (display_ != nullptr) display_->hide();
  startText_->hide();
  frameProblem_->setText(text);
  frameProblem_->show();
  frameProblem_->raise();
}

void COrbicastView::ClearFrameProblem() {
  frameProblem_->hide();
  frameProblem_->clear();
}

void COrbicastView::UpdateFrameInfo() {
  const AdvFrame* frame = document_.currentFrame();
  if (frame == nullptr) {
    frameInfo_->clear();
    return;
  }
  if (document_.advFile() != nullptr) {
    frameInfo_->setText(QStringLiteral("%1   exposure %2 ms   %3 x %4")
                            .arg(UtcText(frame->startTimestamp))
                            .arg(frame->exposure / 1'000'000.0, 0, 'f', 1)
                            .arg(document_.frameWidth())
                            .arg(document_.frameHeight()));
    return;
  }
  // SER and FITS frames may have no time (no trailer, no DATE-OBS, a camera
  // that left it empty) and SER stores no exposure: what is not known is
  // said so, not shown as the time origin or as zero.
  const QString time = document_.hasFrameTimes() && frame->startTimestamp != 0 ? UtcText(frame->startTimestamp)
                                                                               : QStringLiteral("time unknown");
  const QString exposure = frame->exposure != 0
                               ? QStringLiteral("   exposure %1 ms").arg(frame->exposure / 1'000'000.0, 0, 'f', 1)
                               : QString();
  frameInfo_->setText(
      QStringLiteral("%1%2   %3 x %4").arg(time, exposure).arg(document_.frameWidth()).arg(document_.frameHeight()));
}
