#pragma once

// The button that closed a message box or task dialog. Closing the window
// any other way counts as Cancel.
enum class DialogChoice { kOk, kYes, kNo, kCancel };

// Which buttons a message box or task dialog offers.
enum class DialogButtons { kOk, kYesNo, kYesNoCancel };

// The picture beside the text.
enum class DialogIcon { kNone, kError, kWarning, kInformation, kQuestion };

// Whose window a modal dialog belongs to: none (centred on the screen) or
// the window active when it opens.
enum class DialogOwner { kNone, kActiveWindow };
