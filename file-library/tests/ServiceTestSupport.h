#pragma once

// Test support: a receiver that records every notification it gets, and a
// temp folder holding ADV files written by the builder and opened with the
// real reader.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AdvFile.h"
#include "AdvFileBuilder.h"
#include "FileAccess.h"
#include "NotificationReceiver.h"
#include "NotificationService.h"
#include "TempDir.h"

namespace tavrintest {

struct Notification {
  std::string topic;
  const void* data;
  bool operator==(const Notification&) const = default;
};

// Subscribes itself to the given topics of a bus for its lifetime.
class RecordingReceiver : public libtavrinbase::NotificationReceiver {
 public:
  RecordingReceiver(libtavrinbase::NotificationService& bus, std::initializer_list<std::string_view> topics)
      : bus_(bus) {
    for (std::string_view topic : topics) bus_.Subscribe(this, topic);
  }
  RecordingReceiver(const RecordingReceiver&) = delete;
  RecordingReceiver& operator=(const RecordingReceiver&) = delete;
  ~RecordingReceiver() { bus_.Unsubscribe(this); }

  void OnNotification(std::string topic, const void* data) override {
    received.push_back({std::move(topic), data});
    if (onNotification) onNotification(received.back());
  }

  size_t Count(std::string_view topic) const {
    size_t count = 0;
    for (const Notification& n : received) count += n.topic == topic ? 1 : 0;
    return count;
  }

  std::vector<Notification> received;
  // Called after recording, to look at the publisher's state mid-dispatch.
  std::function<void(const Notification&)> onNotification;

 private:
  libtavrinbase::NotificationService& bus_;
};

// A per-test temp folder; ADV files written there are opened with the reader.
class TempAdvFolder {
 public:
  // Writes the file and reads its header; the file stays open in `access`.
  ::testing::AssertionResult Open(const libtavrinfile::AdvFileSpec& description, FileAccess& access, AdvFile& file) {
    const std::string path = dir_.File("file.adv");
    if (!libtavrinfile::AdvFileBuilder::Build(description).WriteTo(path)) {
      return ::testing::AssertionFailure() << "cannot write " << path;
    }
    if (!access.OpenForReading(path)) return ::testing::AssertionFailure() << "cannot open " << path;
    const AdvResult result = file.ReadHeader(access);
    if (!result.ok()) return ::testing::AssertionFailure() << "header: " << result.Message();
    return ::testing::AssertionSuccess();
  }

 private:
  tavrintest::TempDir dir_;
};

// A frame record of 16-bit samples stored uncompressed.
inline libtavrinfile::AdvFrameSpec RawFrame(const std::vector<uint16_t>& samples, int64_t start) {
  libtavrinfile::AdvFrameSpec frame;
  frame.startTimestamp = start;
  frame.midTimestamp = start + 500;
  frame.exposure = 1000;
  frame.payload = libtavrinfile::AdvFileBuilder::RawPayload16(samples);
  return frame;
}

}  // namespace tavrintest
