#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QColor>
#include <QRectF>
#include <QWidget>

#include "LightCurveMeasurement.h"

// The light curve: each star's signal against the frames' mid-exposure UTC
// time, one colour per star (the colours of the circles over the picture),
// frames with a flag ringed, the current frame as a vertical cursor.
// Clicking (or dragging over) the plot asks for the frame nearest in time.
class CLightCurvePlot : public QWidget {
  Q_OBJECT

 public:
  explicit CLightCurvePlot(QWidget* parent = nullptr);

  // Target, ref1, ref2, ref3.
  static QColor StarColour(int star);

  void SetCurve(std::vector<libtavrinfile::LightCurvePoint> points, int starCount);
  void ClearCurve();
  const std::vector<libtavrinfile::LightCurvePoint>& points() const { return points_; }
  // The frame under the cursor (0-based); none hides the cursor.
  void SetCursorFrame(std::optional<int32_t> frameIndex);
  std::optional<int32_t> cursorFrame() const { return cursorFrame_; }
  // What the plot shows while it has no curve.
  void SetEmptyText(const QString& text);

  // Where things are, for the tests: the plotting area, and the x of a
  // frame's point (none when the frame is not in the curve).
  QRectF plotArea() const;
  std::optional<double> XOfFrame(int32_t frameIndex) const;

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 signals:
  void frameClicked(int32_t frameIndex);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  struct Range {
    double timeLow = 0.0, timeHigh = 1.0;  // seconds after the first point
    double signalLow = 0.0, signalHigh = 1.0;
  };
  void UpdateRange();
  // True when the curve's recording holds no frame times: the horizontal
  // axis then counts frames.
  bool ByFrameNumber() const;
  // A point's place on the horizontal axis: seconds after the first point,
  // or its frame number.
  double TimeOf(const libtavrinfile::LightCurvePoint& point) const;
  double XOf(double seconds) const;
  double YOf(double signal) const;
  void AskForFrameAt(double x);
  int LeftMargin() const;
  void DrawAxes(QPainter& painter, const QRectF& area) const;
  void DrawFrameAxis(QPainter& painter, const QRectF& area) const;
  void DrawClockAxis(QPainter& painter, const QRectF& area) const;
  void DrawTick(QPainter& painter, const QRectF& area, double x, const QString& text) const;
  void DrawLegend(QPainter& painter, const QRectF& area) const;

  std::vector<libtavrinfile::LightCurvePoint> points_;
  int starCount_ = 0;
  Range range_;
  std::optional<int32_t> cursorFrame_;
  QString emptyText_;
};
