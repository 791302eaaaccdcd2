#pragma once

#include "AdvFile.h"

// How far AdvFile::ReadHeader got before it stopped, so that a rejected file
// can still show the fields that were read. The reader reads in this order;
// each stage includes the ones before it.
class HeaderProgress {
 public:
  enum Stage {
    kNothing,        // the magic failed
    kFileHeader,     // version and rsvd1
    kStreams,        // both stream headers (and the section headers)
    kImageGeometry,  // width, height, bits per pixel
    kLayouts,        // the layouts accepted so far
    kTables,         // image section tags, status tags, system metadata
    kIndexes,        // both index lists: the whole header
  };

  // The stage reached by a ReadHeader call that returned `result` on `file`.
  static Stage Reached(const AdvResult& result, const AdvFile& file);
  // During the stream headers only a named record was filled.
  static bool StreamWasRead(const AdvStream& stream) { return !stream.name.empty(); }

 private:
  static Stage FromContent(const AdvFile& file);
};
