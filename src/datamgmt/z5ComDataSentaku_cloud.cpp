// The cloud-share line of a company database, and the data-list row written when a company data
// set is closed.
#include "datamgmt/z5ComDataSentaku.h"

#include <functional>

#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "datamgmt/z5ComDataSentaku_p.h"

using namespace dsdetail;

// ---------------------------------------------------------------------------------------------
// TCloudShareIO
// ---------------------------------------------------------------------------------------------

TCloudShareIO::TCloudShareIO()
    : FIBTransaction1(std::make_unique<TIBTransaction>(&DM->IBDatabaseDAT)),
      FIBSQL1(std::make_unique<TIBSQL>(&DM->IBDatabaseDAT, FIBTransaction1.get())),
      FIBSQL2(std::make_unique<TIBSQL>(&DM->IBDatabaseDAT, FIBTransaction1.get())) {
    // With nowait a lock conflict raises an error at once instead of blocking, and rec_version
    // reads the last committed row while another user is changing it. Both statements share this
    // transaction, so its settings apply to each.
    FIBTransaction1->Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                               QStringLiteral("nowait")};
}

TCloudShareIO::~TCloudShareIO() = default;

namespace {

// The frame of both operations: the connection made when there was none (and closed again), the
// own transaction, the version gate (the line exists only after 11.0.0) and the error report. The
// work runs only on a database that has the line; false when anything failed.
bool withCloudLine(TIBTransaction& t, TIBSQL& q, const QString& AServerName, const QString& AIBPathDat,
                   const QString& AMessage, const QString& AOtherMessage, const std::function<void()>& AWork) {
    // Remembered so that only a connection opened here is closed at the end; a caller's connection
    // stays open.
    const bool wasConnected = DM->IBDatabaseDAT.Connected();
    if (!wasConnected && !DM->fnAccDatConnected(AServerName, AIBPathDat, false)) return false;
    bool ok = false;
    bool owned = false;
    try {
        TransactionScope scope(t);
        // Kept outside the try block because the scope no longer exists when the handler has to
        // know who started the transaction.
        owned = scope.Started();
        QString version = QStringLiteral("0.0.0");
        // The descending order puts the highest version first, so one row is enough: with 10.2.0
        // and 11.0.1 stored, the text becomes 11.0.1. An empty table leaves 0.0.0.
        q.SetSQL(QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION\n"
                                "ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC"));
        q.ExecQuery();
        if (!q.Eof())
            version = QStringLiteral("%1.%2.%3")
                          .arg(q.FieldByName(QStringLiteral("MAJOR")).AsInteger())
                          .arg(q.FieldByName(QStringLiteral("MINOR1")).AsInteger())
                          .arg(q.FieldByName(QStringLiteral("MINOR2")).AsInteger());
        q.Close();
        // When the gate is closed AWork is skipped, yet the result is still true: true means that
        // nothing failed, not that the work ran.
        if (fnIsNewVersion(version, QStringLiteral("11.0.0"))) AWork();
        scope.Commit();
        ok = true;
    } catch (const std::exception& e) {
        // An error inside a caller's transaction is left to the caller; our own is rolled back.
        if (owned) {
            // Database errors go through the common handler, others are shown with their own text.
            // Neither is raised again, so callers learn of a failure only through the false
            // result.
            if (const auto* ib = dynamic_cast<const platform::ibx::EIBError*>(&e))
                HandleDbError(*ib, QStringLiteral("TComCloudShare.ClearSetting"), AMessage, true);
            else
                pcShowErrorDetail(AOtherMessage, QString::fromUtf8(e.what()), mtError);
        }
    }
    // Reached after success and after a handled error alike. The scope has ended with the try
    // block by then, so the transaction is finished before the connection goes.
    if (!wasConnected) DM->fnAccDatDisConnected(AIBPathDat, false, false, false);
    return ok;
}

} // namespace

// Zero is returned for a missing row, a database older than the column and a failure alike.
Integer TCloudShareIO::GetCloudShareLine(const QString& AServerName, const QString& AIBPathDat) {
    Integer line = 0;
    const QString message = QStringLiteral("クラウドシェアの参照に失敗しました。");
    // The work can use FIBSQL1 again because withCloudLine closes its version query before calling
    // it.
    const bool ok = withCloudLine(*FIBTransaction1, *FIBSQL1, AServerName, AIBPathDat, message, message, [&] {
        FIBSQL1->SetSQL(QStringLiteral("SELECT CLOUD_LINE FROM ACCDEF1\nWHERE REC=1"));
        FIBSQL1->ExecQuery();
        if (!FIBSQL1->Eof()) line = FIBSQL1->FieldByName(QStringLiteral("CLOUD_LINE")).AsInteger();
        FIBSQL1->Close();
    });
    // A value already read is dropped when a later step, such as the commit, fails.
    return ok ? line : 0;
}

