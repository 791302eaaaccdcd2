/*
 * Runs the non-modal Export Video File dialog: it collects source, target, format, frame range and
 * format options, checks them, and drives an ExportRun in steps from a timer so the window stays
 * responsive. Prepare attaches the recording and resets the range and the default target.
 * StartExport checks the target and every setting, asks before overwriting, then starts the run.
 * OnExportTimer steps the run within a tick budget until it completes or fails; Stop and Report
 * end it. UpdateControls mirrors exporting_ and the progress into the controls, and the format and
 * target folder are kept in the profile settings between sessions.
 */
#include "CDlgExportVideoFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QVBoxLayout>

#include "AdvExportStrategy.h"
#include "AdvExportStrategyMp4.h"
#include "IRecording.h"
#include "DurableFile.h"
#include "ExportRun.h"
#include "FileAccess.h"
#include "FramePipeline.h"
#include "IUserPrompt.h"
#include "ProfileSettings.h"

using libtavrinfile::AdvExportStrategy;
using libtavrinfile::ExportRequest;
using libtavrinfile::ExportRun;

namespace {

const QString kAdv = QStringLiteral("ADV");
const QString kSer = QStringLiteral("SER");
const QString kFits = QStringLiteral("FITS Series");
const QString kMp4 = QStringLiteral("MP4");
const QString kAvi = QStringLiteral("AVI");
const QString kIdleText = QStringLiteral("Configure the export and press the Start button.");
// Ten spaces stand in for the percentage whenever no export runs.
const QString kNoPercentage = QString(10, QLatin1Char(' '));
// Number put in place of the frame tag when the target is checked, so a FITS series target is
// checked through its first file.
const QString kFirstFrameOfSeries = QStringLiteral("00001");
const QString kSettingsFormat = QStringLiteral("ExportDialog/Format");
const QString kSettingsFolder = QStringLiteral("ExportDialog/TargetFolder");

// The number at the start of `text`: digits up to the first other character;
// 0 when there is none. Large numbers stop at INT32_MAX.
int32_t LeadingNumber(const QString& text) {
  // Accumulated in 64 bits and capped at INT32_MAX after each digit, so value * 10 + 9 never
  // overflows. For example "12a3" gives 12, "abc" and "" give 0, and "99999999999" gives
  // 2147483647.
  int64_t value = 0;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
    value = std::min<int64_t>(value * 10 + (c.unicode() - '0'), INT32_MAX);
  }
  return static_cast<int32_t>(value);
}

std::string Encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }

// What a failure code says when the strategy gave no text of its own (it
// gives one for every failure it reports). The codes are numbers from
// another platform's conventions; the user is shown words, never the number.
QString CodeText(int32_t code) {
  // Only three codes have words of their own; any other code gets the generic sentence.
  switch (code) {
    case AdvExportStrategy::kAccessDenied: return QStringLiteral("Access denied.");
    case AdvExportStrategy::kInvalidArgument: return QStringLiteral("Invalid argument.");
    case AdvExportStrategy::kOutOfMemory: return QStringLiteral("Out of memory.");
    default: return QStringLiteral("No reason was given.");
  }
}

QLineEdit* DigitsEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  // Digits only, and the empty text is also accepted; LeadingNumber reads empty text as 0.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  return edit;
}

}  // namespace

CDlgExportVideoFile::CDlgExportVideoFile(QWidget* mainWindow, IUserPrompt& prompt)
    : QDialog(mainWindow), prompt_(prompt) {
  setWindowTitle(QStringLiteral("Export Video File"));
  setModal(false);
  BuildControls();
  exportTimer_.setObjectName(QStringLiteral("exportTimer%1").arg(kExportTimerId));
  exportTimer_.setInterval(kExportTimerPeriodMs);
  connect(&exportTimer_, &QTimer::timeout, this, &CDlgExportVideoFile::OnExportTimer);

  // Dialog initialisation.
  format_->setCurrentIndex(0);
  ShowMappingLevels();
  // Time scale 1 leaves the video's speed unchanged; bit rate starts from the MP4 strategy's
  // default.
  bitRate_->setText(QString::number(libtavrinfile::AdvExportStrategyMp4::kDefaultBitRateKbit));
  timeScale_->setText(QStringLiteral("1"));
  RestoreSettings();
  UpdateControls();
  format_->setFocus();
}

