#pragma once

#include <QString>

// Turns a task dialog's content into the rich text a label shows. Line
// breaks become breaks; every character shows as written, except that with
// hyperlinks enabled an anchor element <a href="target">text</a> becomes a
// link. Any other markup, and anchors while hyperlinks are off, is shown
// literally, so a file's text cannot inject formatting.
class TaskDialogMarkup {
 public:
  static QString ToRichText(const QString& content, bool hyperlinksEnabled);
};
