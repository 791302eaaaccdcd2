#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include "IDocumentView.h"
#include "IStarPicker.h"
#include "LightCurveMeasurement.h"
#include "NotificationReceiver.h"

class CLightCurvePlot;
class COrbicastDoc;
class COrbicastView;
class IUserPrompt;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class ShiftClickNote;

namespace libtavrinbase {
class NotificationService;
}

// "Light Curve": aperture photometry of a target star and up to three
// reference stars over a range of frames, plotted against UTC time.
//
// While the window is shown, the stars' apertures and sky annuli are drawn
// over the picture, and while it takes the picture's Shift-clicks, they
// place the stars (the target first). Measure runs on a thread of its own that reads the recording
// through file handles of its own; the window polls it for progress and
// takes the curve when it ends. Nothing from that thread reaches the bus,
// the document or a widget. A new document, a closed one, closing or
// destroying the window cancel a running measurement and wait for its
// thread.
class CDlgLightCurve : public QDialog,
                       public IStarPicker,
                       public IDocumentView,
                       public libtavrinbase::NotificationReceiver {
  Q_OBJECT

 public:
  static constexpr int kPollMs = 30;

  CDlgLightCurve(COrbicastDoc& document, COrbicastView& view, IUserPrompt& prompt,
                 libtavrinbase::NotificationService& bus, QWidget* parent = nullptr);
  ~CDlgLightCurve() override;

  // IStarPicker
  void OnStarClicked(const PictureClick& click) override;
  void SetTakesShiftClicks(bool takes) override;
  void DrawStarOverlay(QPainter& painter, const QSize& device, const QSize& frame) override;
  // IDocumentView: the document's contents go (a new or another file).
  void OnInitialUpdate() override;
  void OnUpdate() override;
  // NotificationReceiver: the current frame moves the plot's cursor.
  void OnNotification(std::string topic, const void* data) override;

  // Takes up the document's file (range limits, stars cleared when the file
  // changed); the Tools command calls it each time it shows the window.
  void ShowDocumentFile();

  const std::vector<libtavrinfile::StarPosition>& stars() const { return stars_; }
  libtavrinfile::PhotometrySettings settings() const;
  bool measuring() const { return measurement_ != nullptr; }
  // Waits (the event loop running) until a running measurement has ended
  // and its curve was taken; for the tests.
  void FinishMeasurement();

  void Measure();
  void CancelMeasurement();
  void RemoveSelectedStar();
  void ClearStars();
  // Write the curve to `path`: the CSV that `tavrin photometry` writes, or
  // the plot as a PNG picture. An empty string when it worked, else why not.
  QString WriteCsv(const QString& path) const;
  QString WritePng(const QString& path) const;

  CLightCurvePlot* plot() const { return plot_; }
  QListWidget* starList() const { return starList_; }
  QDoubleSpinBox* apertureBox() const { return aperture_; }
  QDoubleSpinBox* annulusInnerBox() const { return annulusInner_; }
  QDoubleSpinBox* annulusOuterBox() const { return annulusOuter_; }
  QSpinBox* searchBoxBox() const { return box_; }
  QSpinBox* firstFrameBox() const { return first_; }
  QSpinBox* lastFrameBox() const { return last_; }
  QPushButton* measureButton() const { return measure_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* saveCsvButton() const { return saveCsv_; }
  QPushButton* savePngButton() const { return savePng_; }
  QProgressBar* progressBar() const { return progress_; }
  QLabel* statusLine() const { return status_; }
  ShiftClickNote* shiftClickNote() const { return shiftClickNote_; }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void BuildForm();
  void Poll();
  void TakeResult();
  void ShowStars();
  void UpdateButtons();
  void ForgetCurve();
  void OnPlotClicked(int32_t frameIndex);
  void OnSettingsChanged();
  void SaveCsv();
  void SavePng();
  // What the measured curve was measured with, for the CSV.
  struct Measured {
    std::string source;
    uint32_t firstIndex = 0;
    uint32_t lastIndex = 0;
    libtavrinfile::PhotometrySettings settings;
    std::vector<libtavrinfile::StarPosition> stars;
    libtavrinfile::LightCurveTimes times = libtavrinfile::LightCurveTimes::kMidExposure;
  };

  COrbicastDoc& document_;
  COrbicastView& view_;
  IUserPrompt& prompt_;
  libtavrinbase::NotificationService& bus_;

  std::vector<libtavrinfile::StarPosition> stars_;
  std::string filePath_;  // the file the stars were placed on
  std::unique_ptr<libtavrinfile::LightCurveMeasurement> measurement_;
  std::unique_ptr<Measured> measured_;  // with the plot's curve
  QTimer poll_;
  QElapsedTimer started_;

  QListWidget* starList_ = nullptr;  // the widgets are owned through Qt parenting
  ShiftClickNote* shiftClickNote_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* clear_ = nullptr;
  QDoubleSpinBox* aperture_ = nullptr;
  QDoubleSpinBox* annulusInner_ = nullptr;
  QDoubleSpinBox* annulusOuter_ = nullptr;
  QSpinBox* box_ = nullptr;
  QSpinBox* first_ = nullptr;
  QSpinBox* last_ = nullptr;
  QPushButton* measure_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  CLightCurvePlot* plot_ = nullptr;
  QPushButton* saveCsv_ = nullptr;
  QPushButton* savePng_ = nullptr;
};
