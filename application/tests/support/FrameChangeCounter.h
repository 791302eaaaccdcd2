#pragma once

#include <string>

#include "NotificationReceiver.h"

// Counts "FrameChangeed" announcements on the process-wide bus while it lives.
class FrameChangeCounter : public libtavrinbase::NotificationReceiver {
 public:
  FrameChangeCounter();
  ~FrameChangeCounter();
  FrameChangeCounter(const FrameChangeCounter&) = delete;
  FrameChangeCounter& operator=(const FrameChangeCounter&) = delete;

  void OnNotification(std::string topic, const void* data) override;
  int count() const { return count_; }

 private:
  int count_ = 0;
};
