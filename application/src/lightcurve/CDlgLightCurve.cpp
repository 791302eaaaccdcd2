/*
 * Lets the user Shift-click a target star and reference stars on the picture, measures them over a
 * frame range, plots the light curve and saves it as CSV or as a PNG of the plot. The dialog is
 * one of the document's views and also hears frame changes on the notification bus; stars and any
 * curve are dropped whenever the recording path changes. Measure starts a LightCurveMeasurement
 * that runs in the background while the poll timer moves the progress bar, and TakeResult collects
 * its outcome. A finished curve lives in two places that change together: measured_ holds what it
 * was measured from, and the plot holds the points.
 */
#include "CDlgLightCurve.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

#include "CLightCurvePlot.h"
#include "COrbicastDoc.h"
#include "COrbicastView.h"
#include "DurableFile.h"
#include "FileAccess.h"
#include "IUserPrompt.h"
#include "LightCurveWriter.h"
#include "NotificationService.h"
#include "NotificationTopics.h"
#include "OverlayGeometry.h"
#include "ShiftClickNote.h"

using libtavrinfile::LightCurveMeasurement;
using libtavrinfile::LightCurveWriter;
using libtavrinfile::LightCurvePoint;
using libtavrinfile::Photometry;
using libtavrinfile::PhotometrySettings;
using libtavrinfile::StarPosition;

namespace {

const QString kEmptyPlotText =
    QStringLiteral("Shift-click the target star in the picture, then up to three reference stars, and press Measure.");

// The list entry for one star: the name the CSV writer uses for that index, then its position to
// one decimal, such as "x 12.3, y 45.0".
QString StarText(int index, const StarPosition& star) {
  return QStringLiteral("%1   x %2, y %3")
      .arg(QString::fromStdString(LightCurveWriter::StarName(index)))
      .arg(star.x, 0, 'f', 1)
      .arg(star.y, 0, 'f', 1);
}

// Radius box from 0.5 px up to Photometry::kMaxRadius, in half-pixel steps with one decimal.
QDoubleSpinBox* RadiusBox(QWidget* parent, double value) {
  auto* box = new QDoubleSpinBox(parent);
  box->setRange(0.5, Photometry::kMaxRadius);
  box->setDecimals(1);
  box->setSingleStep(0.5);
  box->setSuffix(QStringLiteral(" px"));
  box->setValue(value);
  return box;
}

// Lets a unique_ptr close the stream on every early return; WriteCsv releases it to call fclose
// itself and read the result.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The path and the system's reason; a failure without one is an I/O error.
QString CannotWrite(const QString& path, int error) {
  return QStringLiteral("Cannot write %1: %2.")
      .arg(path, QString::fromLocal8Bit(std::strerror(error != 0 ? error : EIO)));
}

}  // namespace

