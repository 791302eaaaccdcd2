/*
 * Builds a fixed-size modal dialog from a TaskDialogRequest. It has a base-coloured panel with an
 * optional icon, a large tinted main instruction and rich-text content, then an optional plain
 * footer and a framed button strip. The constructor converts the requested width from dialog units
 * to pixels and hands it to each builder, so the labels wrap at fixed widths. A click maps its
 * standard button back to a DialogChoice kept in choice_, and every other way of closing ends as
 * Cancel through reject.
 */
#include "TaskDialog.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "DialogUnits.h"
#include "TaskDialogMarkup.h"

namespace {

constexpr int kIconSize = 32;
constexpr int kPanelMargin = 16;

// Information and kNone both give the information picture, but BuildPanel never asks for an icon
// when the request has kNone.
QStyle::StandardPixmap StandardPixmapOf(DialogIcon icon) {
  switch (icon) {
    case DialogIcon::kError: return QStyle::SP_MessageBoxCritical;
    case DialogIcon::kWarning: return QStyle::SP_MessageBoxWarning;
    case DialogIcon::kQuestion: return QStyle::SP_MessageBoxQuestion;
    case DialogIcon::kInformation:
    case DialogIcon::kNone: break;
  }
  return QStyle::SP_MessageBoxInformation;
}

// Maps a choice onto the standard button whose text the request may override. NoButton comes back
// only for a value outside the enum.
QDialogButtonBox::StandardButton StandardButtonOf(DialogChoice choice) {
  switch (choice) {
    case DialogChoice::kOk: return QDialogButtonBox::Ok;
    case DialogChoice::kYes: return QDialogButtonBox::Yes;
    case DialogChoice::kNo: return QDialogButtonBox::No;
    case DialogChoice::kCancel: return QDialogButtonBox::Cancel;
  }
  return QDialogButtonBox::NoButton;
}

// A fixed width makes the label wrap at that column and lets the fixed-size layout work out its
// height.
QLabel* WrappedLabel(QWidget* parent, int width) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  label->setFixedWidth(width);
  return label;
}

}  // namespace

TaskDialog::TaskDialog(const TaskDialogRequest& request, QWidget* parent) : QDialog(parent) {
  setWindowTitle(request.windowTitle);
  setModal(true);

  // The requested width is that of the text column; proportional fonts on
  // this platform run wider than the ones the widths were chosen for, so the
  // icon and margins come on top rather than out of it.
  const int textWidth = DialogUnits::ToPixelsX(request.widthDialogUnits > 0 ? request.widthDialogUnits : 220, font());
  // A width of zero or less falls back to 220 dialog units. Example: with an icon, the dialog is
  // textWidth plus 48 for the icon column plus 32 for the outer margins.
  const int iconColumn = request.icon == DialogIcon::kNone ? 0 : kIconSize + kPanelMargin;
  const int dialogWidth = textWidth + iconColumn + 2 * kPanelMargin;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // SetFixedSize sizes the dialog to its contents and stops resizing, which the fixed label widths
  // depend on.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(BuildPanel(request, textWidth));
  // The footer wraps across the whole dialog width, less its own margins, rather than only across
  // the text column.
  if (!request.footer.isEmpty()) layout->addWidget(BuildFooter(request.footer, dialogWidth));
  layout->addWidget(BuildButtonStrip(request.buttons, request.buttonTexts));
}

