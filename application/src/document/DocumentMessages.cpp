/*
 * Turns the document's failures and the index recovery scan into ready-made dialog requests:
 * message boxes, task dialogs and a progress window description, each built from fixed wording
 * plus the reason an AdvResult or the caller supplies. Nothing is shown here; the caller passes
 * each request to whatever displays it and reads back the user's choice. The task dialogs share
 * one shape through TaskDialogFor. ReadingFailed alone changes that shape, turning its buttons
 * into the two recovery methods when the index table is missing. Library texts arrive as
 * std::string and are widened byte for byte.
 */
#include "DocumentMessages.h"

#include <string>

#include "AdvResult.h"
#include "RecordingOpener.h"

namespace {

// Width given in dialog units, the unit TaskDialogRequest::widthDialogUnits takes.
constexpr int kTaskDialogWidth = 180;
// A short scan finishes before its window would show.
constexpr int kRecoveryProgressDelayMs = 300;
// Binary megabytes: 1048576 bytes make one "MB" in the progress text.
constexpr double kMegabyte = 1024.0 * 1024.0;

// The library's texts are ASCII; each byte becomes one character.
QString Widened(const std::string& text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

// Every task dialog built here gets the same width, enabled hyperlinks, command links and the
// active window as owner; only the title, the texts, the icon and the buttons differ between
// callers.
TaskDialogRequest TaskDialogFor(const QString& title, const QString& instruction, const QString& content,
                                DialogIcon icon, DialogButtons buttons) {
  TaskDialogRequest request;
  request.windowTitle = title;
  request.mainInstruction = instruction;
  request.content = content;
  request.icon = icon;
  request.buttons = buttons;
  request.widthDialogUnits = kTaskDialogWidth;
  request.hyperlinksEnabled = true;
  request.commandLinks = true;
  request.owner = DialogOwner::kActiveWindow;
  return request;
}

}  // namespace

MessageBoxRequest DocumentMessages::OpeningFailed() {
  return {QStringLiteral("Opening the file failed."), QStringLiteral("Error"), DialogIcon::kError,
          DialogButtons::kOk, DialogOwner::kNone};
}

TaskDialogRequest DocumentMessages::ReadingFailed(const AdvResult& result) {
  // The result code alone selects the recovery case. It lengthens the content and switches the
  // buttons from OK to Yes/No/Cancel, which the caller reads as fast scan, slow scan and cancel.
  const bool indexMissing = result.code() == AdvResult::kIndexTablesMissing;
  std::string content = std::string("Reason: ") + result.Message();
  if (indexMissing) {
    content += "\n\nIt may be possible to recover the index table.\n\n";
    content += "There's a fast method (trying to skip frame data) and a slower method. ";
    content += "We recommend to try the fast method first, and if it fails, try again with the slow method.\n\n";
    content += "Click 'Fast scan' for the fast or 'Slow scan' for the slow recovery method, or 'Cancel' to abort.";
  }
  TaskDialogRequest request =
      TaskDialogFor(QStringLiteral("Error"), QStringLiteral("Reading the file failed."), Widened(content),
                    DialogIcon::kError, indexMissing ? DialogButtons::kYesNoCancel : DialogButtons::kOk);
  if (indexMissing) {
    // Only the labels change; the answers stay Yes, No and Cancel, so the caller's handling of the
    // choice does not depend on these texts.
    request.buttonTexts = {{DialogChoice::kYes, QStringLiteral("Fast scan")},
                           {DialogChoice::kNo, QStringLiteral("Slow scan")},
                           {DialogChoice::kCancel, QStringLiteral("Cancel")}};
  }
  return request;
}

ProgressRequest DocumentMessages::RecoveryProgress(bool fast) {
  ProgressRequest request;
  request.windowTitle = QStringLiteral("Recovering the index table");
  request.text = fast ? QStringLiteral("Fast scan for frames...") : QStringLiteral("Slow scan for frames...");
  request.cancelButtonText = QStringLiteral("Cancel");
  request.showAfterMs = kRecoveryProgressDelayMs;
  request.owner = DialogOwner::kActiveWindow;
  return request;
}

QString DocumentMessages::RecoveryProgressText(int64_t bytesScanned, int64_t fileSize, int64_t framesFound) {
  // One decimal place; for example 5242880 bytes shows as "5.0" and 1572864 bytes as "1.5".
  const auto megabytes = [](int64_t bytes) { return QString::number(static_cast<double>(bytes) / kMegabyte, 'f', 1); };
  // Singular only for exactly one frame: 0 and 2 both read "frames".
  return QStringLiteral("%1 MB of %2 MB scanned\n%3 %4 found")
      .arg(megabytes(bytesScanned), megabytes(fileSize), QString::number(framesFound),
           framesFound == 1 ? QStringLiteral("frame") : QStringLiteral("frames"));
}

TaskDialogRequest DocumentMessages::RecoverySucceeded(int64_t frameCount) {
  const std::string content = std::to_string(frameCount) +
                              " frames have been found. Use Save As from the File menu to save the repaired ADV file.";
  return TaskDialogFor(QStringLiteral("Success"), QStringLiteral("Recovering the index table succeeded."),
                       Widened(content), DialogIcon::kInformation, DialogButtons::kOk);
}

MessageBoxRequest DocumentMessages::ReadingFrameFailed(const AdvResult& result) {
  // The result's message is taken as Latin-1, the same byte-per-character widening that Widened
  // applies.
  return {QStringLiteral("Reading a frame from the file failed.\nReason: ") + QString::fromLatin1(result.Message()),
          QStringLiteral("Error"), DialogIcon::kError, DialogButtons::kOk, DialogOwner::kNone};
}

MessageBoxRequest DocumentMessages::ReadingFrameFailed(const QString& reason) {
  return {QStringLiteral("Reading a frame from the file failed.\nReason: ") + reason, QStringLiteral("Error"),
          DialogIcon::kError, DialogButtons::kOk, DialogOwner::kNone};
}

MessageBoxRequest DocumentMessages::NotOpened(const std::string& path, const std::string& error) {
  // A file of no known format gets the opener's sentence alone; a reader's
  // reason gets the file it is about, unless it names it already.
  const bool namesFile = error.find(path) != std::string::npos;
  const std::string reason = namesFile ? error : path + ": " + error;
  // The opener's not-a-recording sentence is compared whole and, when it matches, shown alone
  // without the "Opening the file failed" prefix.
  const QString text = error == libtavrinfile::RecordingOpener::NotARecordingText(path)
                           ? QString::fromStdString(error)
                           : QStringLiteral("Opening the file failed.\nReason: ") + QString::fromStdString(reason);
  return {text, QStringLiteral("Error"), DialogIcon::kError, DialogButtons::kOk, DialogOwner::kNone};
}

MessageBoxRequest DocumentMessages::NothingToSave() {
  // The save messages are owned by the active window; the open and read messages above use
  // DialogOwner::kNone.
  return {QStringLiteral("There is no open recording to save."), QStringLiteral("Error"), DialogIcon::kError,
          DialogButtons::kOk, DialogOwner::kActiveWindow};
}

MessageBoxRequest DocumentMessages::SavingOntoItself() {
  return {QStringLiteral("The recording cannot be saved over itself. Please choose a different file name."),
          QStringLiteral("Error"), DialogIcon::kError, DialogButtons::kOk, DialogOwner::kActiveWindow};
}

MessageBoxRequest DocumentMessages::SavingFailed(const QString& reason) {
  return {QStringLiteral("Saving the file failed.\nReason: ") + reason, QStringLiteral("Error"), DialogIcon::kError,
          DialogButtons::kOk, DialogOwner::kActiveWindow};
}
