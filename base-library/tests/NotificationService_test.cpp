/*
 * Tests a topic bus where receivers subscribe to topic strings, and Publish passes the topic and
 * an untyped data pointer to each subscriber of exactly that topic, in subscription order.
 * Unsubscribe takes a receiver off every topic at once. RecordingReceiver writes each call into a
 * journal shared by all receivers, which makes the order across receivers visible. Its optional
 * action changes the bus during a dispatch, and the tests check that such changes do not affect
 * the dispatch already running. Topic entries stay after their last subscriber leaves, but
 * publishing to a topic nobody subscribed to never creates one.
 */
#include "NotificationService.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "NotificationTopics.h"

namespace libtavrinbase {
namespace {

// One journal entry records which receiver was called, the topic it received, and the data
// pointer; the pointer is only compared by address, never dereferenced.
struct Call {
  std::string receiver;
  std::string topic;
  const void* data;
};

// Records every notification into a journal shared by all receivers of a
// test, so the order across receivers is visible. An optional action runs
// inside OnNotification to change the bus during a dispatch.
class RecordingReceiver final : public NotificationReceiver {
 public:
  RecordingReceiver(std::string name, std::vector<Call>& journal) : name_(std::move(name)), journal_(journal) {}

  // The topic arrives by value, so the journal keeps its own copy. The entry is written before the
  // action runs, so the entries of a nested publication come after this one.
  void OnNotification(std::string topic, const void* data) override {
    journal_.push_back({name_, topic, data});
    if (action_) {
      action_();
    }
  }

  // Passing nullptr clears the action. An action may clear itself this way while it runs, as the
  // subscribe-during-dispatch test does.
  void SetAction(std::function<void()> action) { action_ = std::move(action); }