CDlgLightCurve::CDlgLightCurve(COrbicastDoc& document, COrbicastView& view, IUserPrompt& prompt,
                               libtavrinbase::NotificationService& bus, QWidget* parent)
    : QDialog(parent), document_(document), view_(view), prompt_(prompt), bus_(bus) {
  setWindowTitle(QStringLiteral("Light Curve"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // The controls must exist before ShowDocumentFile, which sets their ranges and values.
  BuildForm();
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &CDlgLightCurve::Poll);
  bus_.Subscribe(this, libtavrinbase::kTopicFrameChanged);
  // Registered as a view so that the document calls OnInitialUpdate and OnUpdate when its file
  // changes.
  document_.AddView(this);
  ShowDocumentFile();
}

CDlgLightCurve::~CDlgLightCurve() {
  // The thread goes first: nothing may outlive the window it reports to.
  measurement_.reset();
  // Unregistered from the document and the bus, so neither calls into a destroyed dialog.
  document_.RemoveView(this);
  bus_.Unsubscribe(this);
}

void CDlgLightCurve::BuildForm() {
  const PhotometrySettings defaults;
  starList_ = new QListWidget(this);
  starList_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Tall enough for Photometry::kMaxStars rows plus a 10 px margin, so the list never scrolls.
  starList_->setFixedHeight(starList_->fontMetrics().height() * Photometry::kMaxStars + 10);
  remove_ = new QPushButton(QStringLiteral("Remove"), this);
  clear_ = new QPushButton(QStringLiteral("Clear"), this);
  aperture_ = RadiusBox(this, defaults.apertureRadius);
  annulusInner_ = RadiusBox(this, defaults.annulusInner);
  annulusOuter_ = RadiusBox(this, defaults.annulusOuter);
  box_ = new QSpinBox(this);
  box_->setRange(Photometry::kMinBoxSize, Photometry::kMaxBoxSize);
  box_->setSuffix(QStringLiteral(" px"));
  box_->setValue(defaults.boxSize);
  first_ = new QSpinBox(this);
  last_ = new QSpinBox(this);
  measure_ = new QPushButton(QStringLiteral("Measure"), this);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  progress_ = new QProgressBar(this);
  progress_->setTextVisible(true);
  status_ = new QLabel(this);
  status_->setWordWrap(true);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  plot_ = new CLightCurvePlot(this);
  plot_->SetEmptyText(kEmptyPlotText);
  saveCsv_ = new QPushButton(QStringLiteral("Save CSV..."), this);
  savePng_ = new QPushButton(QStringLiteral("Save PNG..."), this);
  auto* close = new QPushButton(QStringLiteral("Close"), this);

  auto* starsColumn = new QVBoxLayout;
  starsColumn->addWidget(new QLabel(QStringLiteral("Stars (Shift-click in the picture, the target first):"), this));
  auto* starsRow = new QHBoxLayout;
  starsRow->addWidget(starList_, 1);
  auto* starButtons = new QVBoxLayout;
  starButtons->addWidget(remove_);
  starButtons->addWidget(clear_);
  starButtons->addStretch(1);
  starsRow->addLayout(starButtons);
  starsColumn->addLayout(starsRow);
  // Shows whether Shift-clicks in the view currently reach this dialog; SetTakesShiftClicks
  // switches it.
  shiftClickNote_ = new ShiftClickNote(QStringLiteral("Shift-click in the picture adds a star."), this);
  starsColumn->addWidget(shiftClickNote_);

  auto* settings = new QGridLayout;
  int row = 0;
  // Each call puts a label in column 0 and one or two controls in columns 1 and 2, then moves to
  // the next row through the captured counter.
  auto addRow = [&](const QString& label, QWidget* a, QWidget* b = nullptr) {
    settings->addWidget(new QLabel(label, this), row, 0);
    settings->addWidget(a, row, 1);
    if (b != nullptr) settings->addWidget(b, row, 2);
    ++row;
  };
  addRow(QStringLiteral("Aperture radius:"), aperture_);
  addRow(QStringLiteral("Sky annulus:"), annulusInner_, annulusOuter_);
  addRow(QStringLiteral("Search box:"), box_);
  addRow(QStringLiteral("Frames:"), first_, last_);

  auto* top = new QHBoxLayout;
  top->addLayout(starsColumn, 1);
  top->addSpacing(12);
  top->addLayout(settings);

  auto* measureRow = new QHBoxLayout;
  measureRow->addWidget(measure_);
  measureRow->addWidget(cancel_);
  measureRow->addWidget(progress_, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(saveCsv_);
  bottom->addWidget(savePng_);
  bottom->addStretch(1);
  bottom->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(measureRow);
  layout->addWidget(status_);
  layout->addWidget(plot_, 1);
  layout->addLayout(bottom);

  connect(remove_, &QPushButton::clicked, this, &CDlgLightCurve::RemoveSelectedStar);
  connect(clear_, &QPushButton::clicked, this, &CDlgLightCurve::ClearStars);
  connect(measure_, &QPushButton::clicked, this, &CDlgLightCurve::Measure);
  connect(cancel_, &QPushButton::clicked, this, &CDlgLightCurve::CancelMeasurement);
  connect(saveCsv_, &QPushButton::clicked, this, &CDlgLightCurve::SaveCsv);
  connect(savePng_, &QPushButton::clicked, this, &CDlgLightCurve::SavePng);
  // Close only hides the dialog, so its stars and curve survive; hideEvent cancels any running
  // measurement.
  connect(close, &QPushButton::clicked, this, &QDialog::hide);
  connect(starList_, &QListWidget::currentRowChanged, this, &CDlgLightCurve::UpdateButtons);
  connect(plot_, &CLightCurvePlot::frameClicked, this, &CDlgLightCurve::OnPlotClicked);
  // A changed radius or box size keeps the curve and only redraws the overlay. Once something is
  // measured, DrawStarOverlay draws the settings it was measured with, so the new values show on
  // the overlay only while nothing is measured.
  for (QDoubleSpinBox* radius : {aperture_, annulusInner_, annulusOuter_}) {
    connect(radius, &QDoubleSpinBox::valueChanged, this, &CDlgLightCurve::OnSettingsChanged);
  }
  connect(box_, &QSpinBox::valueChanged, this, &CDlgLightCurve::OnSettingsChanged);
  resize(760, 560);
  UpdateButtons();
}

// Only the four photometry values come from the controls; TakeResult adds the saturation level
// from the recording.
PhotometrySettings CDlgLightCurve::settings() const {
  PhotometrySettings settings;
  settings.apertureRadius = aperture_->value();
  settings.annulusInner = annulusInner_->value();
  settings.annulusOuter = annulusOuter_->value();
  settings.boxSize = box_->value();
  return settings;
}

void CDlgLightCurve::ShowDocumentFile() {
  const bool usable = document_.hasUsableFile();
  // Without a usable file the path is empty, so closing a file also counts as a change when a file
  // was shown before.
  const std::string path = usable ? document_.recordingPath() : std::string();
  const bool changed = path != filePath_;
  if (changed) {
    // Stars and curve belong to the file they were measured on.
    CancelMeasurement();
    stars_.clear();
    ForgetCurve();
    ShowStars();
    filePath_ = path;
    status_->clear();
  }
  // A document with no frames still gives the range 1..1, so the spin boxes never get an empty
  // range.
  const int count = std::max(1, document_.frameCount());
  for (QSpinBox* frames : {first_, last_}) {
    // Blocks valueChanged while setRange clamps the current values into the new range.
    const QSignalBlocker quiet(frames);
    frames->setRange(1, count);
  }
  // The whole range is selected after a new file, an inverted range or when no file is usable;
  // otherwise the user's range is kept if it still fits.
  if (changed || last_->value() < first_->value() || !usable) {
    first_->setValue(1);
    last_->setValue(count);
  }
  plot_->SetCursorFrame(usable ? std::optional<int32_t>(document_.currentFrameIndex()) : std::nullopt);
  UpdateButtons();
}

void CDlgLightCurve::hideEvent(QHideEvent* event) {
  // A hidden window does not measure (nor take the view's Shift-clicks).
  CancelMeasurement();
  QDialog::hideEvent(event);
}

void CDlgLightCurve::OnInitialUpdate() { ShowDocumentFile(); }

void CDlgLightCurve::OnUpdate() {
  // The document lets go of its file: whatever was measured on it goes too.
  CancelMeasurement();
  ShowDocumentFile();
}

void CDlgLightCurve::OnNotification(std::string topic, const void*) {
  // A frame change can also follow the opening of another recording, so the path is checked before
  // the cursor moves.
  if (topic != libtavrinbase::kTopicFrameChanged) return;
  if (document_.hasUsableFile() && document_.recordingPath() != filePath_) ShowDocumentFile();
  plot_->SetCursorFrame(document_.currentFrameIndex());
}

void CDlgLightCurve::SetTakesShiftClicks(bool takes) { shiftClickNote_->SetTaken(takes); }

void CDlgLightCurve::OnStarClicked(const PictureClick& click) {
  const QPointF& position = click.position;
  if (measuring()) {
    status_->setText(QStringLiteral("Stars cannot change while measuring: wait or press Cancel."));
    return;
  }
  // Stars are refused once Photometry::kMaxStars are placed, before anything changes.
  if (stars_.size() >= static_cast<size_t>(Photometry::kMaxStars)) {
    status_->setText(QStringLiteral("At most four stars: a target and three references. Remove one first."));
    return;
  }
  if (stars_.empty()) {
    // The stars are looked for where they were placed from the first
    // measured frame on: measuring starts on the frame they were placed on.
    first_->setValue(document_.currentFrameIndex() + 1);
    // If the old last frame now lies before the first, the range runs to the final frame instead.
    if (last_->value() < first_->value()) last_->setValue(last_->maximum());
  }
  stars_.push_back({position.x(), position.y()});
  // Any curve belongs to the old star set, so it is dropped; DrawStarOverlay relies on the stars
  // not changing while a curve is kept.
  ForgetCurve();
  ShowStars();
  status_->clear();
  view_.RedrawOverlays();
}

void CDlgLightCurve::RemoveSelectedStar() {
  const int row = starList_->currentRow();
  // Nothing happens while measuring or when no valid row is selected.
  if (measuring() || row < 0 || row >= static_cast<int>(stars_.size())) return;
  stars_.erase(stars_.begin() + row);
  ForgetCurve();
  ShowStars();
  view_.RedrawOverlays();
}

void CDlgLightCurve::ClearStars() {
  if (measuring()) return;
  stars_.clear();
  ForgetCurve();
  ShowStars();
  view_.RedrawOverlays();
}

// Rebuilds the list from stars_: the icon has the star's plot colour and the text a darker shade
// of it. The last row is selected, so Remove acts on the newest star.
void CDlgLightCurve::ShowStars() {
  starList_->clear();
  for (size_t i = 0; i < stars_.size(); ++i) {
    auto* item = new QListWidgetItem(StarText(static_cast<int>(i), stars_[i]), starList_);
    item->setForeground(CLightCurvePlot::StarColour(static_cast<int>(i)).darker(130));
    QPixmap swatch(12, 12);
    swatch.fill(CLightCurvePlot::StarColour(static_cast<int>(i)));
    item->setIcon(QIcon(swatch));
  }
  if (!stars_.empty()) starList_->setCurrentRow(static_cast<int>(stars_.size()) - 1);
  UpdateButtons();
}

// While measuring, every control but Cancel is disabled; Measure needs a usable file and at least
// one star, and both saves need a measured curve.
void CDlgLightCurve::UpdateButtons() {
  const bool busy = measuring();
  const bool file = document_.hasUsableFile();
  remove_->setEnabled(!busy && starList_->currentRow() >= 0);
  clear_->setEnabled(!busy && !stars_.empty());
  measure_->setEnabled(!busy && file && !stars_.empty());
  cancel_->setEnabled(busy);
  progress_->setVisible(busy);
  saveCsv_->setEnabled(!busy && measured_ != nullptr);
  savePng_->setEnabled(!busy && measured_ != nullptr);
  for (QWidget* setting : std::initializer_list<QWidget*>{aperture_, annulusInner_, annulusOuter_, box_, first_, last_}) {
    setting->setEnabled(!busy);
  }
}

// Drops measured_ and the plot's points together, since DrawStarOverlay and WriteCsv read the
// points from the plot.
void CDlgLightCurve::ForgetCurve() {
  measured_.reset();
  plot_->ClearCurve();
  UpdateButtons();
}

void CDlgLightCurve::OnSettingsChanged() { view_.RedrawOverlays(); }

void CDlgLightCurve::Measure() {
  if (measuring()) return;
  if (!document_.hasUsableFile()) {
    status_->setText(QStringLiteral("Open a recording first."));
    return;
  }
  if (stars_.empty()) {
    status_->setText(QStringLiteral("Shift-click the target star in the picture first."));
    return;
  }
  LightCurveMeasurement::Request request;
  // The 1-based boxes become 0-based indices: frames 1 to 100 are indices 0 to 99.
  request.firstIndex = static_cast<uint32_t>(first_->value() - 1);
  request.lastIndex = static_cast<uint32_t>(last_->value() - 1);
  request.settings = settings();
  request.stars = stars_;
  std::string error;
  // Start gives null and fills error when the measurement cannot begin.
  measurement_ = LightCurveMeasurement::Start(document_.recording(), request, error);
  if (!measurement_) {
    status_->setText(QStringLiteral("Cannot measure: %1.").arg(QString::fromStdString(error)));
    return;
  }
  // The earlier curve is dropped only after a successful start, so a failed start keeps it.
  ForgetCurve();
  progress_->setRange(0, static_cast<int>(measurement_->FrameCount()));
  progress_->setValue(0);
  status_->setText(QStringLiteral("Measuring frames %1 to %2...").arg(first_->value()).arg(last_->value()));
  UpdateButtons();
  poll_.start();
  // started_ times the run for the status line that TakeResult writes.
  started_.start();
}

void CDlgLightCurve::Poll() {
  // With no measurement left, for instance after a cancel, the timer stops itself.
  if (!measurement_) {
    poll_.stop();
    return;
  }
  progress_->setValue(static_cast<int>(measurement_->FramesDone()));
  if (measurement_->Finished()) TakeResult();
}

void CDlgLightCurve::TakeResult() {
  poll_.stop();
  // Called after Finished, so Wait returns the outcome without a long block.
  const LightCurveMeasurement::Outcome outcome = measurement_->Wait();
  const double seconds = static_cast<double>(started_.elapsed()) / 1000.0;
  // measurement_ is emptied here whatever the outcome, so a later Poll stops and a new measurement
  // can begin.
  std::unique_ptr<LightCurveMeasurement> finished = std::move(measurement_);
  if (outcome == LightCurveMeasurement::Outcome::kDone) {
    const LightCurveMeasurement::Request& request = finished->request();
    measured_ = std::make_unique<Measured>();
    // The recording's path as an encoded file name, for the CSV header and for WriteCsv's
    // same-file check.
    measured_->source = QFile::encodeName(document_.pathName()).toStdString();
    measured_->firstIndex = request.firstIndex;
    measured_->lastIndex = request.lastIndex;
    measured_->settings = request.settings;
    // The saturation level comes from the recording, not from the controls.
    measured_->settings.saturationLevel = LightCurveMeasurement::SaturationLevel(document_.recording());
    measured_->stars = request.stars;
    measured_->times = finished->times();
    std::vector<LightCurvePoint> points = finished->TakePoints();
    // A point counts as flagged when its measurement carries any non-zero flags.
    const auto flagged = std::count_if(points.begin(), points.end(),
                                       [](const LightCurvePoint& point) { return point.measured.Flags() != 0; });
    status_->setText(QStringLiteral("Measured %1 frames in %2 s; %3 flagged.")
                         .arg(points.size())
                         .arg(seconds, 0, 'f', 2)
                         .arg(flagged));
    // The plot now owns the points; the overlay and WriteCsv read them back through
    // plot_->points().
    plot_->SetCurve(std::move(points), static_cast<int>(request.stars.size()));
    plot_->SetCursorFrame(document_.currentFrameIndex());
  } else if (outcome == LightCurveMeasurement::Outcome::kFailed) {
    status_->setText(QStringLiteral("Measuring failed: %1").arg(QString::fromStdString(finished->error())));
  } else {
    status_->setText(QStringLiteral("Measurement cancelled."));
  }
  UpdateButtons();
  view_.RedrawOverlays();
}

void CDlgLightCurve::CancelMeasurement() {
  // With nothing running it returns at once, so an existing status text is not overwritten.
  if (!measurement_) return;
  poll_.stop();
  measurement_->Cancel();
  // Waits until the measurement has stopped before it is destroyed.
  measurement_->Wait();
  measurement_.reset();
  status_->setText(QStringLiteral("Measurement cancelled."));
  UpdateButtons();
}

void CDlgLightCurve::FinishMeasurement() {
  // Runs the event loop until the measurement is collected; a cancel during processEvents also
  // empties measurement_ and ends the loop, hence the second check.
  while (measurement_) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, kPollMs);
    if (measurement_ && measurement_->Finished()) TakeResult();
    QThread::msleep(1);
  }
}

