#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>

#include "NotificationReceiver.h"

class AdvFile;
class COrbicastDoc;
namespace libtavrinfile {
class IRecording;
}
class QTreeWidget;
class QTreeWidgetItem;
class WindowTimerSet;

// "Metadata": the open file's image section tags and system metadata, and the
// current frame's status values, as name/value rows in three groups; for a
// SER or FITS recording its own header in file order, what the reader noted
// about it, and the current frame's start time and exposure. It
// follows the document: another file rebuilds the rows, and a frame change
// refreshes the frame values a little later, so that playback does not
// refresh the grid on every frame.
class CDlgMetadata : public QDialog, public libtavrinbase::NotificationReceiver {
  Q_OBJECT

 public:
  static constexpr int kRefreshTimerId = 4097;
  static constexpr int kRefreshTimerPeriodMs = 100;
  // Timer ticks from a frame change to the refresh it causes.
  static constexpr int32_t kRefreshDelayTicks = 2;

  static inline const QString kImageSectionGroup = QStringLiteral("Image Section Config");
  static inline const QString kSystemMetadataGroup = QStringLiteral("System Metadata");
  static inline const QString kFrameMetadataGroup = QStringLiteral("Frame Metadata");
  // A SER or FITS recording's header is "SER Header" or "FITS Header".
  static inline const QString kHeaderGroupSuffix = QStringLiteral(" Header");
  static inline const QString kReaderNotesGroup = QStringLiteral("Notes");
  static inline const QString kStartTimeRow = QStringLiteral("Start time");
  static inline const QString kExposureRow = QStringLiteral("Exposure");
  static inline const QString kUnknownValue = QStringLiteral("unknown");

  // Subscribes to the document's frame changes on the process-wide bus
  // until destroyed.
  explicit CDlgMetadata(const COrbicastDoc& document, QWidget* parent = nullptr);
  ~CDlgMetadata() override;

  void OnNotification(std::string topic, const void* data) override;

  // The "Metadata..." command's hand-over: shows the document's file (none
  // while the document has no usable file) and builds at once.
  void ShowDocumentFile();
  // Any timer expiry: counts a pending refresh down and builds at zero.
  void OnTimer(int timerId);
  // Brings the rows up to date with the shown file: rebuilds them when the
  // file's tables are not those shown, then refreshes the frame values.
  void Build();

  // File texts are bytes. Valid UTF-8 is shown decoded; anything else one
  // character per byte (Latin-1), so that no byte is lost or replaced.
  static QString FileText(const std::string& bytes);

  QTreeWidget* grid() const { return grid_; }
  // The ADV file shown; null for SER and FITS.
  const AdvFile* shownFile() const;
  // The document's recording while the rows show it; null otherwise.
  const libtavrinfile::IRecording* shownRecording() const;
  int32_t refreshCountdown() const { return refreshCountdown_; }
  bool refreshTimerRunning() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // What the rows were built from; a change of any of it means new rows.
  struct Tables {
    std::vector<std::pair<std::string, std::string>> imageTags;
    std::vector<std::pair<std::string, std::string>> systemMetadata;
    std::vector<std::string> statusTagNames;
    // SER and FITS: the format's name, header and the reader's notes.
    std::string formatName;
    std::vector<std::pair<std::string, std::string>> formatHeader;
    std::vector<std::string> notes;
    bool operator==(const Tables&) const = default;
  };
  static Tables TablesOf(const libtavrinfile::IRecording& recording);

  const libtavrinfile::IRecording* DocumentFile() const;
  void Clear();
  void Rebuild(const Tables& tables);
  QTreeWidgetItem* AddGroup(const QString& title, const std::vector<std::pair<std::string, std::string>>& rows);
  void RefreshFrameValues();
  void FitNameColumn();

  const COrbicastDoc& document_;
  // Whether the rows follow the document's recording: every file it opens
  // (another recording object each time) refreshes them after the countdown,
  // as a frame change does.
  bool showing_ = false;
  // The read path of the shown file's source when the rows were built.
  std::string shownPath_;
  Tables shownTables_;
  QTreeWidget* grid_;                         // owned through Qt parenting
  QTreeWidgetItem* frameGroup_ = nullptr;     // owned by the grid; none before the first build
  int32_t refreshCountdown_ = -1;             // -1: no refresh pending
  WindowTimerSet* timers_;                    // owned through Qt parenting
  int gridHeight_ = 0;
};
