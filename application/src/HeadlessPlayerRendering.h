#pragma once

#include <cstdint>
#include <memory>

#include <QString>

#include "IPlayerRendering.h"

class COrbicastDoc;

namespace libtavrinfile {
class HeadlessFramePreprocessor;
}

// Renders like the player without drawing anything: the display transform of
// a histogram whose levels are set the way the player sets them for a newly
// shown file (the 99.8 percent preset on the frame the document shows).
// Stands in for the player view's rendering until the view renders itself.
class HeadlessPlayerRendering : public IPlayerRendering {
 public:
  static constexpr double kNewFilePercentile = 99.8;

  explicit HeadlessPlayerRendering(const COrbicastDoc& document);
  ~HeadlessPlayerRendering() override;
  HeadlessPlayerRendering(const HeadlessPlayerRendering&) = delete;
  HeadlessPlayerRendering& operator=(const HeadlessPlayerRendering&) = delete;

  libtavrinfile::IFramePreprocessor& FramePreprocessor() override;
  int32_t BlackLevel() override;
  int32_t WhiteLevel() override;

 private:
  // Sets the levels from the shown frame once for every newly opened file.
  void FollowDocument();

  const COrbicastDoc& document_;
  std::unique_ptr<libtavrinfile::HeadlessFramePreprocessor> preprocessor_;
  QString levelsSetFor_;
};
