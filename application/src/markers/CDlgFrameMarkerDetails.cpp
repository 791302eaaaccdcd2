/*
 * Edits the service's selected frame marker through a fixed-layout panel of edits, combo boxes, a
 * check box and a delete button. Each control's change handler writes straight into the marker.
 * Refresh and its two range helpers write the marker's values back into the controls whenever the
 * bus reports a changed selection, changed marker data or a new current frame. The refreshing_
 * flag is raised for the length of each refresh, so those writes are not read back as user edits.
 * The lists show names from the tables below, which are turned into the model's numbers, and back,
 * by name.
 */
#include "CDlgFrameMarkerDetails.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

#include "AdvFrame.h"
#include "DialogUnits.h"
#include "FrameMarker.h"
#include "FrameMarkerService.h"
#include "IMarkedVideo.h"
#include "NotificationService.h"
#include "NotificationTopics.h"

using libtavrinfile::FrameMarker;

namespace {

// Panel size in dialog units.
constexpr int kPanelWidth = 232;
constexpr int kPanelHeight = 262;

// Names as the lists show them; the model's numbers are looked up by name,
// because the colour list is not in the model's order.
struct NamedValue {
  const char* name;
  int32_t value;
};
constexpr NamedValue kTypes[] = {{"Circle", FrameMarker::kCircle},
                                 {"Arrow", FrameMarker::kArrow},
                                 {"Crosshairs", FrameMarker::kCrosshairs},
                                 {"Text", FrameMarker::kText}};
constexpr NamedValue kSizes[] = {{"Small", FrameMarker::kSmall}, {"Medium", FrameMarker::kMedium}, {"Large", FrameMarker::kLarge}};
// Green comes before Red here; lookups go by name, so this order changes only what the list shows,
// not the values written.
constexpr NamedValue kColors[] = {{"White", FrameMarker::kWhite},
                                  {"Yellow", FrameMarker::kYellow},
                                  {"Green", FrameMarker::kGreen},
                                  {"Red", FrameMarker::kRed}};
// Opacities are not model constants: the percentage is the value, read back with LeadingNumber
// ("75%" gives 75) and matched on refresh by formatting the marker's opacity the same way.
constexpr const char* kOpacities[] = {"100%", "75%", "50%", "25%"};

template <size_t N>
std::optional<int32_t> ValueOf(const NamedValue (&table)[N], const QString& name) {
  for (const NamedValue& entry : table) {
    if (name == QLatin1String(entry.name)) return entry.value;
  }
  return std::nullopt;
}

template <size_t N>
QString NameOf(const NamedValue (&table)[N], int32_t value) {
  for (const NamedValue& entry : table) {
    if (entry.value == value) return QString::fromLatin1(entry.name);
  }
  return QStringLiteral("?");
}

template <size_t N>
QStringList Names(const NamedValue (&table)[N]) {
  QStringList names;
  for (const NamedValue& entry : table) names << QString::fromLatin1(entry.name);
  return names;
}

// Selects the entry reading `text`; none when no entry does, rather than
// leaving another marker's value on show.
void SelectByText(QComboBox& combo, const QString& text) { combo.setCurrentIndex(combo.findText(text)); }

// QLineEdit::setText also moves the cursor to the end, so writing only a differing text leaves an
// edit that already reads the marker's value, such as one being typed into, with its cursor and
// selection.
void SetTextIfDifferent(QLineEdit& edit, const QString& text) {
  if (edit.text() != text) edit.setText(text);
}

// A range edit shows its whole text selected, ready to be typed over.
void SetRangeText(QLineEdit& edit, const QString& text) {
  // The early return means the RefreshRangeStart or RefreshRangeEnd call that follows each
  // keystroke leaves the text being typed unselected whenever the marker reads it back unchanged.
  if (edit.text() == text) return;
  edit.setText(text);
  edit.selectAll();
}

}  // namespace

// Controls must exist and be connected before Refresh fills them; Refresh runs last and under
// refreshing_, so the first filling writes nothing back to the marker.
CDlgFrameMarkerDetails::CDlgFrameMarkerDetails(libtavrinfile::FrameMarkerService& service, QWidget* parent)
    : QWidget(parent), service_(service) {
  BuildControls();
  ConnectHandlers();
  service_.Bus().Subscribe(this, libtavrinbase::kTopicFrameMarkerDataChanged);
  service_.Bus().Subscribe(this, libtavrinbase::kTopicSelectedFrameMarkerChanged);
  // The position shown is the one in the current frame, so a new current
  // frame must show its own.
  service_.Bus().Subscribe(this, libtavrinbase::kTopicFrameChanged);
  Refresh();
}

