// The data node of the corporate tax return: the statement rows loaded through the balance engine
// and the DATA element built from them.
#include "export/hj21.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "balance/uAccZanCmp1.h"
#include "core/DataModule.h"
#include "core/uAccFunction_dberror.h"
#include "core/uAccMessage_held.h"
#include "platform/signals/ending_signals.h"

namespace {

using Clock = std::chrono::steady_clock;

platform::ibx::TIBDatabase* companyDatabase() { return DM ? &DM->IBDatabaseDAT : nullptr; }

Integer plusOne(Integer v) {
    Integer r = 0;
    if (__builtin_add_overflow(v, Integer(1), &r))
        throw std::overflow_error("period number out of range");
    return r;
}

// Result codes of the builder that end the export.
constexpr Integer ResultAccountSummary = 5;
constexpr Integer ResultEmptyCaption = 6;
constexpr Integer ResultEquityMismatch = KabunusiSisanMismatch;
constexpr Integer ResultLedger = MotochoFailed;

} // namespace

// ---------------------------------------------------------------------------------------------
// TZaimuDataLoad
// ---------------------------------------------------------------------------------------------

TZaimuDataLoad::TZaimuDataLoad()
    : FIBTransaction1(companyDatabase()), FIBSQL1(companyDatabase(), &FIBTransaction1),
      FIBSQL2(companyDatabase(), &FIBTransaction1), FIBSQL3(companyDatabase(), &FIBTransaction1) {
    FIBTransaction1.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                              QStringLiteral("nowait")};
}

// The statements go before the transaction (members are destroyed in reverse order).
TZaimuDataLoad::~TZaimuDataLoad() = default;

void TZaimuDataLoad::BeginSnapshot() {
    if (!FIBTransaction1.DefaultDatabase() || !FIBTransaction1.DefaultDatabase()->Connected())
        return;
    FIBTransaction1.Params = fnSnapshotParams();
    try {
        FIBTransaction1.StartTransaction();
    } catch (const platform::ibx::EIBError& e) {
        throw EDataExportError(EDataExportError::statementLoadFailed().Message(),
                               QStringLiteral("決算書の読込: ") + fnDbErrorCodeText(e), DataExportCode::Summary);
    }
    FReading.emplace(FIBTransaction1);
}

void TZaimuDataLoad::EndSnapshot() noexcept {
    FReading.reset();
    // A read-only snapshot changes nothing: its end is only its release. An end that fails (the
    // server gone) loses nothing, and the cause the operator needs is the one that stopped the
    // reading, reported where it arose; the transaction's own end then lets the handle go.
    try {
        if (FIBTransaction1.Active())
            FIBTransaction1.Commit();
    } catch (...) {
        try {
            FIBTransaction1.Rollback();
        } catch (...) {
        }
    }
}

void TZaimuDataLoad::allocateRows() {
    FRecMax = GetMaxBalanceRows();
    FBalanceRec.clear();
    FBalanceSortRec.clear();
    FBalanceRec.resize(std::size_t(FRecMax));
    FBalanceSortRec.resize(std::size_t(FRecMax));
}

std::pair<Integer, Integer> TZaimuDataLoad::KessansyoPeriods() const {
    Integer start = FStartMNum, end = FEndMNum;
    if (AccInf.KAISINO > 1)
        start = 0;
    // A fiscal year shorter than sixteen periods is computed to its end.
    if (FLastMNum != 15 && FEndMNum == FLastMNum)
        end = 15;
    // A range that does not reach the end of the year is the first half-year, periods 1 to 8.
    if (end < 15) {
        start = 0;
        end = 7;
    }
    return {start, end};
}

void TZaimuDataLoad::ReadKessansyo() {
    allocateRows();
    setSelEndNum12(FLastMNum != 15 && FEndMNum == FLastMNum);
    FKikan = 7;
    std::tie(FStartMNum, FEndMNum) = KessansyoPeriods();
    const Integer max = FRecMax - 1;
    // A failure names its step and its reason for the operator.
    const auto step = [](const QString& AStep, const auto& ARun) {
        try {
            ARun();
        } catch (const platform::EndedBySignal&) {
            throw;
        } catch (const EBalanceError& e) {
            // The engine's code in Japanese: its English text is in the error log already.
            throw EDataExportError(EDataExportError::statementLoadFailed().Message(),
                                   AStep + QStringLiteral(": ") + e.Step() + QStringLiteral("\r") +
                                       (e.IBErrorCode() != 0 ? fnDbErrorCodeText(e.IBErrorCode(), e.SQLCode())
                                                             : e.Message()),
                                   DataExportCode::Summary);
        } catch (const platform::ibx::EIBError& e) {
            throw EDataExportError(EDataExportError::statementLoadFailed().Message(),
                                   AStep + QStringLiteral(": ") + fnDbErrorCodeText(e), DataExportCode::Summary);
        } catch (const std::exception& e) {
            throw EDataExportError(EDataExportError::statementLoadFailed().Message(),
                                   AStep + QStringLiteral(": ") + QString::fromUtf8(e.what()), DataExportCode::Summary);
        }
    };
    step(QStringLiteral("試算表の読込"),
         [&] { LoadKessanTrialBalance(FBalanceRec, max, FBalanceSortRec, max, 1, FZeiKbn, FJigyoKbn, 0); });
    step(QStringLiteral("合計行の計算"), [&] {
        CalcTotalLines(FBalanceRec, max, 0, FKikan, plusOne(FStartMNum), plusOne(FEndMNum), FJigyoKbn);
    });
}

