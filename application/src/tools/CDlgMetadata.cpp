#include "CDlgMetadata.h"

#include <algorithm>

#include <QGuiApplication>
#include <QHeaderView>
#include <QResizeEvent>
#include <QScreen>
#include <QStringDecoder>
#include <QTreeWidget>

#include "AdvFile.h"
#include "AdvFrame.h"
#include "COrbicastDoc.h"
#include "DialogUnits.h"
#include "IRecording.h"
#include "NotificationService.h"
#include "NotificationTopics.h"
#include "UtcTime.h"
#include "WindowTimerSet.h"

namespace {

using libtavrinfile::AdvTag;
using libtavrinfile::AdvTagList;

// The designed layout, in dialog units: the grid fills the dialog but for a
// margin.
constexpr int kMargin = 7;
constexpr int kGridWidth = 249;
constexpr int kGridHeight = 451;
constexpr int kDialogWidth = 263;
constexpr int kDialogHeight = 465;
// The name column never takes more of the grid than this, so values stay
// readable beside long names.
constexpr double kMaxNameShare = 0.6;

std::vector<std::pair<std::string, std::string>> RowsOf(const AdvTagList& list) {
  std::vector<std::pair<std::string, std::string>> rows;
  rows.reserve(list.size());
  // Every entry with its own value, in file order: a key the recorder wrote
  // twice shows both of its values.
  for (const AdvTag& tag : list) rows.emplace_back(tag.key, tag.value);
  return rows;
}

// A SER or FITS frame's own values, in the rows kStartTimeRow and
// kExposureRow: times to the 100 ns SER stores; what the file does not say
// is unknown, never the time origin or zero.
QStringList TimedFrameValues(const AdvFrame& frame, bool recordingHasTimes) {
  using libtavrinbase::UtcTime;
  const QString start =
      recordingHasTimes && frame.startTimestamp != 0
          ? QString::fromStdString(UtcTime(frame.startTimestamp).Iso(7, UtcTime::Fraction::kTruncated, ' ') + " UTC")
          : CDlgMetadata::kUnknownValue;
  const QString exposure = frame.exposure != 0
                               ? QStringLiteral("%1 ms").arg(frame.exposure / 1'000'000.0, 0, 'f', 3)
                               : CDlgMetadata::kUnknownValue;
  return {start, exposure};
}

}  // namespace