// Drops the subscriptions taken in the constructor before the panel is destroyed.
CDlgFrameMarkerDetails::~CDlgFrameMarkerDetails() { service_.Bus().Unsubscribe(this); }

void CDlgFrameMarkerDetails::BuildControls() {
  const QFont& dialogFont = font();
  // place converts a rectangle in dialog units, scaled by the panel's font, to pixels; the text
  // and combo helpers below grow the converted height to at least what the font line or the
  // control's size hint needs.
  auto place = [&](QWidget* widget, int x, int y, int w, int h) {
    widget->setGeometry(DialogUnits::ToPixels(x, y, w, h, dialogFont));
  };
  auto text = [&](const char* content, int x, int y, int w) {
    auto* label = new QLabel(QString::fromLatin1(content), this);
    // A label is as tall as a line of its font, whatever the unit rounding.
    QRect area = DialogUnits::ToPixels(x, y, w, 8, dialogFont);
    area.setHeight(std::max(area.height(), label->fontMetrics().height()));
    label->setGeometry(area);
    return label;
  };
  auto edit = [&](const char* objectName, int x, int y, int w) {
    auto* line = new QLineEdit(this);
    line->setObjectName(QString::fromLatin1(objectName));
    place(line, x, y, w, 14);
    return line;
  };
  auto combo = [&](const char* objectName, const QStringList& items, int x, int y, int w) {
    auto* box = new QComboBox(this);
    box->setObjectName(QString::fromLatin1(objectName));
    box->addItems(items);
    QRect area = DialogUnits::ToPixels(x, y, w, 14, dialogFont);
    area.setHeight(std::max(area.height(), box->sizeHint().height()));
    box->setGeometry(area);
    return box;
  };

  resize(DialogUnits::ToPixelsX(kPanelWidth, dialogFont), DialogUnits::ToPixelsY(kPanelHeight, dialogFont));

  // Group frames first, so that they lie beneath the controls they frame.
  place(new QGroupBox(QStringLiteral("Properties"), this), 7, 7, 218, 80);
  place(new QGroupBox(QStringLiteral("Position"), this), 7, 92, 218, 93);
  place(new QGroupBox(QStringLiteral("Frames"), this), 7, 192, 218, 40);

  // Created in the order the Tab key visits them.
  text("Name", 14, 28, 42);
  // Each label sits 3 units below its control's top, so that label and control text line up on the
  // same row.
  nameEdit_ = edit("nameEdit", 58, 25, 160);
  text("Type", 14, 49, 42);
  typeCombo_ = combo("typeCombo", Names(kTypes), 58, 46, 66);
  sizeCombo_ = combo("sizeCombo", Names(kSizes), 130, 46, 88);
  text("Color", 14, 68, 42);
  colorCombo_ = combo("colorCombo", Names(kColors), 58, 65, 66);
  QStringList opacities;
  for (const char* opacity : kOpacities) opacities << QString::fromLatin1(opacity);
  opacityCombo_ = combo("opacityCombo", opacities, 130, 65, 88);

  text("X, Y", 14, 110, 42);
  xEdit_ = edit("xEdit", 58, 107, 41);
  yEdit_ = edit("yEdit", 108, 107, 41);
  text("Shift-click in the frame to position the marker.", 59, 127, 162);
  text("Fine-tune the position with shift + arrow keys.", 59, 138, 162);
  linkCheck_ = new QCheckBox(QStringLiteral("Link to tracker"), this);
  linkCheck_->setObjectName(QStringLiteral("linkCheck"));
  QRect checkArea = DialogUnits::ToPixels(58, 154, 120, 10, dialogFont);
  checkArea.setHeight(std::max(checkArea.height(), linkCheck_->sizeHint().height()));
  linkCheck_->setGeometry(checkArea);
  text("Link to tracker to compensate star movements.", 59, 168, 162);

  text("Range", 14, 211, 42);
  rangeStartEdit_ = edit("rangeStartEdit", 58, 208, 41);
  text("-", 102, 210, 5);
  rangeEndEdit_ = edit("rangeEndEdit", 108, 208, 41);
  // The range edits take digits only; the position edits take any text, of
  // which the leading number counts.
  for (QLineEdit* range : {rangeStartEdit_, rangeEndEdit_}) {
    // The validator is owned by its edit and accepts only empty text or digits up to the int32
    // maximum, so the range handlers' LeadingNumber sees only digits, and an emptied edit gives 0.
    range->setValidator(new QIntValidator(0, std::numeric_limits<int32_t>::max(), range));
  }
  frameCountLabel_ = text("of XXXX", 158, 211, 62);
  frameCountLabel_->setObjectName(QStringLiteral("frameCountLabel"));

  deleteButton_ = new QPushButton(QStringLiteral("Delete this marker"), this);
  deleteButton_->setObjectName(QStringLiteral("deleteButton"));
  // Return in an edit must not delete the marker.
  deleteButton_->setAutoDefault(false);
  QRect buttonArea = DialogUnits::ToPixels(7, 241, 73, 14, dialogFont);
  // Width and height grow to the size hint, so unit rounding cannot cut off the caption.
  buttonArea.setWidth(std::max(buttonArea.width(), deleteButton_->sizeHint().width()));
  buttonArea.setHeight(std::max(buttonArea.height(), deleteButton_->sizeHint().height()));
  deleteButton_->setGeometry(buttonArea);
}

