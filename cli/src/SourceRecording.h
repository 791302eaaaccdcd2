#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "IRecording.h"
#include "Recovery.h"

// The recording a command reads from start to end (export, photometry),
// opened once and handed to the library: ADV through OpenedRecording, so
// that a missing index can be rebuilt first and the refusals keep their
// words, SER and FITS through the library's opener. Recovery applies to ADV
// alone; the other formats have no index to rebuild, so it changes nothing
// for them, as it changes nothing for an ADV file whose index is whole.
class SourceRecording {
 public:
  // Null after a message on `err` when the file cannot be opened, is no
  // recording, or its reader refuses it. The notes of the reader (a SER
  // cut short, say) go to `err` as well.
  static std::unique_ptr<libtavrinfile::IRecording> Open(const std::string& path, Recovery recovery,
                                                         std::ostream& err);

  // Whether the file's first bytes announce a SER video or a FITS image. A
  // file that cannot even be read is not: it goes the ADV way, which words
  // that failure as the commands always have.
  static bool IsSerOrFits(const std::string& path);
  // A SER or FITS recording through the library's opener; null after the
  // reader's reason on `err`.
  static std::unique_ptr<libtavrinfile::IRecording> OpenSerOrFits(const std::string& path, std::ostream& err);
};
