#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QString>

#include "Document.h"
#include "IMarkedVideo.h"

class AdvFile;
class AdvFrame;
class AdvResult;
class FileAccess;
namespace libtavrinfile {
class IRecording;
}  // namespace libtavrinfile

// The open recording: ADV, SER or FITS, told apart by what the file holds.
// Reading a frame makes it the document's current frame and announces
// "FrameChangeed" on the notification bus.
//
// After a failed open or a New the document holds no usable file: frame
// requests fail quietly until the next successful open. A frame that cannot
// be read still becomes the current index, so that stepping goes on past a
// damaged frame; the reader's frame is incomplete then, currentFrame()
// withholds it and currentFrameError() says why it is missing.
class COrbicastDoc : public Document, public libtavrinfile::IMarkedVideo {
 public:
  explicit COrbicastDoc(IUserPrompt& prompt);
  ~COrbicastDoc() override;

  // Opens `path`, offering to rebuild a missing index table of an ADV file;
  // true when the file is open and its first frame has been read. Every
  // failure has been reported to the user when this returns. What the
  // reader noted about the file (a frame count it corrected, colour shown as
  // luminance) is logged; the recording's Notes() keep it.
  bool OnOpenDocument(const QString& path) override;
  // Writes the whole recording to `path` as a new ADV file (a repaired
  // index table included, the frames compressed as in the recording) and
  // continues on that copy, its views updated. Refuses the open file
  // itself. False, with nothing left at `path`, when the user cancels or the
  // copy fails (the failure told to the user).
  bool OnSaveDocument(const QString& path) override;
  void DeleteContents() override;

  enum class FailureReport { kMessageBox, kQuiet };
  // Reads frame `frameIndex` (from 0) and makes it current; true and
  // "FrameChangeed" announced when it was read. An index outside the file,
  // or no usable file, fails without a message and changes nothing. A read
  // error still makes the index current (with no frame to show) and is
  // reported to the user unless kQuiet is asked for (playback).
  bool ReadFrame(int32_t frameIndex, FailureReport report = FailureReport::kMessageBox);
  // Makes frame `frameIndex`, read ahead from this recording by a reader of
  // its own on another thread, current exactly as a quiet ReadFrame of it
  // would: the same pixels, times and status values in the reader's current
  // frame, the same index and error text, and "FrameChangeed" announced here,
  // on the calling thread. The document takes `frame` over and hands back
  // in it the frame it held before (null if none), so no pixels are copied.
  // `frame` is null when `result` is a failure, and then stays untouched.
  bool AdoptFrame(int32_t frameIndex, const AdvResult& result, std::unique_ptr<AdvFrame>& frame);

  bool hasUsableFile() const { return fileUsable_; }
  // Frames of the usable file, 0 without one.
  int32_t frameCount() const;
  // Index of the frame asked for last, whether or not it could be read.
  int32_t currentFrameIndex() const { return currentFrameIndex_; }
  // Why the current frame could not be read; empty when it was.
  const QString& currentFrameError() const { return currentFrameError_; }
  // No usable file: a New, or an open that failed after letting go of the
  // previous file.
  bool IsEmpty() const override { return !fileUsable_; }
  // The current frame if it was read completely from the usable file.
  const AdvFrame* currentFrame() const;
  // Changes whenever the document lets go of its file (open, New, a failed
  // open): frames read ahead under another number belong to another file.
  uint64_t fileSerial() const { return fileSerial_; }

  // How long Save As runs before its progress window (with Cancel) shows.
  void SetSaveProgressDelay(int milliseconds) { saveProgressDelayMs_ = milliseconds; }
  // How far an index recovery scan moves between two updates of its
  // progress window (and chances to cancel it).
  void SetRecoveryReportInterval(int64_t bytes) { recoveryReportBytes_ = bytes; }

  // The ADV file behind the usable recording; null for the other formats
  // and without a usable file.
  const AdvFile* advFile() const;
  // The open recording, for whatever reads it on its own (exports, read
  // ahead, measurements); only while hasUsableFile().
  libtavrinfile::IRecording& recording() const;
  // Size of the recording's frames; 0 without a usable file.
  uint32_t frameWidth() const;
  uint32_t frameHeight() const;
  // False without a usable file and for a SER or FITS recording that stores
  // no frame times: its frames' times are then unknown, not 2010-01-01.
  bool hasFrameTimes() const;
  // The path the recording was opened from; empty without a usable file.
  std::string recordingPath() const;
  // True when `path` names (or links to) a file the usable recording reads
  // from: every file of a FITS series counts, as writing onto any of them
  // would destroy a frame.
  bool IsRecordingFile(const std::string& path) const;
  // The period the frame times of a SER or FITS recording give, in whole
  // milliseconds; 0 for ADV (whose frames carry their exposure) and for a
  // recording without frame times.
  int32_t timedFramePeriodMs() const { return timedFramePeriodMs_; }

  // The markers' view of the document.
  int32_t MarkedFrameCount() const override { return frameCount(); }
  std::optional<int32_t> ShownFrameIndex() const override;

 private:
  bool OpenAdv(const QString& path);
  bool OpenOtherFormat(const std::string& path);
  bool ReadHeaderOrRecover(FileAccess& access, AdvFile& file);
  bool OfferIndexRecovery(const AdvResult& headerResult, FileAccess& access, AdvFile& file);
  void TakeRecording(std::unique_ptr<libtavrinfile::IRecording> recording);

  std::unique_ptr<libtavrinfile::IRecording> recording_;
  std::unique_ptr<AdvFrame> frame_;
  int32_t timedFramePeriodMs_ = 0;
  int32_t currentFrameIndex_ = 0;
  bool fileUsable_ = false;
  bool currentFrameComplete_ = false;
  int saveProgressDelayMs_;
  QString currentFrameError_;
  int64_t recoveryReportBytes_;
  uint64_t fileSerial_ = 0;
};
