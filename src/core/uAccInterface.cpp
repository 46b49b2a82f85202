/*
 * Keeps one process-wide list of dialog classes with the names they start under, and creates a
 * dialog from such a name. Registration appends to two lists in step; a lookup turns a name into
 * an index, and creation uses that index in the class list.
 */
#include "core/uAccInterface.h"

namespace {

// Created on first use, so that a dialog unit may register while the program's static objects
// are still being initialised.
struct Registry {
    QList<TProcClass> classes;
    QStringList names;
};

Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

void RegisterProcClass(const TProcClass& AClass, const QString& AProcName) {
    Registry& r = registry();
    // Identity decides, not the name: another class under a taken name is still added, but lookups
    // find the earlier one.
    for (const TProcClass& c : r.classes) {
        if (c.Id == AClass.Id) return;
    }
    r.classes.append(AClass);
    r.names.append(AProcName);
}

const QList<TProcClass>& ProcClassList() { return registry().classes; }

const QStringList& ProcNameList() { return registry().names; }

Integer ProcNameIndex(const QString& AProcName) {
    const QStringList& names = registry().names;
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(AProcName, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

QObject* CreateProcObject(const QString& AProcName, QObject* AOwner) {
    const Integer i = ProcNameIndex(AProcName);
    if (i < 0) return nullptr;
    const TProcClass& cls = registry().classes.at(i);
    return cls.Create ? cls.Create(AOwner) : nullptr;
}