// Stops a running export so the run is released and the timer stopped before the widgets go.
CDlgExportVideoFile::~CDlgExportVideoFile() { Stop(); }

void CDlgExportVideoFile::BuildControls() {
  // Created in the order of the tab chain: files, format, range, progress.
  auto* files = new QGroupBox(QStringLiteral("Files"), this);
  auto* filesGrid = new QGridLayout(files);
  source_ = new QLineEdit(files);
  sourceBrowse_ = new QPushButton(QStringLiteral("..."), files);
  target_ = new QLineEdit(files);
  targetBrowse_ = new QPushButton(QStringLiteral("..."), files);
  for (QPushButton* browse : {sourceBrowse_, targetBrowse_}) {
    browse->setAutoDefault(false);
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
  }
  source_->setMinimumWidth(source_->fontMetrics().averageCharWidth() * 60);
  filesGrid->addWidget(new QLabel(QStringLiteral("Source"), files), 0, 0);
  filesGrid->addWidget(source_, 0, 1);
  filesGrid->addWidget(sourceBrowse_, 0, 2);
  filesGrid->addWidget(new QLabel(QStringLiteral("Target"), files), 1, 0);
  filesGrid->addWidget(target_, 1, 1);
  filesGrid->addWidget(targetBrowse_, 1, 2);
  filesGrid->setColumnStretch(1, 1);

  auto* formatBox = new QGroupBox(QStringLiteral("Export format"), this);
  auto* formatRow = new QHBoxLayout(formatBox);
  format_ = new QComboBox(formatBox);
  format_->addItems({kAdv, kSer, kFits, kMp4, kAvi});
  compress_ = new QCheckBox(QStringLiteral(" Use Lagarith Compression"), formatBox);
  bitRate_ = DigitsEdit(formatBox);
  bitRate_->setMaximumWidth(bitRate_->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
  formatRow->addWidget(format_);
  formatRow->addSpacing(12);
  formatRow->addWidget(compress_);
  formatRow->addStretch();
  formatRow->addWidget(new QLabel(QStringLiteral("Bit Rate (kBit/s)"), formatBox));
  formatRow->addWidget(bitRate_);

  auto* settings = new QGroupBox(QStringLiteral("Settings"), this);
  auto* settingsGrid = new QGridLayout(settings);
  firstFrame_ = DigitsEdit(settings);
  lastFrame_ = DigitsEdit(settings);
  timeScale_ = DigitsEdit(settings);
  const int numberWidth = firstFrame_->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 16;
  for (QLineEdit* edit : {firstFrame_, lastFrame_, timeScale_}) edit->setFixedWidth(numberWidth);
  frameCount_ = new QLabel(QStringLiteral("of ..."), settings);
  auto* rangeRow = new QHBoxLayout;
  rangeRow->addWidget(firstFrame_);
  rangeRow->addWidget(new QLabel(QStringLiteral("to"), settings));
  rangeRow->addWidget(lastFrame_);
  rangeRow->addWidget(frameCount_);
  rangeRow->addStretch();
  auto* scaleRow = new QHBoxLayout;
  scaleRow->addWidget(timeScale_);
  scaleRow->addWidget(
      new QLabel(QStringLiteral("(Enter a value greater than 1 to slow down the exported video.)"), settings));
  scaleRow->addStretch();
  settingsGrid->addWidget(new QLabel(QStringLiteral("Include frames"), settings), 0, 0);
  settingsGrid->addLayout(rangeRow, 0, 1);
  settingsGrid->addWidget(new QLabel(QStringLiteral("Time scaling"), settings), 1, 0);
  settingsGrid->addLayout(scaleRow, 1, 1);
  mapLevels_ = new QCheckBox(settings);
  mapLevels_->setToolTip(
      QStringLiteral("Off: SER and FITS files keep the recorded 16-bit values.\n"
                     "On: value v becomes B + v (W - B) / 65536, with the player's black level B and white level W."));
  settingsGrid->addWidget(new QLabel(QStringLiteral("Pixel values"), settings), 2, 0);
  settingsGrid->addWidget(mapLevels_, 2, 1);
  settingsGrid->setColumnStretch(1, 1);

  auto* progressBox = new QGroupBox(QStringLiteral("Progress / Status"), this);
  auto* progressGrid = new QGridLayout(progressBox);
  progress_ = new QProgressBar(progressBox);
  progress_->setTextVisible(false);
  percent_ = new QLabel(QStringLiteral("100%"), progressBox);
  percent_->setMinimumWidth(percent_->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4);
  percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  start_ = new QPushButton(QStringLiteral("Start"), progressBox);
  start_->setAutoDefault(false);
  start_->setMinimumWidth(start_->fontMetrics().horizontalAdvance(QStringLiteral("Start")) * 2 + 24);
  status_ = new QLabel(kIdleText, progressBox);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long target path must not widen the dialog.
  status_->setMinimumWidth(1);
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  progressGrid->addWidget(progress_, 0, 0);
  progressGrid->addWidget(percent_, 0, 1);
  progressGrid->addWidget(start_, 0, 2);
  progressGrid->addWidget(status_, 1, 0, 1, 3);
  progressGrid->setColumnStretch(0, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(files);
  layout->addWidget(formatBox);
  layout->addWidget(settings);
  layout->addWidget(progressBox);

  connect(targetBrowse_, &QPushButton::clicked, this, &CDlgExportVideoFile::OnBrowseTarget);
  connect(format_, &QComboBox::currentIndexChanged, this, &CDlgExportVideoFile::OnFormatChanged);
  connect(start_, &QPushButton::clicked, this, &CDlgExportVideoFile::OnStartStop);
}

void CDlgExportVideoFile::RestoreSettings() {
  const std::unique_ptr<QSettings> settings = ProfileSettings::Open();
  // findText gives -1 for a missing or unknown stored format, which keeps the first entry (ADV).
  const int format = format_->findText(settings->value(kSettingsFormat).toString());
  if (format >= 0) {
    // Blocked so OnFormatChanged does not run: it would append an extension to the still empty
    // target text.
    const QSignalBlocker quiet(format_);
    format_->setCurrentIndex(format);
  }
}

void CDlgExportVideoFile::RememberSettings() const {
  const std::unique_ptr<QSettings> settings = ProfileSettings::Open();
  settings->setValue(kSettingsFormat, FormatText());
  // Stores the target's absolute folder; DefaultTarget reads it back.
  settings->setValue(kSettingsFolder, QFileInfo(target_->text()).absolutePath());
}

QString CDlgExportVideoFile::FormatText() const { return format_->currentText(); }

QString CDlgExportVideoFile::DefaultExtension(const QString& format) {
  if (format == kAdv) return QStringLiteral("adv");
  if (format == kSer) return QStringLiteral("ser");
  if (format == kMp4) return QStringLiteral("mp4");
  if (format == kFits) return QStringLiteral("fit");
  if (format == kAvi) return QStringLiteral("avi");
  // A format name outside the five known ones gets "dat".
  return QStringLiteral("dat");
}

int32_t CDlgExportVideoFile::ReaderFrameCount() const {
  if (reader_ == nullptr) return 0;
  // The recording's unsigned count is capped at INT32_MAX so it fits the signed range used by the
  // controls.
  return static_cast<int32_t>(std::min<uint32_t>(reader_->FrameCount(), INT32_MAX));
}

void CDlgExportVideoFile::Prepare(const libtavrinfile::IRecording* reader) {
  // While an export runs, the reader, range and target stay as they were.
  if (exporting_) return;
  reader_ = reader;

  const int32_t count = ReaderFrameCount();
  int32_t first = LeadingNumber(firstFrame_->text());
  // Frames count from 1. A typed first frame is kept only inside 1..count; for example with 500
  // frames "600" becomes 1. Without a reader the count is 0, so the range shows 1 to 0.
  if (first < 1 || first > count) first = 1;
  firstFrame_->setText(QString::number(first));
  lastFrame_->setText(QString::number(count));

  sourcePath_.clear();
  if (reader_ != nullptr) sourcePath_ = QFile::decodeName(QByteArray::fromStdString(reader_->Path()));
  source_->setText(sourcePath_);
  // Each Prepare replaces any target the user typed with the default one.
  target_->setText(DefaultTarget());
  UpdateControls();
}

void CDlgExportVideoFile::SetPixelMapping(uint16_t mapOffset, uint16_t mapGain) {
  mapOffset_ = mapOffset;
  mapGain_ = mapGain;
  ShowMappingLevels();
}

void CDlgExportVideoFile::ShowMappingLevels() {
  mapLevels_->setText(QStringLiteral("Map pixel values to the player's levels (%1..%2)")
                          .arg(mapOffset_)
                          .arg(uint32_t{mapOffset_} + mapGain_));
}

bool CDlgExportVideoFile::MapsLevels() const {
  const QString format = FormatText();
  // A checked box counts only for SER and FITS; for the other formats the levels stay neutral.
  return mapLevels_->isChecked() && (format == kSer || format == kFits);
}

QString CDlgExportVideoFile::DefaultTarget() const {
  // The folder of the last export if it is still there, else the source's.
  QString folder = ProfileSettings::Open()->value(kSettingsFolder).toString();
  // A remembered folder that no longer exists falls back to the source's folder, or to the home
  // folder when there is no source.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    folder = sourcePath_.isEmpty() ? QDir::homePath() : QFileInfo(sourcePath_).absolutePath();
  }
  const QString extension = DefaultExtension(FormatText());
  // A FITS series name carries the frame tag, so each frame's file gets its own number.
  const QString name = extension == QLatin1String("fit")
                           ? QStringLiteral("exported_video-%1.fit").arg(QLatin1String(kFrameNumberTag))
                           : QStringLiteral("exported_video.%1").arg(extension);
  return QDir(folder).filePath(name);
}

void CDlgExportVideoFile::OnFormatChanged() {
  QString text = target_->text();
  // The frame tag is removed first, then a dot four characters from the end marks the extension:
  // "/a/video.mp4" becomes "/a/video" before the new extension is added. A longer extension such
  // as ".fits" is not removed.
  text.remove(QStringLiteral("-%1").arg(QLatin1String(kFrameNumberTag)));
  if (text.size() > 4 && text.at(text.size() - 4) == QLatin1Char('.')) text.chop(4);
  const QString extension = DefaultExtension(FormatText());
  if (extension == QLatin1String("fit")) {
    text += QStringLiteral("-%1.fit").arg(QLatin1String(kFrameNumberTag));
  } else {
    text += QStringLiteral(".%1").arg(extension);
  }
  target_->setText(text);
  UpdateControls();
}

void CDlgExportVideoFile::OnBrowseTarget() {
  FileDialogRequest request;
  request.title = QStringLiteral("Export Target");
  request.suggestedPath = target_->text();
  request.filters = QStringLiteral("All Files (*)");
  request.defaultSuffix = DefaultExtension(FormatText());
  // The target is usually a new file; Start asks before an existing one is
  // overwritten.
  request.confirmOverwrite = false;
  QString chosen = prompt_.AskSaveFileName(request);
  if (chosen.isEmpty()) return;
  // One file per frame needs a place for the frame number in the name.
  if (FormatText() == kFits && !chosen.contains(QLatin1String(kFrameNumberTag))) {
    const QFileInfo info(chosen);
    // The suffix and every inner dot are kept: "/a/m.stars.fit" becomes "/a/m.stars-" plus the tag
    // plus ".fit".
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    chosen = QDir(info.path()).filePath(info.completeBaseName() + QStringLiteral("-%1").arg(QLatin1String(kFrameNumberTag)) +
                                        suffix);
  }
  target_->setText(chosen);
}

void CDlgExportVideoFile::OnStartStop() {
  if (exporting_) {
    Stop();
    return;
  }
  StartExport();
}

void CDlgExportVideoFile::StartExport() {
  const QString target = target_->text();
  // Targets without the tag are checked unchanged.
  const QString checkPath = QString(target).replace(QLatin1String(kFrameNumberTag), kFirstFrameOfSeries);
  if (!TargetAcceptable(checkPath)) return;

  // Every setting is checked before the user is asked about an existing
  // target: a refused range then never follows a "Yes".
  ExportRequest request;
  request.sourcePath = Encoded(sourcePath_);
  request.targetPath = Encoded(target);
  if (!RequestFromControls(request)) return;
  if (QFileInfo::exists(checkPath)) {
    const DialogChoice answer = prompt_.ShowMessageBox(
        {QStringLiteral("A file already exists at the specified path. Would you like to overwrite the file?"),
         QStringLiteral("Warning"), DialogIcon::kQuestion, DialogButtons::kYesNo, DialogOwner::kActiveWindow});
    // Any answer other than Yes ends here, before anything is written.
    if (answer != DialogChoice::kYes) return;
  }
  // Checked after the overwrite question, so the system's reason is reported for the very file the
  // user agreed to replace.
  if (!TargetWritable(checkPath)) return;
  // The player's rendering as it is now: what the user sees when pressing
  // Start is what the video shows, whatever the player does meanwhile.
  if ((request.format == ExportRequest::Format::kAvi || request.format == ExportRequest::Format::kMp4) &&
      renderingSnapshot_) {
    renderingSnapshot_(request);
  }
  // The export reads with its own reader, so every format decodes ahead on
  // worker threads, as the tool does.
  request.readAheadWorkers = libtavrinfile::FramePipeline::DefaultWorkerCount();

  auto run = std::make_unique<ExportRun>(std::move(request));
  const int32_t started = run->Start();
  // A negative code means the run did not start; the local run is destroyed here and the dialog
  // stays idle.
  if (started < 0) {
    Report(started, QStringLiteral("Starting the export failed."), QString::fromUtf8(run->ErrorText()));
    return;
  }
  // The dialog's state and the remembered settings change only after a successful start.
  run_ = std::move(run);
  status_->setText(QStringLiteral("Exporting to %1...").arg(target));
  exportTimer_.start();
  exporting_ = true;
  RememberSettings();
  UpdateControls();
}

bool CDlgExportVideoFile::TargetAcceptable(const QString& checkPath) {
  // Writing onto the recording itself would destroy it before a frame is read.
  if (!sourcePath_.isEmpty() && FileAccess::SameFile(Encoded(sourcePath_), Encoded(checkPath))) {
    prompt_.ShowMessageBox({QStringLiteral("The target file is the source file. Please specify a different target "
                                           "file path."),
                            QStringLiteral("Invalid input"), DialogIcon::kWarning, DialogButtons::kOk,
                            DialogOwner::kActiveWindow});
    target_->setFocus();
    return false;
  }
  // Without the frame number every file of the series would replace the one before.
  if (FormatText() == kFits && !target_->text().contains(QLatin1String(kFrameNumberTag))) {
    InvalidInput(QStringLiteral("The target of a FITS series needs [FRAMENR] in its name, where each file gets its "
                                "frame number."),
                 target_);
    return false;
  }
  return true;
}

bool CDlgExportVideoFile::TargetWritable(const QString& checkPath) {
  // CheckTarget returns an errno value, 0 when writing may go ahead. EACCES gets the permission
  // wording; every other error gets the general wording. Both end with the path and the system's
  // text.
  const int error = libtavrinbase::DurableFile::CheckTarget(Encoded(checkPath));
  if (error == 0) return true;
  QString text =
      error == EACCES
          ? QStringLiteral("Failed to write to the target file. The file may be in use or you don't have enough "
                           "permissions. You could select a different target file path to fix this problem.")
          : QStringLiteral("Accessing the target file failed. Please specify a different target file path.");
  text += QStringLiteral("\n\n%1: %2.").arg(checkPath, QString::fromLocal8Bit(std::strerror(error)));
  prompt_.ShowMessageBox({text, QStringLiteral("Error"), DialogIcon::kError, DialogButtons::kOk,
                          DialogOwner::kActiveWindow});
  return false;
}

bool CDlgExportVideoFile::RequestFromControls(ExportRequest& request) {
  const QString format = FormatText();
  using Format = ExportRequest::Format;
  // The format is chosen from the combo box text, matched against the same constants that filled
  // it.
  if (format == kAdv) {
    request.format = Format::kAdv;
  } else if (format == kSer) {
    request.format = Format::kSer;
  } else if (format == kFits) {
    request.format = Format::kFits;
  } else if (format == kMp4) {
    request.format = Format::kMp4;
  } else if (format == kAvi) {
    request.format = Format::kAvi;
  } else {
    prompt_.ShowMessageBox({QStringLiteral("Unknown export format."), QStringLiteral("Warning"), DialogIcon::kWarning,
                            DialogButtons::kOk, DialogOwner::kActiveWindow});
    return false;
  }
  // Negative text cannot be typed; the leading number is 0 then, which the
  // range check refuses.
  request.firstFrame = static_cast<uint32_t>(LeadingNumber(firstFrame_->text()));
  request.lastFrame = static_cast<uint32_t>(LeadingNumber(lastFrame_->text()));
  // Lagarith compression applies only to ADV; the box is ignored for the other formats.
  request.compress = request.format == Format::kAdv && compress_->isChecked();
  if (request.format == Format::kMp4) {
    // Time scale and bit rate are read only for MP4; the other formats keep the request's own
    // values.
    request.timeScale = LeadingNumber(timeScale_->text());
    request.bitRateKbit = LeadingNumber(bitRate_->text());
  }
  // AVI and MP4 start from the neutral rendering; the snapshot of the
  // player's replaces it when the export starts.
  request.black = MapsLevels() ? mapOffset_ : 0;
  // Summed in int32_t, so offset plus gain past 65535 is not wrapped.
  request.white = MapsLevels() ? int32_t{mapOffset_} + mapGain_ : 65535;
  request.mapPixels = MapsLevels();

  // Check names one refused setting; the switch shows its text and moves focus to the control that
  // holds it.
  const ExportRun::Refusal refusal = ExportRun::Check(request, static_cast<uint32_t>(ReaderFrameCount()));
  using Setting = ExportRun::Setting;
  switch (refusal.setting) {
    case Setting::kNone: return true;
    case Setting::kFirstFrame: InvalidInput(QString::fromStdString(refusal.text), firstFrame_); break;
    case Setting::kLastFrame: InvalidInput(QString::fromStdString(refusal.text), lastFrame_); break;
    case Setting::kTimeScale: InvalidInput(QString::fromStdString(refusal.text), timeScale_); break;
    case Setting::kBitRate: InvalidInput(QString::fromStdString(refusal.text), bitRate_); break;
    case Setting::kLevels: InvalidInput(QString::fromStdString(refusal.text), mapLevels_); break;
  }
  // Every refusal ends here, after its message has been shown.
  return false;
}

void CDlgExportVideoFile::InvalidInput(const QString& text, QWidget* focus) {
  prompt_.ShowMessageBox({text, QStringLiteral("Invalid input"), DialogIcon::kWarning, DialogButtons::kOk,
                          DialogOwner::kActiveWindow});
  focus->setFocus();
}

void CDlgExportVideoFile::OnExportTimer() {
  // A tick already queued after Stop finds exporting_ false and does nothing.
  if (!exporting_) return;
  const int32_t done = ExportStep();
  // On completion the export stops and the parent window is repainted.
  if (done == AdvExportStrategy::kRangeComplete) {
    Stop();
    if (parentWidget() != nullptr) parentWidget()->update();
  } else if (done < 0) {
    // Report stops the export before its message box shows, so no further tick steps the failed
    // run.
    Report(done, QStringLiteral("Continuing the export has failed."), QString::fromUtf8(run_->ErrorText()));
  } else if (done == AdvExportStrategy::kSuccess) {
    // Once per tick rather than per frame: the progress shows where the
    // export is whenever the window gets to repaint.
    UpdateControls();
  }
}

int32_t CDlgExportVideoFile::ExportStep() {
  // Frames are exported until the tick's budget allows no more, then control returns to the event
  // loop.
  tickBudget_.StartTick();
  for (;;) {
    const int32_t done = run_->Step();
    // Completion and failure end the tick at once: nothing after a failed
    // frame is written, and the handler reports exactly that frame.
    if (done != AdvExportStrategy::kSuccess || !tickBudget_.AnotherFrameFits()) return done;
  }
}

void CDlgExportVideoFile::Stop() {
  if (!exporting_) return;
  status_->setText(QStringLiteral("Idle"));
  // Releasing the run ends the export; the timer then stops and the controls are enabled again.
  run_.reset();
  exportTimer_.stop();
  exporting_ = false;
  UpdateControls();
}

void CDlgExportVideoFile::Report(int32_t code, const QString& text, const QString& detail) {
  // Non-negative codes are not failures and change nothing.
  if (code >= 0) return;
  Stop();
  // The strategy's own account says why (the system's reason included);
  // the code stands in only where there is none.
  QString message = text;
  QString line = text;
  // The message box puts the detail on its own line, while the status label keeps one line.
  // Without detail, both get the code's words, e.g. "Starting the export failed. Out of memory."
  if (detail.isEmpty()) {
    message += QLatin1Char(' ') + CodeText(code);
    line = message;
  } else {
    message += QLatin1Char('\n') + detail;
    line += QLatin1Char(' ') + detail;
  }
  status_->setText(line);
  UpdateControls();
  prompt_.ShowMessageBox(
      {message, QStringLiteral("Export failed"), DialogIcon::kError, DialogButtons::kOk, DialogOwner::kNone});
}

void CDlgExportVideoFile::UpdateControls() {
  const QString format = FormatText();
  // The source cannot be edited; it always comes from Prepare.
  source_->setEnabled(false);
  sourceBrowse_->setEnabled(false);
  for (QWidget* control : std::initializer_list<QWidget*>{target_, targetBrowse_, format_, firstFrame_, lastFrame_}) {
    control->setEnabled(!exporting_);
  }
  compress_->setEnabled(!exporting_ && format == kAdv);
  // ADV copies the frames as decoded; AVI and MP4 always show the player's levels.
  mapLevels_->setEnabled(!exporting_ && (format == kSer || format == kFits));
  bitRate_->setEnabled(!exporting_ && format == kMp4);
  timeScale_->setEnabled(!exporting_ && format == kMp4);

  if (reader_ != nullptr) {
    const QString count = QStringLiteral("of %1").arg(ReaderFrameCount());
    if (frameCount_->text() != count) frameCount_->setText(count);
  }

  progress_->setRange(0, 100);
  if (exporting_ && run_) {
    const uint64_t done = run_->FramesDone();
    // Progress counts FramesTotal - 1 steps: with 201 frames and 50 done, 50 * 100 / 200 gives
    // 25%, capped at 100.
    const uint64_t span = run_->FramesTotal() - 1u;
    // A range of one frame has nothing to divide: it is done once exported.
    // Wide arithmetic, so that long recordings do not wrap the percentage.
    const uint64_t percent = span == 0 ? (done > 0 ? 100u : 0u) : std::min<uint64_t>(100u, done * 100u / span);
    progress_->setEnabled(true);
    progress_->setValue(static_cast<int>(percent));
    percent_->setText(QStringLiteral("%1%").arg(percent));
  } else {
    progress_->setEnabled(false);
    progress_->setValue(0);
    percent_->setText(kNoPercentage);
  }
  const QString startText = exporting_ ? QStringLiteral("Stop") : QStringLiteral("Start");
  // The button reads "Stop" during an export, since the same button stops it through OnStartStop.
  if (start_->text() != startText) start_->setText(startText);
}
