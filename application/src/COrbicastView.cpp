/*
 * COrbicastView paints either the start text or the current frame with an info strip below it.
 * Painting never reads the document. CopyFromDocument takes a snapshot of the rendered picture,
 * the 1-based frame number, the frame count, the start timestamp and the exposure, and paintEvent
 * draws only from these copies. The snapshot is taken on the initial update, on each document
 * update and on each frame-changed notification. A shownFrameNumber_ of 0 selects the start text.
 * A null picture with a non-zero number shows a could-not-read message instead of the frame.
 */
#include "COrbicastView.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QTimeZone>

#include "AdvFile.h"
#include "AdvFrame.h"
#include "COrbicastDoc.h"
#include "ContextMenuManager.h"
#include "FramePreview.h"
#include "NotificationService.h"
#include "NotificationTopics.h"

namespace {

const QColor kBackdrop(0x1d, 0x1f, 0x24);
const QColor kStripColour(0x2a, 0x2d, 0x33);
const QColor kTextColour(0xd8, 0xdc, 0xe3);
const QColor kDimTextColour(0x95, 0x9c, 0xa8);
constexpr int kInfoStripHeight = 30;
constexpr int kMargin = 12;

// ADV timestamps count nanoseconds from 2010-01-01 00:00:00 UTC.
QString UtcText(int64_t nanoseconds) {
  static const QDateTime epoch(QDate(2010, 1, 1), QTime(0, 0), QTimeZone::utc());
  return epoch.addMSecs(nanoseconds / 1'000'000).toString(QStringLiteral("yyyy-MM-dd  HH:mm:ss.zzz 'UTC'"));
}

}  // namespace

COrbicastView::COrbicastView(COrbicastDoc& document, const ContextMenuManager& contextMenus, QWidget* parent)
    : QWidget(parent), document_(document), contextMenus_(contextMenus) {
  // Strong focus lets the view receive the stepping keys. The opaque-paint attribute matches
  // paintEvent, which fills the whole rectangle with the backdrop first.
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(320, 240);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The destructor unsubscribes from the same shared service, so the service does not keep a
  // pointer to a destroyed view.
  libtavrinbase::NotificationService::Instance().Subscribe(this, libtavrinbase::kTopicFrameChanged);
}

COrbicastView::~COrbicastView() { libtavrinbase::NotificationService::Instance().Unsubscribe(this); }

void COrbicastView::OnInitialUpdate() {
  CopyFromDocument();
  setFocus();
}

void COrbicastView::OnUpdate() { CopyFromDocument(); }

void COrbicastView::OnNotification(std::string topic, const void*) {
  if (topic == libtavrinbase::kTopicFrameChanged) CopyFromDocument();
}

void COrbicastView::CopyFromDocument() {
  // Everything is reset first. A file that is not usable therefore leaves the start text, while a
  // usable file whose current frame is missing leaves a non-zero number with a null picture. The
  // timestamp and exposure are not reset, but the info strip shows them only beside a picture.
  picture_ = QImage();
  shownFrameNumber_ = 0;
  frameCount_ = document_.frameCount();
  if (document_.hasUsableFile()) {
    shownFrameNumber_ = document_.currentFrameIndex() + 1;
    if (const AdvFrame* frame = document_.currentFrame()) {
      picture_ = FramePreview::Render(*frame, document_.advFile().width(), document_.advFile().height());
      startTimestamp_ = frame->startTimestamp;
      exposure_ = frame->exposure;
    }
  }
  update();
}

QString COrbicastView::frameCaption() const {
  if (shownFrameNumber_ == 0) return {};
  return QStringLiteral("Frame %1 of %2").arg(shownFrameNumber_).arg(frameCount_);
}

void COrbicastView::StepTo(int64_t frameIndex) {
  if (!document_.hasUsableFile()) return;
  // The index is clamped to the copied frame count. With 200 frames, End asks for 199, and Right
  // at 199 asks for 200, which is clamped back to 199. With no frames the range collapses to index
  // 0.
  const int64_t clamped = std::clamp<int64_t>(frameIndex, 0, std::max(frameCount_ - 1, 0));
  // A failed read was reported by the document; show that the frame is missing.
  if (!document_.ReadFrame(static_cast<int32_t>(clamped))) CopyFromDocument();
}

