/*
 * Tests how FrameMarkerService keeps its ordered list of marker pointers and its selection, and
 * which topics it sends on its bus for each change and in what order. Each test gets a fresh bus,
 * a receiver subscribed to the list and selection topics, and three markers made for the service.
 * Subscribers are also shown to see the service's state as it stands while each notification is
 * dispatched.
 */
#include "FrameMarkerService.h"

#include <gtest/gtest.h>

#include <vector>

#include "FrameMarker.h"
#include "NotificationTopics.h"
#include "ServiceTestSupport.h"

namespace libtavrinfile {
namespace {

using libtavrinbase::kTopicFrameMarkerListChanged;
using libtavrinbase::kTopicSelectedFrameMarkerChanged;
using tavrintest::Notification;

// Both topics are sent with no data pointer, so these two values can be compared directly with
// each received notification.
const Notification kListChanged{std::string(kTopicFrameMarkerListChanged), nullptr};
const Notification kSelectionChanged{std::string(kTopicSelectedFrameMarkerChanged), nullptr};

// A service on a bus of its own with three markers, a receiver recording the
// list and selection topics in order.
class FrameMarkerServiceTest : public ::testing::Test {
 protected:
  void AddAll() {
    for (FrameMarker* m : {&a, &b, &c}) service.AddMarker(m);
    // Clearing the receipts means a test sees only the notifications of its own steps.
    receiver.received.clear();
  }

  libtavrinbase::NotificationService bus;
  tavrintest::RecordingReceiver receiver{bus, {kTopicFrameMarkerListChanged, kTopicSelectedFrameMarkerChanged}};
  // Members are built in declaration order: the bus before the receiver and service that use it,
  // and the service before the markers given to it.
  FrameMarkerService service{bus};
  FrameMarker a{service};
  FrameMarker b{service};
  FrameMarker c{service};
};

TEST_F(FrameMarkerServiceTest, StartsEmpty) {
  EXPECT_TRUE(service.Markers().empty());
  EXPECT_EQ(service.Selected(), nullptr);
  EXPECT_EQ(service.DrawingProvider(), nullptr);
  EXPECT_EQ(service.File(), nullptr);
}

TEST_F(FrameMarkerServiceTest, AddAppendsInCreationOrderAndAnnouncesTheList) {
  service.AddMarker(&a);
  service.AddMarker(&b);
  EXPECT_EQ(service.Markers(), (std::vector<FrameMarker*>{&a, &b}));
  EXPECT_EQ(receiver.received, (std::vector<Notification>{kListChanged, kListChanged}));
}

TEST_F(FrameMarkerServiceTest, SelectAnnouncesEvenWithoutAChange) {
  AddAll();
  service.SelectMarker(&b);
  service.SelectMarker(&b);
  service.SelectMarker(nullptr);
  EXPECT_EQ(service.Selected(), nullptr);
  EXPECT_EQ(receiver.received, (std::vector<Notification>(3, kSelectionChanged)));
}

TEST_F(FrameMarkerServiceTest, RemovingTheSelectedMarkerClearsTheSelectionFirst) {
  AddAll();
  service.SelectMarker(&b);
  receiver.received.clear();
  // What the subscribers see while each notification is dispatched.
  std::vector<FrameMarker*> selectedSeen;
  std::vector<size_t> listSizeSeen;
  receiver.onNotification = [&](const Notification&) {
    selectedSeen.push_back(service.Selected());
    listSizeSeen.push_back(service.Markers().size());
  };

  // The selection is cleared and announced while the list still holds three markers; only then is
  // the marker taken out and the list announced.
  service.RemoveMarker(&b);
  EXPECT_EQ(receiver.received, (std::vector<Notification>{kSelectionChanged, kListChanged}));
  EXPECT_EQ(selectedSeen, (std::vector<FrameMarker*>{nullptr, nullptr}));
  EXPECT_EQ(listSizeSeen, (std::vector<size_t>{3, 2}));
  EXPECT_EQ(service.Markers(), (std::vector<FrameMarker*>{&a, &c}));
  // The marker lives on: removal does not destroy it.
  b.SetName("still here");
  EXPECT_EQ(b.Name(), "still here");
}

TEST_F(FrameMarkerServiceTest, RemovingAnotherMarkerKeepsTheSelection) {
  AddAll();
  service.SelectMarker(&a);
  receiver.received.clear();
  service.RemoveMarker(&c);
  EXPECT_EQ(service.Selected(), &a);
  EXPECT_EQ(receiver.received, (std::vector<Notification>{kListChanged}));
}

TEST_F(FrameMarkerServiceTest, RemoveTakesOutEveryOccurrenceKeepingTheOrder) {
  // Adding does not reject a pointer already listed, and removal deletes every copy while keeping
  // the others in order.
  for (FrameMarker* m : {&a, &b, &c, &b, &a, &b}) service.AddMarker(m);
  service.RemoveMarker(&b);
  EXPECT_EQ(service.Markers(), (std::vector<FrameMarker*>{&a, &c, &a}));
}

TEST_F(FrameMarkerServiceTest, RemovingAnUnlistedMarkerStillAnnouncesTheList) {
  service.AddMarker(&a);
  receiver.received.clear();
  service.RemoveMarker(&b);
  EXPECT_EQ(service.Markers(), (std::vector<FrameMarker*>{&a}));
  EXPECT_EQ(receiver.received, (std::vector<Notification>{kListChanged}));
}

TEST_F(FrameMarkerServiceTest, RemovingNullChangesNothing) {
  AddAll();
  // A null pointer returns before any announcement, unlike an unlisted marker, which still sends a
  // list notification.
  service.RemoveMarker(nullptr);
  EXPECT_EQ(service.Markers().size(), 3u);
  EXPECT_TRUE(receiver.received.empty());
}

TEST(FrameMarkerServiceInstance, IsOneObjectOnTheProcessBus) {
  // Instance returns the same object on each call, bound to the process-wide bus.
  FrameMarkerService& service = FrameMarkerService::Instance();
  EXPECT_EQ(&service, &FrameMarkerService::Instance());
  EXPECT_EQ(&service.Bus(), &libtavrinbase::NotificationService::Instance());
}

}  // namespace
}  // namespace libtavrinfile
