#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include <QDialog>
#include <QString>
#include <QTimer>

#include "ExportTickBudget.h"

namespace libtavrinfile {
class IRecording;
}
class IUserPrompt;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace libtavrinfile {
class ExportRun;
struct ExportRequest;
}  // namespace libtavrinfile

// "Export Video File": exports a frame range of the open recording to ADV,
// SER, a FITS series, MP4 or AVI. Modeless and kept for the program's life;
// the Export / Convert command hands over the player's levels and calls
// Prepare each time it shows the dialog. The export runs through the
// library's ExportRun with a reader of its own, as `tavrin export` does;
// AVI and MP4 frames are rendered with the player's levels, overflow colours
// and markers as they were when Start was pressed. SER and FITS keep the recorded
// 16-bit values, the same bytes as `tavrin export` writes, unless the user
// ticks the mapping box: photometry elsewhere needs the values as recorded,
// so squeezing them into the player's levels is never done unasked. The
// box is not remembered across runs (like the compression, bit rate and
// time scaling); the format and the target folder are. The export runs on
// a timer on the user-interface thread, so the player stays usable; each
// tick exports as many frames as fit into its time budget.
class CDlgExportVideoFile : public QDialog {
  Q_OBJECT

 public:
  // The timer that drives a running export, and its period.
  static constexpr int kExportTimerId = 4106;
  static constexpr int kExportTimerPeriodMs = 10;
  static constexpr char kFrameNumberTag[] = "[FRAMENR]";

  // Fills in how the player renders frames now (levels, overflow colours,
  // markers) for an AVI or MP4 request; called once, when an export starts.
  using RenderingSnapshot = std::function<void(libtavrinfile::ExportRequest&)>;

  CDlgExportVideoFile(QWidget* mainWindow, IUserPrompt& prompt);
  ~CDlgExportVideoFile() override;

  // Takes the document's reader (null when no recording is open): source
  // path, frame count and a default target. The export itself opens the file
  // again, so the reader is only asked.
  // Ignored while an export runs, which keeps showing its own source.
  void Prepare(const libtavrinfile::IRecording* reader);
  // The player's black level and its white level minus black level: the
  // 16-bit mapping of SER and FITS exports when the mapping box is ticked.
  void SetPixelMapping(uint16_t mapOffset, uint16_t mapGain);
  uint16_t mapOffset() const { return mapOffset_; }
  uint16_t mapGain() const { return mapGain_; }
  // Without one, AVI and MP4 frames are rendered with the levels 0..65535,
  // a straight midtone, no overflow colours and no markers.
  void SetRenderingSnapshot(RenderingSnapshot snapshot) { renderingSnapshot_ = std::move(snapshot); }

  // Replaces the time budget of each timer tick (tests give it a clock of
  // their own).
  void SetTickBudget(ExportTickBudget budget) { tickBudget_ = std::move(budget); }

  bool isExporting() const { return exporting_; }
  const QTimer& exportTimer() const { return exportTimer_; }
  // "adv", "ser", "mp4", "fit", "avi"; "dat" for an unknown format.
  static QString DefaultExtension(const QString& format);

  // The handlers of the controls, reachable for tests.
  void OnBrowseTarget();
  void OnFormatChanged();
  void OnStartStop();
  void OnExportTimer();

  QLineEdit* sourceEdit() const { return source_; }
  QPushButton* sourceBrowseButton() const { return sourceBrowse_; }
  QLineEdit* targetEdit() const { return target_; }
  QPushButton* targetBrowseButton() const { return targetBrowse_; }
  QComboBox* formatList() const { return format_; }
  QCheckBox* compressCheck() const { return compress_; }
  QCheckBox* mapLevelsCheck() const { return mapLevels_; }
  QLineEdit* bitRateEdit() const { return bitRate_; }
  QLineEdit* firstFrameEdit() const { return firstFrame_; }
  QLineEdit* lastFrameEdit() const { return lastFrame_; }
  QLabel* frameCountLabel() const { return frameCount_; }
  QLineEdit* timeScaleEdit() const { return timeScale_; }
  QProgressBar* progressBar() const { return progress_; }
  QLabel* percentLabel() const { return percent_; }
  QPushButton* startButton() const { return start_; }
  QLabel* statusLabel() const { return status_; }

 private:
  void BuildControls();
  void RestoreSettings();
  void RememberSettings() const;
  QString FormatText() const;
  int32_t ReaderFrameCount() const;
  QString DefaultTarget() const;

  void StartExport();
  // Checks made before the target is touched; false after telling the user.
  bool TargetAcceptable(const QString& checkPath);
  // Whether the target can be written, asked without creating or truncating
  // anything (the export replaces it only when complete); false after telling
  // the user why, with the system's reason.
  bool TargetWritable(const QString& checkPath);
  // The request the controls describe; false after telling the user what is
  // wrong with it.
  bool RequestFromControls(libtavrinfile::ExportRequest& request);
  void InvalidInput(const QString& text, QWidget* focus);
  // One timer tick's share of the export: frames until the tick's budget is
  // used, the range is complete or a frame fails. Returns the result of the
  // frame exported last.
  int32_t ExportStep();
  void Stop();
  void Report(int32_t code, const QString& text, const QString& detail);
  void UpdateControls();
  void ShowMappingLevels();
  // True when the export's 16-bit values go through the player's levels.
  bool MapsLevels() const;

  IUserPrompt& prompt_;           // not owned
  const libtavrinfile::IRecording* reader_ = nullptr;  // not owned; tells the frame count and the path
  QString sourcePath_;
  std::unique_ptr<libtavrinfile::ExportRun> run_;
  bool exporting_ = false;
  uint16_t mapOffset_ = 0;
  uint16_t mapGain_ = 65535;
  RenderingSnapshot renderingSnapshot_;
  QTimer exportTimer_;
  ExportTickBudget tickBudget_;

  QLineEdit* source_ = nullptr;
  QPushButton* sourceBrowse_ = nullptr;
  QLineEdit* target_ = nullptr;
  QPushButton* targetBrowse_ = nullptr;
  QComboBox* format_ = nullptr;
  QCheckBox* compress_ = nullptr;
  QLineEdit* bitRate_ = nullptr;
  QLineEdit* firstFrame_ = nullptr;
  QLineEdit* lastFrame_ = nullptr;
  QLabel* frameCount_ = nullptr;
  QLineEdit* timeScale_ = nullptr;
  QCheckBox* mapLevels_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* percent_ = nullptr;
  QPushButton* start_ = nullptr;
  QLabel* status_ = nullptr;
};
