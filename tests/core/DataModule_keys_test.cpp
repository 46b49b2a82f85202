// Remembered values per operator and key, extra fields, the two one-shot timers and the cloud and
// data-access flags.
#include "DataModule_company_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "core/uAccServices.h"

using namespace dmtest;

namespace {

class KeysTest : public CompanyFixture {};

// The database holds one value per pair of operator and key. A second save replaces the first, and
// a save by another operator leaves it alone.
TEST_F(KeysTest, RememberedValuesKeepOneRowPerOperatorAndKey) {
    EXPECT_TRUE(dm->ZenkaiKeyValue(10010, QStringLiteral("印刷")).isEmpty());
    // The quotes and the semicolon would break a statement that took the value unescaped, so this
    // save also checks how KeyValueHozon passes text to SQL.
    dm->KeyValueHozon(10010, QStringLiteral("印刷"), QStringLiteral("A4;'縦'"));
    dm->KeyValueHozon(10010, QStringLiteral("印刷"), QStringLiteral("B5;横"));
    dm->KeyValueHozon(10011, QStringLiteral("印刷"), QStringLiteral("other"));
    EXPECT_EQ(dm->ZenkaiKeyValue(10010, QStringLiteral("印刷")), QStringLiteral("B5;横"));
    // Two saves by operator 10010 must leave one row. Reading the value back alone would not
    // reveal a stale second row.
    EXPECT_EQ(defValue("SELECT COUNT(*) FROM STYLECOLOR WHERE OPCODE=10010").toInt(), 1);
    // The row also carries colour columns. Adding two of them checks both with one query.
    EXPECT_EQ(defValue("SELECT LINECOLOR3+NETCOLOR2 FROM STYLECOLOR WHERE OPCODE=10010").toInt(), -2);
    EXPECT_FALSE(dm->IBTransactionDEF.Active());

    // Inside a caller's transaction the value is written there and left to the caller.
    dm->IBTransactionDEF.StartTransaction();
    // The rollback below must take this text away, so the later read finds "B5;横" again. A save
    // that committed on its own would leave "rolled back" behind.
    dm->KeyValueHozon(10010, QStringLiteral("印刷"), QStringLiteral("rolled back"));
    EXPECT_TRUE(dm->IBTransactionDEF.Active());
    dm->IBTransactionDEF.Rollback();
    EXPECT_EQ(dm->ZenkaiKeyValue(10010, QStringLiteral("印刷")), QStringLiteral("B5;横"));

    // Errors are swallowed: no value, no message, no transaction left open.
    dm->IBDatabaseDEF.Close();
    EXPECT_TRUE(dm->ZenkaiKeyValue(10010, QStringLiteral("印刷")).isEmpty());
    dm->KeyValueHozon(10010, QStringLiteral("印刷"), QStringLiteral("lost"));
    EXPECT_TRUE(messages.boxes.isEmpty());
}

TEST(KeysExtraFields, KeyValueLines) {
    QString f = QStringLiteral("A=1\r\nB=2\r\n");
    // Keys match without regard to case. The old line is removed and the new one goes to the end
    // under the caller's spelling, so "A=1, B=2" becomes "B=2, a=3".
    TDM::SetExField_Value(f, QStringLiteral("a"), QStringLiteral("3"));
    EXPECT_EQ(f, QStringLiteral("B=2\r\na=3\r\n"));
    EXPECT_EQ(TDM::GetExField_Value(f, QStringLiteral("A")), QStringLiteral("3"));
    EXPECT_TRUE(TDM::GetExField_Value(f, QStringLiteral("C")).isEmpty());
    EXPECT_TRUE(TDM::GetExField_Value(QString(), QStringLiteral("A")).isEmpty());

    // The first line with the key counts; a value may hold "="; lines without "=" are no keys.
    const QString g = QStringLiteral("COLOR\nURL=a=b\nurl=second\n");
    // The value is everything after the first "=", so "URL=a=b" gives "a=b", and the later
    // "url=second" is never reached.
    EXPECT_EQ(TDM::GetExField_Value(g, QStringLiteral("Url")), QStringLiteral("a=b"));
    EXPECT_TRUE(TDM::GetExField_Value(g, QStringLiteral("COLOR")).isEmpty());

    TDM::DeleteExField_Key(f, QStringLiteral("B"));
    EXPECT_EQ(f, QStringLiteral("a=3\r\n"));
    TDM::DeleteExField_Key(f, QStringLiteral("missing"));
    EXPECT_EQ(f, QStringLiteral("a=3\r\n"));
}

// Runs the event loop until the condition holds or a second has passed.
// The event loop the timers need, for one test.
struct EventLoopScope {
    // QCoreApplication keeps a reference to argc and uses argv for its whole life, so both are
    // members declared before app. Members are built in declaration order and destroyed in
    // reverse.
    int argc = 1;
    // Ten characters and the terminating zero fill the 11 bytes exactly; a longer name needs a
    // larger array.
    char name[11] = "core_tests";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
};

template <class Cond>
bool waitFor(Cond cond) {
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The condition is tested once more, so a timeout returns false while a success in the last
    // round of events still counts.
    return cond();
}

TEST(KeysTimers, CloseTimerClosesItsWindowOnce) {
    // Declared before dm, so the application exists before the timers and is destroyed after them.
    EventLoopScope loop;
    TDM dm;
    QList<qintptr> closed;
    const TWindowCloseFunc old = SetWindowCloseHook([&](qintptr h) { closed << h; });
    // Tag carries the handle of the window to close. The handler passes it to the hook and resets
    // it to 0, which is what makes a second firing harmless.
    dm.TimerFormClose.Tag = 4711;
    dm.TimerFormClose.SetEnabled(true);
    EXPECT_TRUE(waitFor([&] { return !closed.isEmpty(); }));
    EXPECT_FALSE(dm.TimerFormClose.Enabled());
    EXPECT_EQ(dm.TimerFormClose.Tag, 0);
    dm.TimerFormCloseTimer(&dm); // a second firing posts nothing
    EXPECT_EQ(closed, QList<qintptr>{4711});

    // Without the widget layer's hook the timer only disarms itself.
    SetWindowCloseHook({});
    dm.TimerFormClose.Tag = 12;
    dm.TimerFormCloseTimer(&dm);
    EXPECT_EQ(dm.TimerFormClose.Tag, 0);
    // The hook is global and its lambda refers to the local list, so the earlier one must be put
    // back before the test returns.
    SetWindowCloseHook(old);
}

TEST(KeysTimers, StartTimerStartsTheProcessAfterTheCurrentEvent) {
    EventLoopScope loop;
    TDM dm;
    const TSyoriKidouFunc old = pub_fnSyoriKidou;
    QStringList calls;
    pub_fnSyoriKidou = [&](const QString& name, Integer mode, const QString& options) {
        calls << QStringLiteral("%1|%2|%3").arg(name).arg(mode).arg(options);
        return 0;
    };
    // An empty process name does not arm the timer.
    dm.SetTimerSyoriKidou(QString(), 1, QStringLiteral("x=1"));
    EXPECT_FALSE(dm.TimerSyoriKidou.Enabled());
    dm.SetTimerSyoriKidou(QStringLiteral("MqDataTusin"), 1, QStringLiteral("Mode=2"));
    // Arming must not call the process directly; the call comes only once waitFor runs the event
    // loop.
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(waitFor([&] { return !calls.isEmpty(); }));
    EXPECT_EQ(calls, QStringList{QStringLiteral("MqDataTusin|1|Mode=2")});
    EXPECT_FALSE(dm.TimerSyoriKidou.Enabled());

    // A firing after the shell removed its hook starts nothing and raises nothing.
    pub_fnSyoriKidou = nullptr;
    dm.SetTimerSyoriKidou(QStringLiteral("WebMenuL"), 0, QString());
    dm.TimerSyoriKidouTimer(&dm);
    // The count stays at the one call recorded before the hook was removed.
    EXPECT_EQ(calls.size(), 1);
    pub_fnSyoriKidou = old;
}

class KeysFlagsTest : public DataModuleFixture {};

TEST_F(KeysFlagsTest, CloudShareAndDataAccess) {
    struct Case {
        Byte oem;
        TMqAppType app;
        Byte product;
        bool startControl, expected;
    };
    // The last two rows differ only in startControl: product 2 shares without it and does not with
    // it. The first two differ only in the edition, where 1 turns sharing off.
    const Case cases[] = {{0, mqatSA, 0, false, true},  {1, mqatSA, 0, false, false},
                          {2, mqatCS, 0, false, true},  {0, mqatSBC, 0, false, false},
                          {0, mqatSA, 2, false, true},  {0, mqatSA, 2, true, false}};
    for (const Case& c : cases) {
        OemEdition = c.oem;
        AppType = c.app;
        ProductKind = c.product;
        EXPECT_EQ(dm->IsCloudShare(c.startControl), c.expected) << int(c.oem) << int(c.app) << int(c.product);
    }
    // The overload that takes a record is tested from the settings of the first case, which allow
    // sharing, so the changes in the record alone decide the answers.
    OemEdition = 0;
    AppType = mqatSA;
    ProductKind = 0;
    TACCINF rec;
    rec.CLOUD_LINE = 3;
    EXPECT_TRUE(dm->IsCloudShare(rec, false));
    // A GassanDataKbn of 1 rules out sharing even though CLOUD_LINE is still 3.
    rec.GassanDataKbn = 1;
    EXPECT_FALSE(dm->IsCloudShare(rec, false));
    rec.GassanDataKbn = 0;
    rec.CLOUD_LINE = 0;
    EXPECT_FALSE(dm->IsCloudShare(rec, false));

    ProductKind = 3;
    EXPECT_EQ(dm->GetDataAccessKbn(), 0);
    ProductKind = 1;
    EXPECT_EQ(dm->GetDataAccessKbn(), 1);
    ProductKind = 0;
    // Product 0 gives 1 here because of the read-only mark, the same answer product 1 gives.
    AccInf.Read_Only = 1;
    EXPECT_EQ(dm->GetDataAccessKbn(), 1);
}

} // namespace
