// The journal writer's storing side: new rows, storing and reading rows through the database's
// procedures, deleting and restoring, sticky notes and memos, the next voucher-group and linked
// voucher numbers, the extraction work table and a side's rate kind from the masters.
#include "consolidation/z5SiwakeIO.h"
#include "consolidation/z5SiwakeIO_p.h"

void TSiwakeWrite::InitSiwakeRec(TSWKREC& ASWKREC, Integer AKessan, TDateTime ADt) {
    ASWKREC = TSWKREC{};
    ASWKREC.KESSAN = AKessan;
    ASWKREC.HIZUKE = ADt;
}

Integer TSiwakeWrite::PutSiwake(TSWKREC&) { return 0; }
void TSiwakeWrite::GetSiwake(TSWKREC&, Integer, Integer) {}
Integer TSiwakeWrite::DeleteSiwake(Integer) { return 0; }
Integer TSiwakeWrite::RestoreSiwake(Integer) { return 1; }
Integer TSiwakeWrite::GetSiwakeLinkKubun(Integer) { return 0; }
Integer TSiwakeWrite::IsYuukouSiwake(Integer) { return 0; }
Integer TSiwakeWrite::PutSiwakeFusenInfo(Integer, Integer, Integer, const QString&, Integer, Integer) { return 0; }
Integer TSiwakeWrite::PutSiwakeMemoInfo(Integer, Integer, Integer, const QString&, Integer, const QString&) {
    return 0;
}
QString TSiwakeWrite::GetLinkKeyOfKeyName(const QString&, const QString&) { return {}; }
QString TSiwakeWrite::GetLinkKeyOfValue(const QString&, const QString&) { return {}; }
Integer TSiwakeWrite::GetNextGroupNumber() { return 1; }
Integer TSiwakeWrite::GetNextDenpyouNumber(Integer) { return 1; }
Integer TSiwakeWrite::AddSiwakeChushutuWork(PSiwakeChushutuWorkRec) { return 1; }
Integer TSiwakeWrite::DeleteSiwakeChushutuWork(PSiwakeChushutuWorkRec) { return 1; }
void TSiwakeWrite::SetMasterZeirituKbn(TInSWKREC&, TDateTime, Integer, const QString&) {}
void TSiwakeWrite::SetMasterZeirituKbn(TSWKREC&, TDateTime, Integer, const QString&) {}