void CDlgFrameMarkerDetails::ConnectHandlers() {
  // The combo handlers ignore the index and read the current text; textChanged fires for program
  // writes as well as typing, which the refreshing_ check in each handler filters out.
  connect(nameEdit_, &QLineEdit::textChanged, this, &CDlgFrameMarkerDetails::OnNameChanged);
  connect(typeCombo_, &QComboBox::currentIndexChanged, this, &CDlgFrameMarkerDetails::OnTypeChanged);
  connect(sizeCombo_, &QComboBox::currentIndexChanged, this, &CDlgFrameMarkerDetails::OnSizeChanged);
  connect(colorCombo_, &QComboBox::currentIndexChanged, this, &CDlgFrameMarkerDetails::OnColorChanged);
  connect(opacityCombo_, &QComboBox::currentIndexChanged, this, &CDlgFrameMarkerDetails::OnOpacityChanged);
  connect(xEdit_, &QLineEdit::textChanged, this, &CDlgFrameMarkerDetails::OnXChanged);
  connect(yEdit_, &QLineEdit::textChanged, this, &CDlgFrameMarkerDetails::OnYChanged);
  connect(rangeStartEdit_, &QLineEdit::textChanged, this, &CDlgFrameMarkerDetails::OnRangeStartChanged);
  connect(rangeEndEdit_, &QLineEdit::textChanged, this, &CDlgFrameMarkerDetails::OnRangeEndChanged);
  connect(deleteButton_, &QPushButton::clicked, this, &CDlgFrameMarkerDetails::OnDeleteClicked);
  connect(linkCheck_, &QCheckBox::clicked, this, &CDlgFrameMarkerDetails::OnLinkClicked);
}

int32_t CDlgFrameMarkerDetails::LeadingNumber(const QString& text) {
  qsizetype at = 0;
  while (at < text.size() && (text[at] == QLatin1Char(' ') || text[at] == QLatin1Char('\t'))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == QLatin1Char('-') || text[at] == QLatin1Char('+'))) {
    negative = text[at] == QLatin1Char('-');
    ++at;
  }
  int64_t value = 0;
  // Digits accumulate in 64 bits capped at 2^31, one above the int32 maximum. "-2147483648"
  // therefore keeps its exact value after negation, while "99999999999" clamps to 2147483647; "
  // -12px" gives -12, and "+" or "abc" gives 0.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; at < text.size() && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9'); ++at) {
    // Capping at every digit keeps value * 10 far from overflowing int64, however long the run of
    // digits.
    value = std::min(kLimit, value * 10 + (text[at].unicode() - '0'));
  }
  if (negative) value = -value;
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::optional<int32_t> CDlgFrameMarkerDetails::FrameCount() const {
  const libtavrinfile::IMarkedVideo* video = service_.File();
  if (video == nullptr) return std::nullopt;
  return video->MarkedFrameCount();
}

