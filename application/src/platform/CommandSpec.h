#pragma once

#include <QList>
#include <QKeySequence>
#include <QString>

// How one command presents itself wherever it appears.
struct CommandSpec {
  int id = 0;
  // Menu text with its '&' mnemonic; the part after a tab names the first
  // accelerator, as menus show it.
  QString menuText;
  // Every accelerator of the command, the one the menu shows first.
  QList<QKeySequence> shortcuts;
  // Status-bar prompt, then after a newline the short tool-tip text.
  QString prompt;
  // Freedesktop icon name, or empty; the tool bar falls back to the
  // program's own picture of the same name.
  QString iconName;
  bool checkable = false;
};
