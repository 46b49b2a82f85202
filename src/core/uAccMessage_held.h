#pragma once
// Failure boxes held back while a step holds something the server keeps for it.
#include <vector>

#include "core/uAccMessage.h"

// While it lives, a box with a single button and nothing to tick (a failure or a note: its answer
// is known) is kept instead of shown, and answered with that button; any other box is shown at
// once. The kept boxes are shown,
// in their order, when Show() is called or the holder ends. An export holds them while its read-only
// snapshot is open: a box waits for the operator for as long as the operator leaves it, and the
// server's oldest active transaction would stay at the export's meanwhile. Holders nest; one
// holder at a time per thread of the message service (the user-interface thread).
class THeldMessages : private IMessageService {
public:
    THeldMessages();
    ~THeldMessages() override;
    THeldMessages(const THeldMessages&) = delete;
    THeldMessages& operator=(const THeldMessages&) = delete;

    // Stops holding and shows what was kept (the service that was there before shows them).
    void Show() noexcept;

private:
    Integer showMessageBox2(TMessage2InfoRec& rec) override;
    Integer showMessageBox(TMessageInfoRec& rec) override;
    bool showsBoxes() const override { return FBefore && FBefore->showsBoxes(); }
    template <class F>
    Integer passOn(F&& AShow);

    IMessageService* FBefore = nullptr;
    bool FHolding = true;
    std::vector<TMessage2InfoRec> FKept;
};