void TZaimuDataLoad::setSelEndNum12(bool AShortYearToItsEnd) {
    FSelEndNum12 = AShortYearToItsEnd ? KikanToMonth[FEndMNum] : KikanToMonth[plusOne(FEndMNum)];
}

void TZaimuDataLoad::ReadSisanhyo() {
    allocateRows();
    const bool shortYearToItsEnd = FLastMNum != 15 && FEndMNum == FLastMNum;
    setSelEndNum12(shortYearToItsEnd);
    // A fiscal year shorter than sixteen periods is read to its end.
    if (shortYearToItsEnd)
        FEndMNum = 15;
    const Integer max = FRecMax - 1;
    if (FTegataSosaiKbn != 0) {
        LoadBalances(FBalanceRec, max, FBalanceSortRec, max, FSCODE, FBCODE, FZeiKbn, FBalanceType, FPaperKbn,
                     FHaifu, FJigyoKbn, 1, 2, 0);
        return;
    }
    LoadTrialBalance(FBalanceRec, max, FBalanceSortRec, max, FSCODE, FBCODE, FZeiKbn, FBalanceType, FPaperKbn, 2,
                     FHaifu, FJigyoKbn, 0);
    CalcTotalLines(FBalanceRec, max, FSyuukeiKbn, 0, plusOne(FStartMNum), plusOne(FEndMNum), FJigyoKbn);
}

// ---------------------------------------------------------------------------------------------
// THojinZeiDataMake
// ---------------------------------------------------------------------------------------------

THojinZeiDataMake::THojinZeiDataMake() = default;
THojinZeiDataMake::~THojinZeiDataMake() = default;

Integer THojinZeiDataMake::fnHojinZaimuXmlDataNodeSakusei(TXmlSaveDoc& _XmlSaveDoc) {
    prErrCode = 3;
    const auto started = Clock::now();
    fnTaisyakuTaisyouSakusei();
    fnSonekiKeisanSakusei();
    if (FDataType == 1) {
        fnSeizouGenkaSakusei();
        if (FHendouKeisansyoSakusei == 1) {
            prErrCode = fnKabunusiSisanSakusei(FBalanceRec, FBalanceSortRec, FHendouKeisansyoSakusei,
                                               FMotochoSakusei, KabunusiSisan_VALUE);
            if (prErrCode == KabunusiSisanMismatch)
                return prErrCode;
        }
        fnChukiSakusei(FChukiTemplateText, FChukiRendoIO);
    } else if (FDataType == 3) {
        fnRiekiSyobunSakusei(FBalanceRec, RiekiSyobun_VALUE);
    }
    const auto filled = Clock::now();
    Timings.Statements = filled - started;

    XmlElement* data = _XmlSaveDoc.fnXmlNewChildNode(nullptr, QStringLiteral("DATA"), QString(), QString());
    XmlNodeStack stack;
    stack.set(0, data);
    writeStatement(_XmlSaveDoc, stack, XmlTagNames[0], TaisyakuTaisyou_VALUE);
    writeStatement(_XmlSaveDoc, stack, XmlTagNames[1], SonekiKeisan_VALUE);
    // Present for every data type, empty when no cost rows were filled.
    writeStatement(_XmlSaveDoc, stack, XmlTagNames[2], SeizouGenka_VALUE);
    if (FDataType == 1) {
        if (FHendouKeisansyoSakusei == 1)
            writeStatementChangesNetAssets(_XmlSaveDoc, stack, KabunusiSisan_VALUE);
        if (FChukiTemplateText == ChukiRendoTemplateText)
            writeListNotesNonConsolidated(_XmlSaveDoc, stack, FChukiRendoIO, FChukiValue);
    } else if (FDataType == 3) {
        writeStatementAppropriationRetainedEarnings(_XmlSaveDoc, stack, RiekiSyobun_VALUE);
    }
    const auto written = Clock::now();
    Timings.Nodes = written - filled;

    if (FMotochoSakusei == 1) {
        if (fnMotochoXmlSakusei(_XmlSaveDoc, data, FMotochoSakusei, FIBSQL1, FIBSQL2, FZeiKbn, FStartMNum,
                                FEndMNum, &FMotochoFailure) == MotochoFailed)
            prErrCode = MotochoFailed;
        Timings.Ledger = Clock::now() - written;
    }
    return prErrCode;
}