void CDlgLightCurve::OnPlotClicked(int32_t frameIndex) {
  // The way the frame number box goes to a frame: the view reads it and
  // everything that follows the frame hears of it.
  view_.GoToFrame(frameIndex);
}

void CDlgLightCurve::DrawStarOverlay(QPainter& painter, const QSize& device, const QSize& frame) {
  if (stars_.empty() || device.isEmpty() || frame.isEmpty()) return;
  // Measured: where each star was found in this frame, with the settings it
  // was measured with; otherwise where it was placed.
  const LightCurvePoint* point = nullptr;
  const std::vector<LightCurvePoint>& points = plot_->points();
  if (measured_ && !points.empty()) {
    // The point for the current frame is found by its offset from the first measured frame: points
    // starting at index 40 and a current frame of 45 give points[5]. Frames outside the curve use
    // the placed positions.
    const int64_t at = int64_t{document_.currentFrameIndex()} - points.front().frameIndex;
    if (at >= 0 && at < static_cast<int64_t>(points.size())) point = &points[static_cast<size_t>(at)];
  }
  const PhotometrySettings shown = measured_ ? measured_->settings : settings();
  // Scales frame pixels to device pixels per axis, so the rings become ellipses when the picture
  // is stretched unevenly.
  const double sx = double(device.width()) / frame.width();
  const double sy = double(device.height()) / frame.height();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setBrush(Qt::NoBrush);
  for (size_t i = 0; i < stars_.size(); ++i) {
    // Indexing the measured stars by i relies on the curve being dropped whenever stars_ changes,
    // so both have the same count.
    const StarPosition at = point != nullptr ? point->measured.stars[i].position : stars_[i];
    const std::optional<QPointF> centre = OverlayGeometry::DevicePointOf(QPointF(at.x, at.y), device, frame);
    // A star whose point OverlayGeometry does not place on the device is skipped.
    if (!centre) continue;
    const QColor colour = CLightCurvePlot::StarColour(static_cast<int>(i));
    painter.setPen(QPen(colour, 1.5));
    painter.drawEllipse(*centre, shown.apertureRadius * sx, shown.apertureRadius * sy);
    painter.setPen(QPen(colour, 1.0, Qt::DashLine));
    painter.drawEllipse(*centre, shown.annulusInner * sx, shown.annulusInner * sy);
    painter.drawEllipse(*centre, shown.annulusOuter * sx, shown.annulusOuter * sy);
    painter.setPen(colour);
    const QString name = QString::fromStdString(LightCurveWriter::StarName(static_cast<int>(i)));
    // The name sits up and to the right of the outer ring: 0.72 of its radius along each axis,
    // plus 2 px.
    painter.drawText(QPointF(centre->x() + shown.annulusOuter * sx * 0.72 + 2,
                             centre->y() - shown.annulusOuter * sy * 0.72 - 2),
                     name);
  }
  painter.restore();
}

