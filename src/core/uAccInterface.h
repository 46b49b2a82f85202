#pragma once
// The registry of dialogs that are started by a process name, and the interface through which
// such a dialog takes its options and is shown. Dialog units register their classes while the
// program starts; the shell looks a name up, creates the dialog and drives it through IProcShow.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <concepts>
#include <functional>
#include <typeindex>

#include "core/uAccRecord.h"

enum TIShowType : Byte { istShow, istShowModal };

// The interface of a dialog started by name. The shell asks whether a created object implements
// it with a dynamic_cast.
class IProcShow {
public:
    virtual ~IProcShow() = default;
    // Shows the dialog modeless or modal; for a modal dialog the result is its modal result.
    virtual Integer ShowDisplay(TIShowType AShowType) = 0;
    // Hands the dialog its option lines (Key=Value) before ShowDisplay.
    virtual void SetOptions(const QStringList& AOptions) = 0;
};

// A registered class: its identity (a class is registered once) and how to create an instance
// owned by the given object.
struct TProcClass {
    std::type_index Id = typeid(void);
    QString ClassName;
    std::function<QObject*(QObject* AOwner)> Create;
};

// A class and its creation. The default creation passes the owner to the class's constructor;
// a widget class passes its own function, which turns the owner into its parent widget.
template <class T>
TProcClass ProcClassOf(std::function<QObject*(QObject*)> create = nullptr) {
    TProcClass cls{typeid(T), QString::fromLatin1(typeid(T).name()), std::move(create)};
    if constexpr (std::constructible_from<T, QObject*>) {
        if (!cls.Create) cls.Create = [](QObject* owner) -> QObject* { return new T(owner); };
    }
    return cls;
}

// Adds AClass under AProcName unless AClass is already registered (under any name).
void RegisterProcClass(const TProcClass& AClass, const QString& AProcName);

template <class T>
void RegisterProcClass(const QString& AProcName,
                       std::function<QObject*(QObject*)> create = nullptr) {
    RegisterProcClass(ProcClassOf<T>(std::move(create)), AProcName);
}

// The two parallel lists: entry i of one belongs to entry i of the other.
const QList<TProcClass>& ProcClassList();
const QStringList& ProcNameList();

// The index of the first registration of AProcName (letter case ignored), -1 when none.
Integer ProcNameIndex(const QString& AProcName);
// A new instance of the class registered under AProcName, owned by AOwner; nullptr when the name
// is not registered.
QObject* CreateProcObject(const QString& AProcName, QObject* AOwner);
