// The base form's set-up of period panels and date edits at creation.
#include "controls/SDI.h"

#include "controls/ControlTypes.h"
#include "controls/VemmerDateEdit.h"
#include "controls/VemmerExDateEdit.h"
#include "controls/xKikanPanel12.h"
#include "controls/xKikanPanel16.h"
#include "controls/xKikanPanel4.h"
#include "core/VemmerWarekiLib.h"

namespace {

// The 16-period index of a calendar month number (adjustment periods after every third).
int KikanIndexOfMonthNo(int AMonthNo)
{
    if (AMonthNo < 1 || AMonthNo > 12)
        return 0;
    const int m = AMonthNo - 1;
    return m + m / 3;
}

} // namespace

void TBSDI::SetupKikanPanelsAndDateEdits()
{
    const bool accTime = SysDef.ACCTIME > 0;
    auto setKikan = [](TxKikanPanelBase* p) {
        p->SetKikan(AccInf.KISHU, AccInf.KIMATU, AccInf.KAISI, AccInf.SIME);
    };
    // The year is set only when the company's dates are known; an empty year would place
    // every date on the settlement button.
    const bool haveYear = AccInf.KISHU != 0 && AccInf.KIMATU != 0;

    if (auto* p = findChild<TxKikanPanel16*>(QStringLiteral("KikanPanel16")); p && haveYear) {
        setKikan(p);
        if (accTime) {
            p->SetKessan(false);
            p->SetStno(0);
            p->SetEdno(p->KikanMove() ? 2 : 0);
        } else {
            KikanPanelStno = KikanIndexOfMonthNo(AccInf.KAISINO);
            p->SetStno(KikanPanelStno);
            p->SetEdno(p->KikanMove() ? 15 : p->Stno());
        }
    }
    if (auto* p = findChild<TxKikanPanel12*>(QStringLiteral("KikanPanel12")); p && haveYear) {
        setKikan(p);
        if (accTime) {
            p->SetStno(0);
            p->SetEdno(p->KikanMove() ? 2 : 0);
        } else {
            p->SetStno(AccInf.KAISINO - 1);
            p->SetEdno(p->KikanMove() ? 11 : AccInf.KAISINO - 1);
        }
    }
    for (const QString& name : {QStringLiteral("KikanPanel4"), QStringLiteral("KikanPanel2")}) {
        auto* p = findChild<TxKikanPanel4*>(name);
        if (!p || !haveYear)
            continue;
        setKikan(p);
        if (accTime) {
            p->SetStno(0);
            p->SetEdno(0);
            p->setEnabled(false);
        }
    }

    const bool era = SysDef.NengoSwitch != 0;
    for (TVemmerExDateEdit* e : findChildren<TVemmerExDateEdit*>()) {
        e->SetEditGengo(era);
        e->SetGengo(era ? rsWareki : rsSeireki);
        e->SetGengoRec(GengoArray);
        e->SetDisableColor(colorFromTColor(clGrayText));
        e->SetDisableFontColor(Qt::white);
    }

    // The applications of product kinds 1 and 2 enter a month and day within the fiscal year.
    const bool monthDay = ProductKind == 1 || ProductKind == 2;
    for (TVemmerDateEdit* e : findChildren<TVemmerDateEdit*>()) {
        if (monthDay) {
            e->SetTextAlignment(Qt::AlignCenter);
            e->SetDateStyle(TVemmerDateEdit::md);
            e->SetStartPart(TVemmerDateEdit::spMonth);
            e->SetMinDate(AccInf.KISHU);
            e->SetMaxDate(AccInf.KIMATU);
        }
        e->SetStartPart(int(SysDef.SwkHizukeFocus));
        if (era) {
            e->SetWareki(true);
            e->SetMinDate(AccInf.KISHU);
            e->SetMaxDate(AccInf.KIMATU);
            e->SetGengoRec(GengoArray);
        } else {
            e->SetWareki(false);
        }
    }
}