std::optional<int32_t> CDlgFrameMarkerDetails::CurrentFrameNumber() const {
  const libtavrinfile::IMarkedVideo* video = service_.File();
  const std::optional<int32_t> shown = video != nullptr ? video->ShownFrameIndex() : std::nullopt;
  if (!shown) return std::nullopt;
  // ShownFrameIndex counts from 0 while markers take frame numbers from 1: index 0 gives frame 1.
  return *shown + 1;
}

// The payload is not looked at: any of the three topics rewrites every field, whichever marker or
// frame it concerns.
void CDlgFrameMarkerDetails::OnNotification(std::string topic, const void*) {
  if (topic == libtavrinbase::kTopicSelectedFrameMarkerChanged || topic == libtavrinbase::kTopicFrameMarkerDataChanged ||
      topic == libtavrinbase::kTopicFrameChanged) {
    Refresh();
  }
}

void CDlgFrameMarkerDetails::Refresh() {
  // QScopedValueRollback restores the previous value, so the nested range refreshes, which raise
  // the flag again, leave it raised until this outer refresh ends.
  const QScopedValueRollback<bool> writing(refreshing_, true);
  FrameMarker* marker = service_.Selected();
  const std::optional<int32_t> frame = CurrentFrameNumber();
  // Without a current frame there is no position to show or edit, so the property fields are
  // disabled along with X and Y.
  const bool enabled = marker != nullptr && frame.has_value();
  for (QWidget* control : std::initializer_list<QWidget*>{nameEdit_, typeCombo_, sizeCombo_, colorCombo_,
                                                          opacityCombo_, xEdit_, yEdit_}) {
    control->setEnabled(enabled);
  }
  if (enabled) {
    SetTextIfDifferent(*nameEdit_, QString::fromUtf8(marker->Name()));
    SelectByText(*typeCombo_, NameOf(kTypes, marker->Type()));
    SelectByText(*sizeCombo_, NameOf(kSizes, marker->Size()));
    SelectByText(*colorCombo_, NameOf(kColors, marker->Color()));
    // Opacity is shown by formatting its number as a list entry: 50 gives "50%", while a value not
    // among the four leaves the combo with no entry selected.
    SelectByText(*opacityCombo_, QStringLiteral("%1%").arg(marker->Opacity()));
    linkCheck_->setChecked(marker->LinkedToTracker());
    // The position is read at the 1-based current frame, the same number OnXChanged and OnYChanged
    // pass to SetPosition.
    const libtavrinfile::FramePosition position = marker->PositionAt(*frame);
    SetTextIfDifferent(*xEdit_, QString::number(position.x));
    SetTextIfDifferent(*yEdit_, QString::number(position.y));
  } else {
    nameEdit_->clear();
    xEdit_->clear();
    yEdit_->clear();
    for (QComboBox* combo : {typeCombo_, sizeCombo_, colorCombo_, opacityCombo_}) combo->setCurrentIndex(0);
    linkCheck_->setChecked(false);
  }
  // The range edits run after the rest under their own conditions: the start needs a marker and a
  // file, the end a marker and a frame count, and neither needs a current frame.
  RefreshRangeStart();
  RefreshRangeEnd();
}

void CDlgFrameMarkerDetails::RefreshRangeStart() {
  const QScopedValueRollback<bool> writing(refreshing_, true);
  FrameMarker* marker = service_.Selected();
  const bool enabled = marker != nullptr && service_.File() != nullptr;
  rangeStartEdit_->setEnabled(enabled);
  if (!enabled) {
    rangeStartEdit_->clear();
    return;
  }
  // 0 or less leaves the start open: the range starts at frame 1.
  SetRangeText(*rangeStartEdit_, QString::number(marker->FirstFrame() > 0 ? marker->FirstFrame() : 1));
}

void CDlgFrameMarkerDetails::RefreshRangeEnd() {
  const QScopedValueRollback<bool> writing(refreshing_, true);
  FrameMarker* marker = service_.Selected();
  const std::optional<int32_t> count = FrameCount();
  const bool enabled = marker != nullptr && count.has_value();
  rangeEndEdit_->setEnabled(enabled);
  if (!enabled) {
    rangeEndEdit_->clear();
    frameCountLabel_->clear();
    return;
  }
  // 0 or less leaves the end open: the range ends at the last frame.
  SetRangeText(*rangeEndEdit_, QString::number(marker->LastFrame() > 0 ? marker->LastFrame() : *count));
  frameCountLabel_->setText(QStringLiteral("of %1").arg(*count));
}

