/*
 * Turns content into label rich text by escaping all of it. When hyperlinks are on, each
 * well-formed anchor is rebuilt from its escaped target and escaped link text, so only that one
 * shape of markup survives.
 */
#include "TaskDialogMarkup.h"

#include <QRegularExpression>

namespace {

// The CRLF pair is replaced before the lone LF; in the other order "a\r\nb" would keep a stray CR
// before its break.
QString Plain(const QString& text) {
  QString escaped = text.toHtmlEscaped();
  escaped.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
  escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
  return escaped;
}

}  // namespace

QString TaskDialogMarkup::ToRichText(const QString& content, bool hyperlinksEnabled) {
  if (!hyperlinksEnabled) return Plain(content);

  // href in double or single quotes; the link text may not contain markup.
  static const QRegularExpression anchor(
      QStringLiteral(R"re(<a\s+href\s*=\s*(?:"([^"]*)"|'([^']*)')\s*>([^<]*)</a>)re"),
      QRegularExpression::CaseInsensitiveOption);

  QString rich;
  qsizetype position = 0;
  for (auto it = anchor.globalMatch(content); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    rich += Plain(content.mid(position, match.capturedStart() - position));
    // An empty group 1 means the single-quoted form matched. An empty double-quoted href also
    // lands here, and group 2 is then empty too.
    const QString target = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
    rich += QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), Plain(match.captured(3)));
    position = match.capturedEnd();
  }
  rich += Plain(content.mid(position));
  return rich;
}
