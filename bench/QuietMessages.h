#pragma once

#include "core/uAccMessage.h"

// Keeps the export's messages off the terminal while it lives; the last one explains a failed run.
class QuietMessages final : public IMessageService {
public:
    QuietMessages() : previous_(SetMessageService(this)) {}
    ~QuietMessages() override { SetMessageService(previous_); }
    Integer showMessageBox2(TMessage2InfoRec& rec) override {
        last = MessageText(rec);
        return MsgDlgButtonResult(DefaultButton(rec));
    }
    Integer showMessageBox(TMessageInfoRec& rec) override {
        last = rec.MainCaption;
        return mrOk;
    }
    QString last;

private:
    IMessageService* previous_;
};
