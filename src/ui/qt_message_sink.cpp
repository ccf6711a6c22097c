#include "ui/qt_message_sink.h"

#include <QCoreApplication>

#include <atomic>
#include <mutex>

// The mutex orders posting against the receiver's destruction: a post either reaches the
// event queue before the receiver starts dying (and ~QObject drops it with the rest of its
// posted events) or sees the receiver gone. Without it a post could pass the alive test,
// then hand a freed object to postEvent.
struct QtMessageSink::Target {
    std::mutex mutex;
    QObject* receiver = nullptr;  // guarded by mutex; null once destruction began
    std::atomic<bool> alive{true};
};

QtMessageSink::QtMessageSink(QObject* receiver) : target_(std::make_shared<Target>()) {
    target_->receiver = receiver;
    if (receiver == nullptr) {
        target_->alive.store(false);
        return;
    }
    // Direct: the handler runs inside ~QObject, before the receiver's memory is freed.
    destroyedConnection_ = QObject::connect(
        receiver, &QObject::destroyed, [target = target_] {
            std::lock_guard lock(target->mutex);
            target->receiver = nullptr;
            target->alive.store(false);
        });
}

QtMessageSink::~QtMessageSink() { QObject::disconnect(destroyedConnection_); }

void QtMessageSink::post(int32_t message, intptr_t wParam, intptr_t lParam) {
    std::lock_guard lock(target_->mutex);
    if (target_->receiver == nullptr) return;
    QCoreApplication::postEvent(target_->receiver, new EngineMessageEvent(message, wParam, lParam));
}

bool QtMessageSink::isAlive() const { return target_->alive.load(); }
