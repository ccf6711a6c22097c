#pragma once
// Engine and source messages delivered to a Qt object on its own thread. Sources and the
// engine post from their threads; the receiver gets an EngineMessageEvent in its event()
// (or customEvent()) on the thread it lives in, in posting order.

#include <QEvent>
#include <QObject>

#include <cstdint>
#include <memory>

#include "core/message_sink.h"

class EngineMessageEvent : public QEvent {
public:
    // One event type for every message number; the number travels in the event.
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 1025);

    EngineMessageEvent(int32_t message, intptr_t wParam, intptr_t lParam)
        : QEvent(kType), message_(message), wParam_(wParam), lParam_(lParam) {}

    int32_t message() const { return message_; }
    intptr_t wParam() const { return wParam_; }
    intptr_t lParam() const { return lParam_; }

private:
    int32_t message_;
    intptr_t wParam_;
    intptr_t lParam_;
};

class QtMessageSink final : public rotalux::MessageSink {
public:
    // The receiver may be destroyed at any time; from then on the sink reports not alive
    // and drops posts. Construct on the receiver's thread.
    explicit QtMessageSink(QObject* receiver);
    ~QtMessageSink() override;
    QtMessageSink(const QtMessageSink&) = delete;
    QtMessageSink& operator=(const QtMessageSink&) = delete;

    // Safe from any thread, also while the receiver is being destroyed.
    void post(int32_t message, intptr_t wParam = 0, intptr_t lParam = 0) override;
    bool isAlive() const override;

private:
    struct Target;
    // Shared with the receiver's destruction handler, which may outlive this sink.
    std::shared_ptr<Target> target_;
    QMetaObject::Connection destroyedConnection_;
};
