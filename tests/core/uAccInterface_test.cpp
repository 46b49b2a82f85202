/*
 * Checks a registry that maps names to classes and creates objects from those names. Registration
 * adds to a name list and a class list that outlive a single test, so sizes are compared with an
 * earlier reading. Creation looks the name up without regard to case and hands back a QObject
 * under the given owner; the caller then finds out by dynamic_cast whether it can be shown as a
 * dialog.
 */
#include "core/uAccInterface.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Dialog stand-ins: two that implement the interface and one that does not.
class DialogA : public QObject, public IProcShow {
public:
    // The owner becomes the Qt parent, which then deletes the dialog.
    explicit DialogA(QObject* owner) : QObject(owner) {}
    Integer ShowDisplay(TIShowType type) override { return type == istShowModal ? 1 : 0; }
    void SetOptions(const QStringList& options) override { Options = options; }
    QStringList Options;
};

// Adds nothing to DialogA but is a type of its own, so typeid can tell which of the two
// registrations was used.
class DialogB : public DialogA {
public:
    using DialogA::DialogA;
};

class PlainForm : public QObject {
public:
    explicit PlainForm(QObject* owner) : QObject(owner) {}
};

TEST(ProcRegistry, RegistersOnceAndLooksNamesUpWithoutCase)
{
    const qsizetype before = ProcNameList().size();
    RegisterProcClass<DialogA>(QStringLiteral("TestDialogA"));
    RegisterProcClass<DialogA>(QStringLiteral("TestDialogA2")); // the class is known: no change
    RegisterProcClass<DialogB>(QStringLiteral("TestDialogA"));  // a second class under one name
    RegisterProcClass<PlainForm>(QStringLiteral("TestPlain"));
    // Four calls add three entries: the second name for DialogA is ignored, while DialogB is added
    // although its name is taken.
    ASSERT_EQ(ProcNameList().size(), before + 3);
    ASSERT_EQ(ProcClassList().size(), ProcNameList().size());
    EXPECT_EQ(ProcNameIndex(QStringLiteral("TestDialogA2")), -1);

    QObject owner;
    QObject* obj = CreateProcObject(QStringLiteral("testdialoga"), &owner);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->parent(), &owner);
    // The first registration under the name wins.
    EXPECT_EQ(typeid(*obj), typeid(DialogA));
    // QObject and IProcShow are unrelated bases, so only a dynamic_cast can cross from one to the
    // other; for PlainForm below it gives null.
    IProcShow* dialog = dynamic_cast<IProcShow*>(obj);
    ASSERT_NE(dialog, nullptr);
    dialog->SetOptions({QStringLiteral("SyoriType=3"), QStringLiteral("FormStyle=2")});
    EXPECT_EQ(dialog->ShowDisplay(istShowModal), 1);

    QObject* plain = CreateProcObject(QStringLiteral("TESTPLAIN"), &owner);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(dynamic_cast<IProcShow*>(plain), nullptr);

    EXPECT_EQ(CreateProcObject(QStringLiteral("NeverRegistered"), &owner), nullptr);
}

TEST(ProcRegistry, AWidgetClassBringsItsOwnCreation)
{
    int created = 0;
    struct Custom : QObject {};
    // Custom has no constructor that takes an owner, so the registration passes a function that
    // builds the object and sets its parent itself.
    RegisterProcClass<Custom>(QStringLiteral("TestCustom"), [&created](QObject* owner) -> QObject* {
        ++created;
        auto* o = new Custom;
        o->setParent(owner);
        return o;
    });
    QObject owner;
    EXPECT_NE(CreateProcObject(QStringLiteral("testcustom"), &owner), nullptr);
    EXPECT_EQ(created, 1);
}

} // namespace