QWidget* TaskDialog::BuildPanel(const TaskDialogRequest& request, int textWidth) {
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("taskDialogPanel"));
  panel->setAutoFillBackground(true);
  panel->setBackgroundRole(QPalette::Base);

  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(kPanelMargin, kPanelMargin + 2, kPanelMargin, kPanelMargin + 4);
  row->setSpacing(kPanelMargin);
  if (request.icon != DialogIcon::kNone) {
    auto* icon = new QLabel(panel);
    icon->setPixmap(style()->standardIcon(StandardPixmapOf(request.icon)).pixmap(kIconSize, kIconSize));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    icon->setFixedWidth(kIconSize);
    row->addWidget(icon, 0, Qt::AlignTop);
  }

  auto* texts = new QVBoxLayout;
  texts->setSpacing(10);
  auto* instruction = WrappedLabel(panel, textWidth);
  instruction->setObjectName(QStringLiteral("mainInstruction"));
  instruction->setTextFormat(Qt::PlainText);
  instruction->setText(request.mainInstruction);
  QFont larger = instruction->font();
  larger.setPointSizeF(larger.pointSizeF() * 1.3);
  instruction->setFont(larger);
  QPalette tinted = instruction->palette();
  tinted.setColor(QPalette::WindowText, QColor(0x1a, 0x56, 0xb0));
  instruction->setPalette(tinted);
  texts->addWidget(instruction);

  content_ = WrappedLabel(panel, textWidth);
  content_->setObjectName(QStringLiteral("content"));
  content_->setTextFormat(Qt::RichText);
  // The content is converted by TaskDialogMarkup first. Links open externally only when the
  // request enables them; otherwise the text is selectable but inert.
  content_->setText(TaskDialogMarkup::ToRichText(request.content, request.hyperlinksEnabled));
  content_->setOpenExternalLinks(request.hyperlinksEnabled);
  content_->setTextInteractionFlags(request.hyperlinksEnabled ? Qt::TextBrowserInteraction
                                                              : Qt::TextSelectableByMouse);
  // An empty content label is hidden so it adds no space below the instruction.
  content_->setVisible(!request.content.isEmpty());
  texts->addWidget(content_);
  texts->addStretch();
  row->addLayout(texts);
  return panel;
}

QWidget* TaskDialog::BuildFooter(const QString& footer, int width) {
  auto* strip = new QFrame(this);
  strip->setFrameShape(QFrame::NoFrame);
  auto* layout = new QVBoxLayout(strip);
  layout->setContentsMargins(kPanelMargin, 8, kPanelMargin, 8);
  auto* label = WrappedLabel(strip, width - 2 * kPanelMargin);
  label->setTextFormat(Qt::PlainText);
  label->setText(footer);
  layout->addWidget(label);
  return strip;
}

QWidget* TaskDialog::BuildButtonStrip(DialogButtons buttons, const std::map<DialogChoice, QString>& texts) {
  auto* strip = new QFrame(this);
  strip->setObjectName(QStringLiteral("taskDialogButtons"));
  strip->setFrameShape(QFrame::StyledPanel);
  strip->setFrameShadow(QFrame::Plain);
  auto* layout = new QHBoxLayout(strip);
  layout->setContentsMargins(kPanelMargin, 10, kPanelMargin, 10);

  buttons_ = new QDialogButtonBox(strip);
  if (buttons == DialogButtons::kYesNoCancel) {
    buttons_->setStandardButtons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
    buttons_->button(QDialogButtonBox::Yes)->setDefault(true);
  } else if (buttons == DialogButtons::kYesNo) {
    buttons_->setStandardButtons(QDialogButtonBox::Yes | QDialogButtonBox::No);
    buttons_->button(QDialogButtonBox::Yes)->setDefault(true);
  } else {
    buttons_->setStandardButtons(QDialogButtonBox::Ok);
    buttons_->button(QDialogButtonBox::Ok)->setDefault(true);
  }
  // An override for a button that the chosen set lacks is ignored, because button() returns null
  // for it.
  for (const auto& [choice, text] : texts) {
    if (QAbstractButton* button = buttons_->button(StandardButtonOf(choice))) button->setText(text);
  }
  // Plain text buttons, as task dialogs have them on every desktop.
  for (QAbstractButton* button : buttons_->buttons()) {
    button->setIcon(QIcon());
    // An 88-pixel minimum keeps short captions such as "No" at a usable width.
    button->setMinimumWidth(88);
  }
  connect(buttons_, &QDialogButtonBox::clicked, this, &TaskDialog::OnButtonClicked);
  layout->addWidget(buttons_);
  return strip;
}

void TaskDialog::OnButtonClicked(QAbstractButton* button) {
  // Any button other than Ok, Yes or No counts as Cancel, and of the buttons offered that can only
  // be Cancel.
  switch (buttons_->standardButton(button)) {
    case QDialogButtonBox::Ok: choice_ = DialogChoice::kOk; break;
    case QDialogButtonBox::Yes: choice_ = DialogChoice::kYes; break;
    case QDialogButtonBox::No: choice_ = DialogChoice::kNo; break;
    default: choice_ = DialogChoice::kCancel; break;
  }
  // Cancel finishes the dialog as rejected and every other choice as accepted, so the result code
  // and the stored choice agree.
  done(choice_ == DialogChoice::kCancel ? QDialog::Rejected : QDialog::Accepted);
}

// Escape and the window's close button both end in reject, so they also record Cancel.
void TaskDialog::reject() {
  choice_ = DialogChoice::kCancel;
  QDialog::reject();
}
