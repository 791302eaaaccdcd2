#pragma once

#include <string>

namespace libtavrinbase {

// Implemented by every object that wants to hear about changes made elsewhere.
// The bus only stores pointers to receivers; it never owns, copies or deletes
// one, which is why the destructor is protected and not virtual.
class NotificationReceiver {
 public:
  // `topic` is the receiver's own copy of the topic name; `data` is whatever
  // the publisher chose to pass for that topic and may be null.
  virtual void OnNotification(std::string topic, const void* data) = 0;

 protected:
  NotificationReceiver() = default;
  NotificationReceiver(const NotificationReceiver&) = default;
  NotificationReceiver& operator=(const NotificationReceiver&) = default;
  ~NotificationReceiver() = default;
};

}  // namespace libtavrinbase