// Returns an empty string on success, otherwise the message to show.
QString CDlgLightCurve::WriteCsv(const QString& path) const {
  if (!measured_) return QStringLiteral("Nothing has been measured yet.");
  const std::string target = QFile::encodeName(path).toStdString();
  // Refuses to overwrite the measured recording or any file the document treats as a recording.
  if (FileAccess::SameFile(target, measured_->source) ||
      document_.IsRecordingFile(target)) {
    return QStringLiteral("The light curve would overwrite the recording %1.").arg(path);
  }
  // Written beside the target and put in its place only when whole, so that
  // a failed save leaves any earlier file of that name as it was.
  libtavrinbase::DurableFile output;
  std::unique_ptr<std::FILE, FileCloser> file;
  // The stream opens only if Create succeeded; otherwise output.error() gives the reason.
  if (output.Create(target)) file.reset(output.OpenStream());
  if (!file) return CannotWrite(path, output.error());
  const std::vector<LightCurvePoint>& points = plot_->points();
  LightCurveWriter writer(file.get(), static_cast<int32_t>(measured_->stars.size()));
  // The header and rows give frame numbers from 1, as the spin boxes do.
  bool written = writer.WriteHeader(LightCurveWriter::Comments(measured_->source, int64_t{measured_->firstIndex} + 1,
                                                               int64_t{measured_->lastIndex} + 1, measured_->settings,
                                                               measured_->stars, measured_->times));
  for (size_t i = 0; written && i < points.size(); ++i) {
    written = writer.WriteRow(int64_t{points[i].frameIndex} + 1, points[i].midTimestamp, points[i].measured);
  }
  // errno is saved right after the writes, before fclose can change it, and cleared so that a
  // failing fclose leaves its own code.
  const int writeError = errno;
  errno = 0;
  const int closed = std::fclose(file.release());
  // A write failure is reported first, then a failed close; the file is put in place only after
  // both succeed.
  if (!written) return CannotWrite(path, writeError);
  if (closed != 0) return CannotWrite(path, errno);
  if (!output.Commit()) return CannotWrite(path, output.error());
  return {};
}

