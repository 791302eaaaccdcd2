/*
 * Relays each report of an index recovery scan to a progress window, as text plus a permille, and
 * returns the window's answer to the scan.
 */
#include "IndexRecoveryProgress.h"

#include "DocumentMessages.h"
#include "IProgressWindow.h"

IndexRecoveryProgress::IndexRecoveryProgress(IProgressWindow& window, int64_t bytesBetweenReports)
    : window_(window), bytesBetweenReports_(bytesBetweenReports) {}

bool IndexRecoveryProgress::OnRecoveryProgress(int64_t bytesScanned, int64_t fileSize, int64_t framesFound) {
  // Scaled to kPermilleDone. A file size of zero or less counts as done, so no division by zero
  // can occur.
  const int permille = fileSize > 0 ? static_cast<int>(bytesScanned * IProgressWindow::kPermilleDone / fileSize)
                                    : IProgressWindow::kPermilleDone;
  return window_.Update(DocumentMessages::RecoveryProgressText(bytesScanned, fileSize, framesFound), permille);
}