 private:
  std::string name_;
  // This refers to the fixture's journal, which must outlive the receiver. The fixture declares
  // journal_ before the receivers, so the journal is built first and destroyed last.
  std::vector<Call>& journal_;
  std::function<void()> action_;
};

// Reduces the journal to receiver names in call order, which is the form most assertions compare.
std::vector<std::string> ReceiverNames(const std::vector<Call>& journal) {
  std::vector<std::string> names;
  for (const Call& call : journal) {
    names.push_back(call.receiver);
  }
  return names;
}

// Each test gets its own bus instead of the process-wide one, so no subscription carries over into
// another test.
class NotificationServiceTest : public ::testing::Test {
 protected:
  NotificationService bus_;
  std::vector<Call> journal_;
  RecordingReceiver a_{"a", journal_};
  RecordingReceiver b_{"b", journal_};
  RecordingReceiver c_{"c", journal_};
};

// Publishing to an unknown topic must not add an entry even when other topics exist: after a
// subscribes to a different topic, TopicCount stays 1.
TEST_F(NotificationServiceTest, PublishWithoutSubscriberIsNoOpAndCreatesNoEntry) {
  bus_.Publish(kTopicFrameChanged);
  EXPECT_FALSE(bus_.HasTopic(kTopicFrameChanged));
  EXPECT_EQ(bus_.TopicCount(), 0u);

  bus_.Subscribe(&a_, kTopicFrameMarkerListChanged);
  bus_.Publish(kTopicFrameChanged);
  EXPECT_FALSE(bus_.HasTopic(kTopicFrameChanged));
  EXPECT_EQ(bus_.TopicCount(), 1u);
  EXPECT_TRUE(journal_.empty());
}

TEST_F(NotificationServiceTest, DeliversTopicAndDataToSubscribersInSubscriptionOrder) {
  bus_.Subscribe(&c_, kTopicFrameMarkerDataChanged);
  bus_.Subscribe(&a_, kTopicFrameMarkerDataChanged);
  bus_.Subscribe(&b_, kTopicFrameMarkerDataChanged);
  bus_.Subscribe(&b_, kTopicFrameChanged);

  const int marker = 42;
  bus_.Publish(kTopicFrameMarkerDataChanged, &marker);
  bus_.Publish(kTopicFrameChanged);

  // c, a, b is the subscription order, not name order. The fourth entry is b's separate
  // subscription to the other topic, which was published without data and so receives nullptr.
  ASSERT_EQ(ReceiverNames(journal_), (std::vector<std::string>{"c", "a", "b", "b"}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(journal_[i].topic, "FrameMarkerDataChangeed");
    EXPECT_EQ(journal_[i].data, &marker);
  }
  EXPECT_EQ(journal_[3].topic, "FrameChangeed");
  EXPECT_EQ(journal_[3].data, nullptr);
}

// Subscribing a twice gives it two places in the list (a, b, a, c), yet a single Unsubscribe
// removes both, leaving b and c with a count of 2.
TEST_F(NotificationServiceTest, DoubleSubscriptionCallsTwiceAndOneUnsubscribeRemovesBoth) {
  bus_.Subscribe(&a_, kTopicFrameChanged);
  bus_.Subscribe(&b_, kTopicFrameChanged);
  bus_.Subscribe(&a_, kTopicFrameChanged);
  bus_.Subscribe(&c_, kTopicFrameChanged);

  bus_.Publish(kTopicFrameChanged);
  EXPECT_EQ(ReceiverNames(journal_), (std::vector<std::string>{"a", "b", "a", "c"}));

  journal_.clear();
  bus_.Unsubscribe(&a_);
  bus_.Publish(kTopicFrameChanged);
  EXPECT_EQ(ReceiverNames(journal_), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(bus_.SubscriberCount(kTopicFrameChanged), 2u);
}

// An emptied topic is kept: after a leaves, FrameChanged still exists with 0 subscribers.
TEST_F(NotificationServiceTest, UnsubscribeLeavesEveryTopicButKeepsTheEntries) {
  bus_.Subscribe(&a_, kTopicFrameChanged);
  bus_.Subscribe(&a_, kTopicTrackerServiceDataChanged);
  bus_.Subscribe(&b_, kTopicTrackerServiceDataChanged);

  bus_.Unsubscribe(&a_);

  EXPECT_TRUE(bus_.HasTopic(kTopicFrameChanged));
  EXPECT_EQ(bus_.SubscriberCount(kTopicFrameChanged), 0u);
  EXPECT_EQ(bus_.SubscriberCount(kTopicTrackerServiceDataChanged), 1u);
  EXPECT_EQ(bus_.TopicCount(), 2u);

  bus_.Publish(kTopicFrameChanged);
  bus_.Publish(kTopicTrackerServiceDataChanged);
  EXPECT_EQ(ReceiverNames(journal_), (std::vector<std::string>{"b"}));
}

TEST_F(NotificationServiceTest, UnsubscribeOfUnknownReceiverChangesNothing) {
  bus_.Subscribe(&a_, kTopicFrameChanged);
  bus_.Unsubscribe(&b_);
  EXPECT_EQ(bus_.TopicCount(), 1u);
  EXPECT_EQ(bus_.SubscriberCount(kTopicFrameChanged), 1u);
}

// The dispatch in progress still calls b after a has removed it, so the walk covers the list as it
// stood when Publish began. The next publication reaches only c.
TEST_F(NotificationServiceTest, ReceiverUnsubscribedDuringDispatchIsStillCalledInThatDispatch) {
  bus_.Subscribe(&a_, kTopicFrameChanged);
  bus_.Subscribe(&b_, kTopicFrameChanged);
  bus_.Subscribe(&c_, kTopicFrameChanged);
  // a removes itself and b, which comes later in the list being walked.
  a_.SetAction([&] {
    bus_.Unsubscribe(&a_);
    bus_.Unsubscribe(&b_);
  });

  bus_.Publish(kTopicFrameChanged);
  EXPECT_EQ(ReceiverNames(journal_), (std::vector<std::string>{"a", "b", "c"}));

  journal_.clear();
  bus_.Publish(kTopicFrameChanged);
  EXPECT_EQ(ReceiverNames(journal_), (std::vector<std::string>{"c"}));
}

// c joins during the first dispatch but is first called in the second. a clears its own action so
// that c is not subscribed a second time.
TEST_F(NotificationServiceTest, ReceiverSubscribedDuringDispatchIsFirstCalledAtTheNextPublication) {
  bus_.Subscribe(&a_, kTopicSelectedFrameMarkerChanged);
  bus_.Subscribe(&b_, kTopicSelectedFrameMarkerChanged);
  a_.SetAction([&] {
    bus_.Subscribe(&c_, kTopicSelectedFrameMarkerChanged);
    a_.SetAction(nullptr);
  });

  bus_.Publish(kTopicSelectedFrameMarkerChanged);
  EXPECT_EQ(ReceiverNames(journal_), (std::vector<std::string>{"a", "b"}));

  journal_.clear();
  bus_.Publish(kTopicSelectedFrameMarkerChanged);
  EXPECT_EQ(ReceiverNames(journal_), (std::vector<std::string>{"a", "b", "c"}));
}

// The inner publication to c finishes before the outer dispatch moves on to b, which gives the
// order a, c, b.
TEST_F(NotificationServiceTest, NestedPublishRunsToCompletionInsideTheOuterDispatch) {
  bus_.Subscribe(&a_, kTopicFrameChanged);
  bus_.Subscribe(&b_, kTopicFrameChanged);
  bus_.Subscribe(&c_, kTopicHistogramTransformChanged);
  a_.SetAction([&] { bus_.Publish(kTopicHistogramTransformChanged); });

  bus_.Publish(kTopicFrameChanged);

  ASSERT_EQ(ReceiverNames(journal_), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(journal_[1].topic, "HistogramTransformChanged");
  EXPECT_EQ(journal_[2].topic, "FrameChangeed");
}

// a reassigns the publisher's string in the middle of the dispatch. b must still receive the
// original topic, so the bus cannot hand receivers a view into the caller's string.
TEST_F(NotificationServiceTest, TopicHandedToReceiversSurvivesChangesToThePublishersString) {
  std::string publishersTopic(kTopicFrameChanged);
  bus_.Subscribe(&a_, publishersTopic);
  bus_.Subscribe(&b_, publishersTopic);
  a_.SetAction([&] { publishersTopic.assign("something else entirely, long enough to reallocate"); });

  bus_.Publish(publishersTopic);

  ASSERT_EQ(journal_.size(), 2u);
  EXPECT_EQ(journal_[1].topic, "FrameChangeed");
}

// None of these near misses reaches a or creates an entry. The embedded-null case shows that
// matching uses the full length rather than a C-string compare. The final Publish builds the topic
// from pieces, so equal bytes match even at a different address.
TEST_F(NotificationServiceTest, TopicsMatchOnlyByExactBytes) {
  bus_.Subscribe(&a_, kTopicFrameChanged);
  const std::string nearMisses[] = {
      "FrameChanged",                      // the spelling one would expect
      "frameChangeed",                     // case
      "FrameChangeed ",                    // trailing blank
      "FrameChangee",                      // prefix
      std::string("FrameChangeed\0", 14),  // same C string, different length
      "",
  };
  for (const std::string& topic : nearMisses) {
    bus_.Publish(topic);
    EXPECT_FALSE(bus_.HasTopic(topic)) << "topic of " << topic.size() << " bytes";
  }
  EXPECT_TRUE(journal_.empty());

  bus_.Publish(std::string("Frame") + "Changeed");
  EXPECT_EQ(journal_.size(), 1u);
}

// Each constant must equal its literal text. The set-size check then proves all six are distinct,
// so no two topics share a name.
TEST(NotificationTopicsTest, ConstantsCarryTheNamesOtherComponentsSubscribeTo) {
  struct {
    std::string_view constant;
    const char* text;
  } const topics[] = {
      {kTopicFrameChanged, "FrameChangeed"},
      {kTopicHistogramTransformChanged, "HistogramTransformChanged"},
      {kTopicSelectedFrameMarkerChanged, "SelectedFrameMarkerChanged"},
      {kTopicFrameMarkerListChanged, "FrameMarkerListChangeed"},
      {kTopicFrameMarkerDataChanged, "FrameMarkerDataChangeed"},
      {kTopicTrackerServiceDataChanged, "TrackerServiceDataChangeed"},
  };
  std::set<std::string_view> distinct;
  for (const auto& topic : topics) {
    EXPECT_EQ(topic.constant, std::string_view(topic.text));
    distinct.insert(topic.constant);
  }
  EXPECT_EQ(distinct.size(), std::size(topics));
}

// Eight threads race to make the first call to Instance, and every one of them must get the same
// address.
TEST(NotificationServiceInstanceTest, ConcurrentFirstUseYieldsOneBus) {
  constexpr int kThreads = 8;
  std::vector<NotificationService*> seen(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &NotificationService::Instance(); });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (NotificationService* bus : seen) {
    EXPECT_EQ(bus, &NotificationService::Instance());
  }
}

TEST(NotificationServiceInstanceTest, ProcessWideBusDeliversAndKeepsEntries) {
  // A topic of its own, so the shared bus is not disturbed for anyone else.
  constexpr std::string_view kTopic = "NotificationServiceInstanceTest.Topic";
  std::vector<Call> journal;
  RecordingReceiver receiver("r", journal);
  NotificationService& bus = NotificationService::Instance();

  bus.Subscribe(&receiver, kTopic);
  bus.Publish(kTopic);
  // The receiver is a local variable, so it is unsubscribed before it goes out of scope, and the
  // shared bus never holds its address afterwards. The second Publish then reaches nobody, while
  // the topic entry remains.
  bus.Unsubscribe(&receiver);
  bus.Publish(kTopic);

  EXPECT_EQ(journal.size(), 1u);
  EXPECT_TRUE(bus.HasTopic(kTopic));
  EXPECT_EQ(bus.SubscriberCount(kTopic), 0u);
}

}  // namespace
}  // namespace libtavrinbase
