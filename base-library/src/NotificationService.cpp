#include "NotificationService.h"

#include <algorithm>
#include <iterator>

namespace libtavrinbase {

NotificationService& NotificationService::Instance() {
  // A function-local static is initialised exactly once even when several
  // threads ask for it at the same time.
  static NotificationService instance;
  return instance;
}

void NotificationService::Subscribe(NotificationReceiver* receiver, std::string_view topic) {
  auto entry = receiversByTopic_.find(topic);
  if (entry == receiversByTopic_.end()) {
    entry = receiversByTopic_.emplace(std::string(topic), ReceiverList()).first;
  }
  entry->second.push_back(receiver);
}

void NotificationService::Unsubscribe(NotificationReceiver* receiver) {
  std::vector<std::string> subscribedTopics;
  for (const auto& [topic, receivers] : receiversByTopic_) {
    if (std::find(receivers.begin(), receivers.end(), receiver) != receivers.end()) {
      subscribedTopics.push_back(topic);
    }
  }

  for (const std::string& topic : subscribedTopics) {
    ReceiverList& receivers = receiversByTopic_[topic];
    ReceiverList remaining;
    remaining.reserve(receivers.size());
    std::copy_if(receivers.begin(), receivers.end(), std::back_inserter(remaining),
                 [receiver](NotificationReceiver* other) { return other != receiver; });
    receivers = std::move(remaining);
  }
}

void NotificationService::Publish(std::string_view topic, const void* data) {
  const auto entry = receiversByTopic_.find(topic);
  if (entry == receiversByTopic_.end()) {
    return;
  }

  // Walk a snapshot: receivers called during the dispatch may change the
  // live list (or publish again), and that must not disturb this walk.
  const ReceiverList receivers = entry->second;
  // `topic` may view a string owned by a receiver that changes during the
  // dispatch; keep a stable copy to hand out.
  const std::string topicName(topic);
  for (NotificationReceiver* receiver : receivers) {
    receiver->OnNotification(topicName, data);
  }
}

bool NotificationService::HasTopic(std::string_view topic) const {
  return receiversByTopic_.find(topic) != receiversByTopic_.end();
}

std::size_t NotificationService::SubscriberCount(std::string_view topic) const {
  const auto entry = receiversByTopic_.find(topic);
  return entry == receiversByTopic_.end() ? 0 : entry->second.size();
}

std::size_t NotificationService::TopicCount() const { return receiversByTopic_.size(); }

}  // namespace libtavrinbase