void CDlgFrameMarkerDetails::OnNameChanged(const QString& text) {
  // Names are stored as UTF-8 and read back with fromUtf8 in Refresh, so any text the edit accepts
  // round-trips.
  if (refreshing_ || service_.Selected() == nullptr) return;
  service_.Selected()->SetName(text.toUtf8().toStdString());
}

void CDlgFrameMarkerDetails::OnTypeChanged() {
  if (refreshing_ || service_.Selected() == nullptr) return;
  if (const std::optional<int32_t> type = ValueOf(kTypes, typeCombo_->currentText())) service_.Selected()->SetType(*type);
}

void CDlgFrameMarkerDetails::OnSizeChanged() {
  if (refreshing_ || service_.Selected() == nullptr) return;
  if (const std::optional<int32_t> size = ValueOf(kSizes, sizeCombo_->currentText())) service_.Selected()->SetSize(*size);
}

void CDlgFrameMarkerDetails::OnColorChanged() {
  if (refreshing_ || service_.Selected() == nullptr) return;
  if (const std::optional<int32_t> color = ValueOf(kColors, colorCombo_->currentText())) {
    service_.Selected()->SetColor(*color);
  }
}

void CDlgFrameMarkerDetails::OnOpacityChanged() {
  // Index -1 is the unselected state SelectByText leaves for an opacity outside the list; its
  // empty text would otherwise reach LeadingNumber and write opacity 0.
  if (refreshing_ || service_.Selected() == nullptr || opacityCombo_->currentIndex() < 0) return;
  service_.Selected()->SetOpacity(LeadingNumber(opacityCombo_->currentText()));
}

void CDlgFrameMarkerDetails::OnXChanged(const QString& text) {
  FrameMarker* marker = service_.Selected();
  const std::optional<int32_t> frame = CurrentFrameNumber();
  const std::optional<int32_t> count = FrameCount();
  // The other coordinate is taken from the marker at the current frame, so typing X keeps the Y
  // shown; an unparsable X such as "abc" writes 0.
  if (refreshing_ || marker == nullptr || !frame || !count) return;
  // From the current frame to the end: earlier frames keep their position.
  marker->SetPosition(*frame, *count, LeadingNumber(text), marker->PositionAt(*frame).y);
}

void CDlgFrameMarkerDetails::OnYChanged(const QString& text) {
  FrameMarker* marker = service_.Selected();
  const std::optional<int32_t> frame = CurrentFrameNumber();
  const std::optional<int32_t> count = FrameCount();
  if (refreshing_ || marker == nullptr || !frame || !count) return;
  marker->SetPosition(*frame, *count, marker->PositionAt(*frame).x, LeadingNumber(text));
}

void CDlgFrameMarkerDetails::OnRangeStartChanged(const QString& text) {
  if (refreshing_ || service_.Selected() == nullptr || service_.File() == nullptr) return;
  // An emptied edit gives 0, which opens the start; RefreshRangeStart then shows 1, selected, when
  // the marker reads back 0 or less, and its write happens under refreshing_ so it does not call
  // this handler again.
  service_.Selected()->SetFirstFrame(LeadingNumber(text));
  RefreshRangeStart();
}

void CDlgFrameMarkerDetails::OnRangeEndChanged(const QString& text) {
  if (refreshing_ || service_.Selected() == nullptr || service_.File() == nullptr) return;
  // An emptied end likewise gives 0 and is read back as the frame count: with 500 frames, clearing
  // the edit shows "500", selected.
  service_.Selected()->SetLastFrame(LeadingNumber(text));
  RefreshRangeEnd();
}

void CDlgFrameMarkerDetails::OnDeleteClicked() {
  if (service_.Selected() != nullptr) service_.RemoveMarker(service_.Selected());
}

void CDlgFrameMarkerDetails::OnLinkClicked(bool checked) {
  // clicked fires only on user clicks, not on the setChecked calls in Refresh, so this handler
  // needs no refreshing_ check.
  if (service_.Selected() != nullptr) service_.Selected()->SetLinkedToTracker(checked);
}
