#pragma once

#include <optional>
#include <string>

#include <QWidget>

#include "NotificationReceiver.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace libtavrinfile {
class FrameMarkerService;
}

// The properties of the selected frame marker: name, figure, colour,
// opacity, position in the current frame, tracker link and frame range.
// Every edit goes straight to the marker; the panel shows the marker again
// whenever it or the selection changes, and whenever another frame becomes
// current (the position shown is the one in the current frame).
class CDlgFrameMarkerDetails : public QWidget, public libtavrinbase::NotificationReceiver {
  Q_OBJECT

 public:
  explicit CDlgFrameMarkerDetails(libtavrinfile::FrameMarkerService& service, QWidget* parent = nullptr);
  ~CDlgFrameMarkerDetails() override;

  // The number at the start of `text`: leading blanks and a sign allowed,
  // reading stops at the first other character, empty gives 0. Values
  // beyond 32 bits are held at the nearest limit.
  static int32_t LeadingNumber(const QString& text);

  // Shows the selected marker, or empty, disabled fields without one.
  void Refresh();

  void OnNotification(std::string topic, const void* data) override;

 private:
  void BuildControls();
  void ConnectHandlers();
  void RefreshRangeStart();
  void RefreshRangeEnd();
  // The current frame number (from 1) of the service's file, if it has a
  // current frame.
  std::optional<int32_t> CurrentFrameNumber() const;
  // The frame count of the service's file, if one is set.
  std::optional<int32_t> FrameCount() const;

  void OnNameChanged(const QString& text);
  void OnTypeChanged();
  void OnSizeChanged();
  void OnColorChanged();
  void OnOpacityChanged();
  void OnXChanged(const QString& text);
  void OnYChanged(const QString& text);
  void OnRangeStartChanged(const QString& text);
  void OnRangeEndChanged(const QString& text);
  void OnDeleteClicked();
  void OnLinkClicked(bool checked);

  libtavrinfile::FrameMarkerService& service_;
  // Set while the panel writes its own controls, so that their change
  // signals are not taken for the user's edits.
  bool refreshing_ = false;

  QLineEdit* nameEdit_ = nullptr;
  QComboBox* typeCombo_ = nullptr;
  QComboBox* sizeCombo_ = nullptr;
  QComboBox* colorCombo_ = nullptr;
  QComboBox* opacityCombo_ = nullptr;
  QLineEdit* xEdit_ = nullptr;
  QLineEdit* yEdit_ = nullptr;
  QCheckBox* linkCheck_ = nullptr;
  QLineEdit* rangeStartEdit_ = nullptr;
  QLineEdit* rangeEndEdit_ = nullptr;
  QLabel* frameCountLabel_ = nullptr;
  QPushButton* deleteButton_ = nullptr;
};
