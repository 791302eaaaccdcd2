#pragma once

#include <QList>

#include "CommandSpec.h"

// The table of every command the program knows: texts, accelerators,
// prompts and icons. Menus and the tool bar are built from it.
class CommandCatalog {
 public:
  static const QList<CommandSpec>& All();
  // The entry of `id`; an entry with that id and no text when unknown.
  static CommandSpec Find(int id);
};
