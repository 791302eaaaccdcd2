/*
 * Counts frame-changed announcements on the process-wide bus, from construction until destruction.
 */
#include "FrameChangeCounter.h"

#include "NotificationService.h"
#include "NotificationTopics.h"

FrameChangeCounter::FrameChangeCounter() {
  libtavrinbase::NotificationService::Instance().Subscribe(this, libtavrinbase::kTopicFrameChanged);
}

FrameChangeCounter::~FrameChangeCounter() { libtavrinbase::NotificationService::Instance().Unsubscribe(this); }

void FrameChangeCounter::OnNotification(std::string topic, const void*) {
  // Other topics leave the count unchanged.
  if (topic == libtavrinbase::kTopicFrameChanged) ++count_;
}
