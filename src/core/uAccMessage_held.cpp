#include "core/uAccMessage_held.h"

THeldMessages::THeldMessages() : FBefore(SetMessageService(this)) {}

THeldMessages::~THeldMessages() { Show(); }

template <class F>
Integer THeldMessages::passOn(F&& AShow) {
    // The box goes to the service that was there before (or to none), as if nothing held it.
    SetMessageService(FBefore);
    struct Again {
        THeldMessages* self;
        ~Again() { SetMessageService(self); }
    } again{this};
    return AShow();
}

Integer THeldMessages::showMessageBox2(TMessage2InfoRec& rec) {
    const QList<TMsgDlgBtn> shown = ShownButtons(rec);
    if (rec.Agree != 0 || shown.size() != 1)
        return passOn([&] { return ShowMessageBox2(rec); });
    FKept.push_back(rec);
    return MsgDlgButtonResult(shown.first());
}

Integer THeldMessages::showMessageBox(TMessageInfoRec& rec) {
    return passOn([&] { return ShowMessageBox(rec); });
}

void THeldMessages::Show() noexcept {
    if (!FHolding)
        return;
    FHolding = false;
    // A holder ends where it began; another service installed meanwhile is left as it is.
    if (MessageService() == this)
        SetMessageService(FBefore);
    std::vector<TMessage2InfoRec> kept;
    kept.swap(FKept);
    for (TMessage2InfoRec& rec : kept) {
        try {
            ShowMessageBox2(rec);
        } catch (...) {
            // A box that cannot be shown leaves the others to show.
        }
    }
}