QString CDlgLightCurve::WritePng(const QString& path) const {
  if (!measured_) return QStringLiteral("Nothing has been measured yet.");
  const std::string target = QFile::encodeName(path).toStdString();
  if (FileAccess::SameFile(target, measured_->source) ||
      document_.IsRecordingFile(target)) {
    return QStringLiteral("The picture would overwrite the recording %1.").arg(path);
  }
  // Asked first, so that a folder that cannot be written is reported before
  // the picture is rendered.
  if (const int error = libtavrinbase::DurableFile::CheckTarget(target); error != 0) return CannotWrite(path, error);
  QByteArray picture;
  QBuffer buffer(&picture);
  buffer.open(QIODevice::WriteOnly);
  // The plot widget is rendered into memory as PNG, so nothing reaches the disk if this fails.
  if (!plot_->grab().save(&buffer, "PNG")) {
    return QStringLiteral("Cannot write %1: the picture could not be made.").arg(path);
  }
  const int error =
      libtavrinbase::DurableFile::Replace(target, picture.constData(), static_cast<size_t>(picture.size()));
  return error != 0 ? CannotWrite(path, error) : QString();
}

namespace {

// The recording's folder and name with the last suffix swapped: "/obs/night.ser" gives
// "/obs/night-lightcurve.csv", and "a.b.ser" gives "a.b-lightcurve.csv".
QString SuggestedPath(const QString& recording, const QString& suffix) {
  const QFileInfo info(recording);
  return info.dir().filePath(info.completeBaseName() + QStringLiteral("-lightcurve.") + suffix);
}

}  // namespace