CDlgMetadata::CDlgMetadata(const COrbicastDoc& document, QWidget* parent)
    : QDialog(parent),
      document_(document),
      grid_(new QTreeWidget(this)),
      timers_(new WindowTimerSet([this](int id) { OnTimer(id); }, this)) {
  setWindowTitle(QStringLiteral("Metadata"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);

  // A read-only grouped property list: no header, no editing, the groups
  // always expanded when built.
  grid_->setObjectName(QStringLiteral("metadataGrid"));
  grid_->setColumnCount(2);
  grid_->setHeaderHidden(true);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setUniformRowHeights(true);
  grid_->setAllColumnsShowFocus(true);
  grid_->setTextElideMode(Qt::ElideRight);
  grid_->header()->setStretchLastSection(true);
  grid_->setIndentation(DialogUnits::ToPixelsX(6, font()));

  const QFont& dialogFont = font();
  const int margin = DialogUnits::ToPixelsX(kMargin, dialogFont);
  gridHeight_ = DialogUnits::ToPixelsY(kGridHeight, dialogFont);
  grid_->setGeometry(margin, DialogUnits::ToPixelsY(kMargin, dialogFont), DialogUnits::ToPixelsX(kGridWidth, dialogFont),
                     gridHeight_);
  // The designed height is tall; on a small screen the dialog starts as tall
  // as the screen allows, and the grid with it.
  int height = DialogUnits::ToPixelsY(kDialogHeight, dialogFont);
  if (const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen()) {
    height = std::min(height, screen->availableGeometry().height() * 9 / 10);
  }
  resize(DialogUnits::ToPixelsX(kDialogWidth, dialogFont), height);

  libtavrinbase::NotificationService::Instance().Subscribe(this, libtavrinbase::kTopicFrameChanged);
  timers_->SetTimer(kRefreshTimerId, kRefreshTimerPeriodMs);
}

CDlgMetadata::~CDlgMetadata() { libtavrinbase::NotificationService::Instance().Unsubscribe(this); }

bool CDlgMetadata::refreshTimerRunning() const { return timers_->IsRunning(kRefreshTimerId); }

const libtavrinfile::IRecording* CDlgMetadata::DocumentFile() const {
  // A file that failed to open, or one the document has let go, describes
  // nothing the user has open.
  return document_.hasUsableFile() ? &document_.recording() : nullptr;
}

const libtavrinfile::IRecording* CDlgMetadata::shownRecording() const { return showing_ ? DocumentFile() : nullptr; }

const AdvFile* CDlgMetadata::shownFile() const {
  const libtavrinfile::IRecording* recording = shownRecording();
  return recording != nullptr ? recording->AdvSource() : nullptr;
}

void CDlgMetadata::OnNotification(std::string topic, const void*) {
  if (topic != libtavrinbase::kTopicFrameChanged) return;
  const libtavrinfile::IRecording* file = DocumentFile();
  if (file != nullptr && showing_) {
    // Frames change faster than the grid should follow while playing; the
    // refresh waits until they have stopped for a moment.
    refreshCountdown_ = kRefreshDelayTicks;
    return;
  }
  showing_ = file != nullptr;
  Build();
}

void CDlgMetadata::ShowDocumentFile() {
  showing_ = DocumentFile() != nullptr;
  Build();
}

void CDlgMetadata::OnTimer(int) {
  if (refreshCountdown_ < 0) return;
  --refreshCountdown_;
  if (refreshCountdown_ == 0) Build();
}

void CDlgMetadata::Build() {
  // The document may have let go of the file since it was handed over.
  const libtavrinfile::IRecording* recording = DocumentFile();
  if (recording == nullptr) showing_ = false;
  if (!showing_) {
    Clear();
    return;
  }
  const std::string path = recording->Path();
  // The same path normally means the same tables and the rows stay as the
  // user left them; a file rewritten under the same name gets new rows.
  Tables tables = TablesOf(*recording);
  if (frameGroup_ == nullptr || path != shownPath_ || tables != shownTables_) {
    shownPath_ = path;
    Rebuild(tables);
    shownTables_ = std::move(tables);
  }
  RefreshFrameValues();
}

CDlgMetadata::Tables CDlgMetadata::TablesOf(const libtavrinfile::IRecording& recording) {
  Tables tables;
  if (const AdvFile* file = recording.AdvSource()) {
    tables.imageTags = RowsOf(file->imageTags());
    tables.systemMetadata = RowsOf(file->systemMetadata());
    for (const AdvStatusTag& tag : file->statusTags()) tables.statusTagNames.push_back(tag.name);
    return tables;
  }
  tables.formatName = recording.FormatName();
  tables.formatHeader = recording.Header();
  tables.notes = recording.Notes();
  tables.statusTagNames = {kStartTimeRow.toStdString(), kExposureRow.toStdString()};
  return tables;
}

void CDlgMetadata::Clear() {
  grid_->clear();
  frameGroup_ = nullptr;
  // Nothing is shown, so whatever comes next is built afresh.
  shownPath_.clear();
  shownTables_ = {};
}

void CDlgMetadata::Rebuild(const Tables& tables) {
  grid_->setUpdatesEnabled(false);
  grid_->clear();
  if (tables.formatName.empty()) {
    AddGroup(kImageSectionGroup, tables.imageTags);
    AddGroup(kSystemMetadataGroup, tables.systemMetadata);
  } else {
    AddGroup(QString::fromStdString(tables.formatName) + kHeaderGroupSuffix, tables.formatHeader);
    if (!tables.notes.empty()) {
      // A note is a sentence, not a name and value: it takes the whole row.
      QTreeWidgetItem* group = AddGroup(kReaderNotesGroup, {});
      for (const std::string& note : tables.notes) {
        auto* row = new QTreeWidgetItem(group, QStringList{FileText(note)});
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        row->setToolTip(0, FileText(note));
        row->setFirstColumnSpanned(true);
      }
    }
  }
  std::vector<std::pair<std::string, std::string>> frameRows;
  for (const std::string& name : tables.statusTagNames) frameRows.emplace_back(name, std::string());
  frameGroup_ = AddGroup(kFrameMetadataGroup, frameRows);
  grid_->setUpdatesEnabled(true);
  FitNameColumn();
}

QTreeWidgetItem* CDlgMetadata::AddGroup(const QString& title,
                                        const std::vector<std::pair<std::string, std::string>>& rows) {
  auto* group = new QTreeWidgetItem(grid_, QStringList{title});
  group->setFlags(Qt::ItemIsEnabled);
  QFont bold = grid_->font();
  bold.setBold(true);
  group->setFont(0, bold);
  group->setBackground(0, grid_->palette().alternateBase());
  for (const auto& [name, value] : rows) {
    const QString nameText = FileText(name);
    const QString valueText = FileText(value);
    auto* row = new QTreeWidgetItem(group, QStringList{nameText, valueText});
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    row->setToolTip(0, nameText);
    row->setToolTip(1, valueText);
  }
  group->setFirstColumnSpanned(true);
  group->setExpanded(true);
  return group;
}

void CDlgMetadata::RefreshFrameValues() {
  if (frameGroup_ == nullptr) return;
  // The document withholds a frame that was not read completely; its rows
  // are left empty rather than filled from a partial frame.
  const libtavrinfile::IRecording* recording = shownRecording();
  const AdvFrame* frame = recording != nullptr ? document_.currentFrame() : nullptr;
  const bool adv = recording != nullptr && recording->AdvSource() != nullptr;
  const QStringList timed =
      frame != nullptr && !adv ? TimedFrameValues(*frame, recording->HasFrameTimes()) : QStringList();
  for (int i = 0; i < frameGroup_->childCount(); ++i) {
    QString value;
    if (frame != nullptr) value = adv ? FileText(frame->StatusValueText(i)) : timed.value(i);
    QTreeWidgetItem* row = frameGroup_->child(i);
    row->setText(1, value);
    row->setToolTip(1, value);
  }
}

void CDlgMetadata::FitNameColumn() {
  // The longest name with a gap of two characters before its value.
  grid_->resizeColumnToContents(0);
  const int gap = 2 * grid_->fontMetrics().averageCharWidth();
  const int widest = static_cast<int>(grid_->viewport()->width() * kMaxNameShare);
  grid_->setColumnWidth(0, std::min(grid_->columnWidth(0) + gap, widest));
}

QString CDlgMetadata::FileText(const std::string& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QString decoded = utf8.decode(view);
  if (!utf8.hasError()) return decoded;
  return QString::fromLatin1(view);
}

void CDlgMetadata::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The grid follows the dialog's width but keeps its designed height; only
  // a dialog too short for it makes it shorter, so that no row and no part
  // of its scroll bar ends up out of reach below the dialog's edge.
  const int fitting = std::max(event->size().height() - 2 * grid_->y(), 0);
  grid_->resize(std::max(event->size().width() - 2 * grid_->x(), 0), std::min(gridHeight_, fitting));
  FitNameColumn();
}