bool TCloudShareIO::UpdateCloudShareLine(const QString& AServerName, const QString& AIBPathDat,
                                         Integer ACloud_Line, bool AIniMirror) {
    const QString message = QStringLiteral("クラウドシェアの設定に失敗しました。");
    return withCloudLine(*FIBTransaction1, *FIBSQL1, AServerName, AIBPathDat, message, message, [&] {
        FIBSQL1->SetSQL(QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=:CLOUD_LINE\nWHERE REC=1"));
        FIBSQL1->ParamByName(QStringLiteral("CLOUD_LINE")).setInteger(ACloud_Line);
        FIBSQL1->ExecQuery();
        FIBSQL1->Close();
        // The information file mirrors the state for the stand-alone list.
        if (::AppType == mqatSA && AIniMirror) {
            TDataInfomation info;
            info.SetAppType(mqatSA);
            info.WriteIniValue(AIBPathDat, QStringLiteral("DATAINFO"), QStringLiteral("CLOUD_SHARE"),
                               ACloud_Line > 0 ? 1 : 0, false);
        }
    });
}

bool TCloudShareIO::ClearCloudShareLine(const QString& AServerName, const QString& AIBPathDat, bool AIniMirror) {
    // Zero is also what GetCloudShareLine gives when there is no line, so clearing needs no
    // statement of its own.
    return UpdateCloudShareLine(AServerName, AIBPathDat, 0, AIniMirror);
}

// ---------------------------------------------------------------------------------------------
// The row written when a company data set is closed
// ---------------------------------------------------------------------------------------------

namespace {

class DataListRowWriter final : public IDataListRowWriter {
public:
    // Reads the stored row first and lays the facts over it, so whatever the facts don't carry
    // keeps its stored value.
    bool UpdateDataListRow(TMqAppType AAppType, Integer ADataPlaceRec, const QString& ADataPath,
                           const TDataListRowFacts& AFacts) override {
        TDataSentakuListCtl ctl;
        ctl.SetAppType(AAppType);
        ctl.SetDataPlaceRec(ADataPlaceRec);
        TDataListRec row;
        ctl.InitDataListRecord(row, ADataPath);
        // A child data set lies in a folder of its own inside its parent's area.
        QString dir, child;
        ctl.LocalPathToDataDirName(ADataPath, dir, child);
        // Must be set before the read: kind 10 makes GetDataListRecord search the child table
        // instead of the main list.
        if (AAppType == mqatSA && !child.isEmpty()) row.GassanDataKbn = 10;
        ctl.GetDataListRecord(mqrkPath, row, true);
        // Number 0 means that no row was found for the folder; this method never adds one.
        if (row.Rec == 0) return false;
        row.Group = AFacts.Group;
        row.DataCode = AFacts.DataCode;
        if (AFacts.ReplaceListName) row.DataListName = AFacts.DataListName;
        row.Shougou = AFacts.Shougou;
        row.Nendo = AFacts.Nendo;
        row.Kishu = AFacts.Kishu;
        row.Kimatu = AFacts.Kimatu;
        // Built from the two dates just copied, so it has to follow them.
        row.Kikan = fnKikanText(row.Kishu, row.Kimatu);
        row.DataKbn = AFacts.DataKbn;
        row.CodeKbn = AFacts.CodeKbn;
        row.Tanto = AFacts.Tanto;
        row.VerMajor = AFacts.VerMajor;
        row.VerMinor = AFacts.VerMinor;
        row.VerRevision = AFacts.VerRevision;
        row.VerText = AFacts.VerText;
        // Main-list rows are selected with 0 as ROWNO, so a positive number marks a child. Kind 10
        // then sends the update to the child table.
        row.GassanDataKbn = row.RowNo > 0 ? Byte(10) : AFacts.GassanDataKbn;
        row.CloudShare = AFacts.CloudShare > 0 ? mqcsUse : mqcsUnUse;
        row.Display_DataListName = row.DataListName;
        return ctl.UpdateDataListRecord(row, 0, true);
    }
};

// Holds no state, since each call builds its own controller; static storage keeps the registered
// pointer valid while the program runs.
DataListRowWriter g_rowWriter;

} // namespace

IDataListRowWriter* InstallDataListRowWriter() { return SetDataListRowWriter(&g_rowWriter); }