void CDlgLightCurve::SaveCsv() {
  FileDialogRequest request;
  request.title = QStringLiteral("Save Light Curve");
  request.suggestedPath = SuggestedPath(document_.pathName(), QStringLiteral("csv"));
  request.filters = QStringLiteral("Light curves (*.csv);;All Files (*)");
  request.defaultSuffix = QStringLiteral("csv");
  const QString path = prompt_.AskSaveFileName(request);
  // An empty path means the user cancelled the file dialog.
  if (path.isEmpty()) return;
  // Failures go to a message box, and success only to the status line.
  if (const QString error = WriteCsv(path); !error.isEmpty()) {
    prompt_.ShowMessageBox({error, QStringLiteral("Light Curve"), DialogIcon::kError});
  } else {
    status_->setText(QStringLiteral("Saved %1.").arg(QDir::toNativeSeparators(path)));
  }
}

void CDlgLightCurve::SavePng() {
  FileDialogRequest request;
  request.title = QStringLiteral("Save Light Curve Plot");
  request.suggestedPath = SuggestedPath(document_.pathName(), QStringLiteral("png"));
  request.filters = QStringLiteral("PNG pictures (*.png);;All Files (*)");
  request.defaultSuffix = QStringLiteral("png");
  const QString path = prompt_.AskSaveFileName(request);
  // An empty path means the user cancelled the file dialog.
  if (path.isEmpty()) return;
  if (const QString error = WritePng(path); !error.isEmpty()) {
    prompt_.ShowMessageBox({error, QStringLiteral("Light Curve"), DialogIcon::kError});
  } else {
    status_->setText(QStringLiteral("Saved %1.").arg(QDir::toNativeSeparators(path)));
  }
}