void THojinZeiDataMake::writeStatement(TXmlSaveDoc& doc, XmlNodeStack& stack, const QString& tag,
                                       const std::vector<THojinZeiItemValue>& rows) {
    // A row is placed under the latest heading of the level above it in this statement; a
    // heading ends every deeper heading before it. A row without such a heading would land under
    // an element of another section, so the statement is refused before anything of it is
    // written.
    std::array<bool, XmlNodeStack::Size> open{};
    for (const THojinZeiItemValue& row : rows) {
        if (row.LEVEL < 0 || row.LEVEL + 2 >= XmlNodeStack::Size)
            throw std::out_of_range("statement row level outside the node stack");
        if (row.LEVEL > 0 && !open[std::size_t(row.LEVEL - 1)])
            throw EDataExportError(EDataExportError::statementLoadFailed().Message(),
                                   tag + QStringLiteral(": ") + row.KAMOKU, DataExportCode::Summary);
        if (!row.BOTTOM) {
            open[std::size_t(row.LEVEL)] = true;
            std::fill(open.begin() + row.LEVEL + 1, open.end(), false);
        }
    }
    const int failed = writeStatementRows(doc, stack, tag, rows);
    if (failed >= 0)
        throw EDataExportError(EDataExportError::statementLoadFailed().Message(),
                               tag + QStringLiteral(": ") + rows[std::size_t(failed)].KAMOKU,
                               DataExportCode::Summary);
}

// ---------------------------------------------------------------------------------------------
// THojinZeiDataExport
// ---------------------------------------------------------------------------------------------

THojinZeiDataExport::~THojinZeiDataExport() = default;

void THojinZeiDataExport::ObjectInit() {
    if (!HendouKeisansyo)
        HendouKeisansyo = std::make_unique<THojinZeiKabunusiSihonHendouKeisansyo>();
}

void THojinZeiDataExport::ObjectFree() { HendouKeisansyo.reset(); }

void THojinZeiDataExport::SetDataNode(TXmlSaveDoc& _XmlSaveDoc) {
    if (!HendouKeisansyo)
        throw std::logic_error("THojinZeiDataExport::SetDataNode: ObjectInit was not called");
    LastTimings = {};
    QString ledgerFailure;
    // The builder and its snapshot end on every way out of this, before anything is shown.
    const auto build = [&]() -> Integer {
        auto make = std::make_unique<THojinZeiDataMake>();
        make->FDataType = DataKUB1;
        make->FZeiKbn = TaxUH;
        make->FJigyoKbn = DataKUB1 == 3 ? 16 : 0;
        make->FHendouKeisansyoSakusei = HendouKeisansyo->HendouKeisansyoSakusei;
        make->FMotochoSakusei = MotochoSakusei;
        make->FStartMNum = KikanFrom;
        make->FEndMNum = KikanTo;
        make->FLastMNum = LastNo;
        make->FTegataSosaiKbn = 1;

        const auto started = Clock::now();
        make->BeginSnapshot();
        // Rows of an engine failure are incomplete; no file may be made from them. A signal that
        // ends the program passes as it is: the export was stopped, nothing failed.
        try {
            make->ReadKessansyo();
        } catch (const EDataExportError&) {
            throw;
        } catch (const platform::EndedBySignal&) {
            throw;
        } catch (const platform::ibx::EIBError& e) {
            throw EDataExportError(EDataExportError::statementLoadFailed().Message(),
                                   QStringLiteral("決算書の読込: ") + fnDbErrorCodeText(e), DataExportCode::Summary);
        } catch (const std::exception& e) {
            throw EDataExportError(EDataExportError::statementLoadFailed().Message(),
                                   QStringLiteral("決算書の読込: ") + QString::fromUtf8(e.what()),
                                   DataExportCode::Summary);
        }
        LastTimings.Load = Clock::now() - started;

        const Integer result = make->fnHojinZaimuXmlDataNodeSakusei(_XmlSaveDoc);
        LastTimings.Statements = make->Timings.Statements;
        LastTimings.Nodes = make->Timings.Nodes;
        LastTimings.Ledger = make->Timings.Ledger;
        ledgerFailure = make->FMotochoFailure;
        make->EndSnapshot();
        return result;
    };
    Integer result = 0;
    {
        // The steps' failure boxes wait until the snapshot has ended: a box stays as long as the
        // operator leaves it, and the server's oldest active transaction would stay at the
        // export's meanwhile.
        THeldMessages held;
        result = build();
    }
    switch (result) {
    case ResultAccountSummary:
        throw EDataExportError::accountSummaryFailed();
    case ResultEmptyCaption:
        throw EDataExportError::emptyCaption();
    case ResultEquityMismatch:
        throw EDataExportError::equityMismatch();
    case ResultLedger:
        // The engine's code in Japanese, as a failed load of the statements tells it.
        throw EDataExportError(EDataExportError::ledgerFailed().Message(),
                               ledgerFailure.isEmpty() ? QString() : QStringLiteral("総勘定元帳の作成: ") + ledgerFailure,
                               DataExportCode::Ledger);
    default:
        break;
    }
}
