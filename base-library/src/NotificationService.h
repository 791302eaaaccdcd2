#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "NotificationReceiver.h"

namespace libtavrinbase {

// The process-wide bus by which objects learn of changes made elsewhere.
//
// Not locked: all subscribing, unsubscribing and publishing happens on one
// thread. Only the creation of the process-wide instance is safe against
// concurrent first use.
class NotificationService {
 public:
  // The process-wide bus, created on first use and destroyed at process exit.
  static NotificationService& Instance();

  // A bus of its own, independent of Instance(); lets tests observe a bus
  // that nothing else in the process touches.
  NotificationService() = default;
  NotificationService(const NotificationService&) = delete;
  NotificationService& operator=(const NotificationService&) = delete;
  virtual ~NotificationService() = default;

  // Appends `receiver` to the topic's list. Subscribing twice means being
  // called twice per publication.
  void Subscribe(NotificationReceiver* receiver, std::string_view topic);

  // Removes every occurrence of `receiver` from every topic. Topic entries
  // stay, even when their list becomes empty.
  void Unsubscribe(NotificationReceiver* receiver);

  // Calls OnNotification(topic, data) on each receiver subscribed to `topic`
  // at the moment of the call, in subscription order. Receivers may
  // subscribe, unsubscribe or publish from inside OnNotification.
  void Publish(std::string_view topic, const void* data = nullptr);

  // Observers, for diagnostics and tests.
  bool HasTopic(std::string_view topic) const;
  std::size_t SubscriberCount(std::string_view topic) const;
  std::size_t TopicCount() const;

 private:
  using ReceiverList = std::vector<NotificationReceiver*>;

  // std::less<> orders std::string by unsigned byte comparison and allows
  // lookups by string_view without building a temporary string.
  std::map<std::string, ReceiverList, std::less<>> receiversByTopic_;
};

}  // namespace libtavrinbase
