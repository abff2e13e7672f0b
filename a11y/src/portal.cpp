#include "a11y/a11y.h"
#include "a11y/portal_p.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTimer>

namespace a11y {

namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";

// The two settings that say "high contrast"; what each one last said.
struct Setting {
    const char* nameSpace;
    const char* key;
    bool asks = false;
};
Setting settings[] = {{"org.freedesktop.appearance", "contrast"},
                      {"org.gnome.desktop.a11y.interface", "high-contrast"}};

// A value as the portal gives it: a variant, inside one more for Read.
bool Asks(QVariant v) {
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    if (v.userType() == QMetaType::Bool) return v.toBool();
    return v.toUInt() == 1;
}

void Tell() {
    bool on = DesktopAsksHighContrast();
    for (const Setting& s : settings) on = on || s.asks;
    emit Notifier::instance().desktopAsked(on);
}

class PortalListener : public QObject {
    Q_OBJECT
public slots:
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
        for (Setting& s : settings)
            if (nameSpace == QLatin1String(s.nameSpace) && key == QLatin1String(s.key)) {
                s.asks = Asks(value.variant());
                Tell();
            }
    }
};

} // namespace

namespace detail {

void SubscribeThenRead(QObject* context, std::function<bool()> subscribe, std::function<void()> read, int attempts,
                       int pauseMs) {
    if (subscribe() || attempts <= 1) {
        read();
        return;
    }
    QTimer::singleShot(pauseMs, context, [=] { SubscribeThenRead(context, subscribe, read, attempts - 1, pauseMs); });
}

} // namespace detail

void WatchDesktop() {
    static PortalListener* listener = nullptr;
    if (listener || !qEnvironmentVariableIsEmpty("VANTOR_HIGH_CONTRAST")) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    listener = new PortalListener;
    // A session connection busy setting itself up (the accessibility
    // bridge's first calls) has been seen to refuse the subscription without
    // saying why; it takes it a moment later.
    const auto subscribe = [bus]() mutable {
        return bus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                           QStringLiteral("SettingChanged"), listener,
                           SLOT(settingChanged(QString, QString, QDBusVariant)));
    };
    const auto read = [bus] {
        for (Setting& s : settings) {
            QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                               QLatin1String(kInterface), QStringLiteral("Read"));
            call << QString::fromLatin1(s.nameSpace) << QString::fromLatin1(s.key);
            // A desktop without the portal or the setting answers with an
            // error: nothing is wanted then. Nothing waits for the answer, so
            // a busy portal has D-Bus's whole time-out to give it.
            auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), listener);
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, listener, [&s](QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<QDBusVariant> reply = *w;
                w->deleteLater();
                if (reply.isError()) return;
                s.asks = Asks(reply.value().variant());
                Tell();
            });
        }
    };
    detail::SubscribeThenRead(listener, subscribe, read, 10, 200);
}

} // namespace a11y

#include "portal.moc"
