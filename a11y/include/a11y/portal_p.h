#pragma once
// Internals of the settings-portal watch, for its tests.
#include <QObject>

#include <functional>

namespace a11y::detail {

// Calls subscribe until it succeeds, at most `attempts` times `pauseMs`
// apart on context's thread, then read -- also when it never succeeded, so
// that the setting as it is now is still known. Subscribing first means no
// change made between the read and the subscription is missed.
void SubscribeThenRead(QObject* context, std::function<bool()> subscribe, std::function<void()> read, int attempts,
                       int pauseMs);

} // namespace a11y::detail
