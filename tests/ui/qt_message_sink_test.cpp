// Messages from other threads reach the receiver on its own thread, in order; a destroyed
// receiver makes the sink dead and drops posts, also while a thread is posting.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "ui/qt_message_sink.h"

namespace {

// One delivered event, with its values and whether it ran on the receiver's own thread.
struct Received {
    int32_t message;
    intptr_t wParam;
    intptr_t lParam;
    bool onReceiverThread;
};

class Recorder : public QObject {
public:
    std::vector<Received> received;

protected:
    void customEvent(QEvent* event) override {
        // Any other event type fails the test, and the ASSERT returns before anything is recorded.
        ASSERT_EQ(event->type(), EngineMessageEvent::kType);
        const auto& m = static_cast<const EngineMessageEvent&>(*event);
        received.push_back({m.message(), m.wParam(), m.lParam(), QThread::currentThread() == thread()});
    }
};

TEST(QtMessageSinkTest, DeliversPostsFromAnotherThreadInOrderOnTheReceiverThread) {
    Recorder receiver;
    QtMessageSink sink(&receiver);
    ASSERT_TRUE(sink.isAlive());
    constexpr int kCount = 200;
    std::thread poster([&] {
        for (int i = 0; i < kCount; ++i) sink.post(rotalux::WM_KEYFRAME_ADDED, i, -i);
        sink.post(rotalux::WM_TURN_FINISHED, 1, 120000);
    });
    poster.join();
    // The posts wait in the receiver's queue until they are dispatched.
    EXPECT_TRUE(receiver.received.empty());  // nothing runs until the receiver's loop does
    // Dispatches on this thread, which is the receiver's thread.
    QCoreApplication::sendPostedEvents(&receiver);

    ASSERT_EQ(receiver.received.size(), static_cast<size_t>(kCount + 1));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(receiver.received[i].message, rotalux::WM_KEYFRAME_ADDED);
        EXPECT_EQ(receiver.received[i].wParam, i);
        EXPECT_EQ(receiver.received[i].lParam, -i);
    }
    EXPECT_EQ(receiver.received.back().message, rotalux::WM_TURN_FINISHED);
    EXPECT_EQ(receiver.received.back().lParam, 120000);
    for (const Received& r : receiver.received) EXPECT_TRUE(r.onReceiverThread);
}

TEST(QtMessageSinkTest, DestroyedReceiverMakesTheSinkDeadAndPostsHarmless) {
    auto receiver = std::make_unique<Recorder>();
    QtMessageSink sink(receiver.get());
    // This post is still queued when the receiver dies. The test passes if neither this post, the
    // next one, nor the dispatch below fails.
    sink.post(rotalux::WM_NEW_PREVIEW_FRAME);  // pending when the receiver dies
    receiver.reset();
    EXPECT_FALSE(sink.isAlive());
    sink.post(rotalux::WM_NEW_PREVIEW_FRAME);
    QCoreApplication::sendPostedEvents();
}

TEST(QtMessageSinkTest, NoReceiverIsNeverAlive) {
    QtMessageSink sink(nullptr);
    EXPECT_FALSE(sink.isAlive());
    sink.post(rotalux::WM_NEW_PREVIEW_FRAME);
}

TEST(QtMessageSinkTest, ReceiverDestroyedWhileAnotherThreadKeepsPosting) {
    for (int round = 0; round < 20; ++round) {
        auto receiver = std::make_unique<Recorder>();
        QtMessageSink sink(receiver.get());
        std::atomic<bool> started{false};
        std::atomic<int> postsAfterDeath{0};
        std::thread poster([&] {
            while (true) {
                // Aliveness is read before posting, so only posts made after a false result are
                // counted. The thread stops after 102 of them.
                const bool alive = sink.isAlive();
                sink.post(rotalux::WM_NEW_PREVIEW_FRAME);
                started.store(true);
                if (!alive && postsAfterDeath.fetch_add(1) > 100) return;
            }
        });
        while (!started.load()) std::this_thread::yield();
        receiver.reset();
        poster.join();
        EXPECT_FALSE(sink.isAlive());
        QCoreApplication::sendPostedEvents();
    }
}

TEST(QtMessageSinkTest, SinkDestroyedBeforeItsReceiver) {
    Recorder receiver;
    {
        QtMessageSink sink(&receiver);
        // The sink ends while this post is still queued, yet the event is still delivered below.
        sink.post(rotalux::WM_SEQUENCE_CREATED, 3);
    }
    QCoreApplication::sendPostedEvents(&receiver);
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(receiver.received[0].wParam, 3);
}

}  // namespace
