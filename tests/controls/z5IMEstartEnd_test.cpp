// The listener list of the composition notification.
#include <gtest/gtest.h>

#include <QStringList>

#include "controls/z5IMEstartEnd.h"

namespace {

TEST(z5IMEstartEnd, ListenersAreCalledInOrderOnceEach) {
    // The list is global and may already hold listeners, so counts are compared with this starting
    // value.
    const int before = IMEStartEndNotifyCount();
    QStringList calls;
    // Only the addresses matter: they are the keys under which listeners are added and removed.
    int a = 0, b = 0;
    AddIMEStartEndNotify(&a, [&](qintptr wnd, bool start) {
        calls.append(QStringLiteral("a%1%2").arg(wnd).arg(start));
    });
    AddIMEStartEndNotify(&b, [&](qintptr, bool start) { calls.append(QStringLiteral("b%1").arg(start)); });
    // The key is already registered, so this call changes nothing: the count rises by two in all
    // and "again" never appears.
    AddIMEStartEndNotify(&a, [&](qintptr, bool) { calls.append(QStringLiteral("again")); });
    EXPECT_EQ(before + 2, IMEStartEndNotifyCount());
    NotifyIMEStartEnd(7, true);
    NotifyIMEStartEnd(7, false);
    EXPECT_EQ((QStringList{QStringLiteral("a71"), QStringLiteral("b1"), QStringLiteral("a70"),
                           QStringLiteral("b0")}),
              calls);
    // Removing a key that was never added leaves the list alone.
    int unknown = 0;
    RemoveIMEStartEndNotify(&unknown);
    EXPECT_EQ(before + 2, IMEStartEndNotifyCount());
    RemoveIMEStartEndNotify(&a);
    RemoveIMEStartEndNotify(&b);
    EXPECT_EQ(before, IMEStartEndNotifyCount());
}

} // namespace
