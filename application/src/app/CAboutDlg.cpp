/*
 * Builds the About box: the icon on the left, and beside it a column with the name and version,
 * the purpose, the Qt credit and the selectable log line, with one OK button below. The width is
 * fixed at 420 pixels or more. It grows when the longest unbroken part of the log text needs more
 * room.
 */
#include "CAboutDlg.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "AppIcon.h"
#include "AppIdentity.h"

CAboutDlg::CAboutDlg(const QString& logText, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About Tavrin Video Tools"));

  auto* icon = new QLabel(this);
  icon->setPixmap(AppIcon::Get().pixmap(64, 64));
  icon->setAlignment(Qt::AlignTop);

  auto* name = new QLabel(AppIdentity::kTitle + QLatin1Char(' ') + AppIdentity::kVersion, this);
  name->setObjectName(QStringLiteral("productName"));
  QFont larger = name->font();
  // A quarter larger than the label's default font, e.g. 10 points becomes 12.5.
  larger.setPointSizeF(larger.pointSizeF() * 1.25);
  larger.setWeight(QFont::DemiBold);
  name->setFont(larger);
  auto* purpose = new QLabel(
      QStringLiteral("Plays, repairs and converts ADV recordings of occultations, planets and meteors."), this);
  purpose->setWordWrap(true);
  // qVersion reports the Qt the program runs against, read at run time.
  auto* credits = new QLabel(QStringLiteral("Built with Qt %1 by the Tavrin+CAM team.").arg(QLatin1String(qVersion())),
                             this);
  // Selectable, so the path can be copied into a file manager or a report.
  auto* log = new QLabel(logText, this);
  log->setObjectName(QStringLiteral("logFile"));
  log->setWordWrap(true);
  log->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A path wraps only at its blanks: rather than cut a part of it off, the
  // box widens to the longest part.
  const QFontMetrics metrics(log->font());
  int longestPart = 0;
  // Only blanks split the text: "Log file: /x/my logs/f.log" gives "Log", "file:", "/x/my" and
  // "logs/f.log". The widest of these sets the label's minimum width.
  for (const QString& part : logText.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    longestPart = std::max(longestPart, metrics.horizontalAdvance(part));
  }
  log->setMinimumWidth(longestPart);

  auto* texts = new QVBoxLayout;
  texts->addWidget(name);
  texts->addSpacing(6);
  texts->addWidget(purpose);
  texts->addWidget(credits);
  texts->addSpacing(6);
  texts->addWidget(log);
  texts->addStretch();

  auto* row = new QHBoxLayout;
  row->setSpacing(18);
  row->addWidget(icon);
  // Stretch factor 1 gives the text column all the spare width, so the icon keeps its size.
  row->addLayout(texts, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 14);
  layout->addLayout(row);
  layout->addSpacing(12);
  layout->addWidget(buttons);
  // Set last, because minimumSizeHint only counts the log label's minimum width and the margins
  // once every widget is in the layout; the height stays free, so wrapped lines can grow it.
  setFixedWidth(std::max(420, minimumSizeHint().width()));
}