void COrbicastView::keyPressEvent(QKeyEvent* event) {
  // The current index comes from the document, not from the copied number. For example, PageDown
  // at index 195 of 200 asks for 205, and StepTo clamps that to 199.
  const int64_t current = document_.currentFrameIndex();
  switch (event->key()) {
    case Qt::Key_Right: StepTo(current + 1); break;
    case Qt::Key_Left: StepTo(current - 1); break;
    case Qt::Key_PageDown: StepTo(current + 10); break;
    case Qt::Key_PageUp: StepTo(current - 10); break;
    case Qt::Key_Home: StepTo(0); break;
    case Qt::Key_End: StepTo(int64_t{frameCount_} - 1); break;
    // Keys not handled here go to QWidget and are not accepted.
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

void COrbicastView::contextMenuEvent(QContextMenuEvent* event) {
  // The name must match a menu registered with the ContextMenuManager under "Edit".
  contextMenus_.ShowPopupMenu(QStringLiteral("Edit"), event->globalPos());
}

void COrbicastView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kBackdrop);
  if (shownFrameNumber_ == 0) {
    PaintStartText(painter, rect());
    return;
  }
  // The strip takes the bottom kInfoStripHeight pixels. The frame area is inset by kMargin on
  // every side and also sits above the strip.
  const QRect strip(0, height() - kInfoStripHeight, width(), kInfoStripHeight);
  PaintFrame(painter, rect().adjusted(kMargin, kMargin, -kMargin, -kInfoStripHeight - kMargin));
  PaintInfoStrip(painter, strip);
}

void COrbicastView::PaintStartText(QPainter& painter, const QRect& area) {
  painter.setRenderHint(QPainter::Antialiasing);
  const QIcon icon = windowIcon();
  const int iconSize = 96;
  const QStringList lines = kStartText.split('\n');

  QFont titleFont = font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
  titleFont.setWeight(QFont::DemiBold);
  const QFontMetrics titleMetrics(titleFont);
  const QFontMetrics bodyMetrics(font());
  // The body starts at lines[2], because lines[0] is the title and lines[1] is the empty line from
  // "\n\n". The total stacks the icon, a 24-pixel gap, the title, an 18-pixel gap and the body,
  // and y starts half of that total above the centre.
  const int bodyHeight = static_cast<int>(lines.size() - 2) * (bodyMetrics.lineSpacing() + 4);
  const int total = iconSize + 24 + titleMetrics.height() + 18 + bodyHeight;
  int y = area.center().y() - total / 2;

  // When there is no icon, y still advances past its space, so the text keeps its position.
  if (!icon.isNull()) {
    icon.paint(&painter, QRect(area.center().x() - iconSize / 2, y, iconSize, iconSize));
  }
  y += iconSize + 24;
  painter.setFont(titleFont);
  painter.setPen(kTextColour);
  painter.drawText(QRect(area.left(), y, area.width(), titleMetrics.height()), Qt::AlignHCenter, lines.value(0));
  y += titleMetrics.height() + 18;
  painter.setFont(font());
  painter.setPen(kDimTextColour);
  for (int i = 2; i < lines.size(); ++i) {
    painter.drawText(QRect(area.left(), y, area.width(), bodyMetrics.lineSpacing()), Qt::AlignHCenter, lines[i]);
    y += bodyMetrics.lineSpacing() + 4;
  }
}

void COrbicastView::PaintFrame(QPainter& painter, const QRect& area) {
  if (picture_.isNull()) {
    painter.setPen(kDimTextColour);
    painter.drawText(area, Qt::AlignCenter, QStringLiteral("Frame %1 could not be read.").arg(shownFrameNumber_));
    return;
  }
  // The fitted size keeps the aspect ratio, for example 640×480 in a 1000×600 area becomes
  // 800×600, centred. The +1 shift makes room for the one-pixel outline drawn just outside the
  // target.
  const QSize fitted = picture_.size().scaled(area.size(), Qt::KeepAspectRatio);
  const QRect target(area.center().x() - fitted.width() / 2 + 1, area.center().y() - fitted.height() / 2 + 1,
                     fitted.width(), fitted.height());
  // Smoothing is used only when shrinking, so an enlarged frame keeps sharp pixels.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, fitted.width() < picture_.width());
  painter.drawImage(target, picture_);
  painter.setPen(QColor(0x3a, 0x3e, 0x46));
  painter.drawRect(target.adjusted(-1, -1, 0, 0));
}

void COrbicastView::PaintInfoStrip(QPainter& painter, const QRect& strip) {
  painter.fillRect(strip, kStripColour);
  painter.setPen(QColor(0x3a, 0x3e, 0x46));
  painter.drawLine(strip.topLeft(), strip.topRight());
  const QRect text = strip.adjusted(kMargin, 0, -kMargin, 0);
  QFont bold = font();
  bold.setWeight(QFont::DemiBold);
  painter.setFont(bold);
  painter.setPen(kTextColour);
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, frameCaption());
  // The details stop here for a null picture because the timestamp and exposure may be left from
  // an earlier frame.
  if (picture_.isNull()) return;
  painter.setFont(font());
  painter.setPen(kDimTextColour);
  const QString details = QStringLiteral("%1 \u00d7 %2    %3    exposure %4 ms")
                              .arg(picture_.width())
                              .arg(picture_.height())
                              .arg(UtcText(startTimestamp_))
                              .arg(exposure_ / 1'000'000.0, 0, 'f', 1);
  painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, details);
}
