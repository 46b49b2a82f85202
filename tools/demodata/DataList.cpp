/*
 * Reads the data version of a company database and writes rows into the three data-list tables of
 * the definition database. The three add functions differ only in the table name they hand to one
 * shared insert, which derives the columns that vary between the tables from that name. Everything
 * runs in the transaction the caller passes in; nothing here starts or commits one, so added rows
 * last only once the caller commits.
 */
#include "demodata/DataList.h"

#include "demodata/SummaryWriter.h"
#include "platform/ibx/ibx.h"

using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace demodata {

// Whether a missing row is an error is left to the caller. The query is closed before returning,
// while the transaction stays open.
std::optional<DataVersion> readDataVersion(TIBDatabase& db, TIBTransaction& tr) {
    TIBSQL q(&db, &tr);
    q.SetSQL("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION WHERE REC=1");
    q.ExecQuery();
    std::optional<DataVersion> version;
    if (!q.Eof())
        version = DataVersion{q.FieldByName("MAJOR").AsInteger(), q.FieldByName("MINOR1").AsInteger(),
                              q.FieldByName("MINOR2").AsInteger()};
    q.Close();
    return version;
}

namespace {

// One row of a data-list table with the columns the table has.
void addEntry(TIBDatabase& def, TIBTransaction& tr, const QString& table, const DataListEntry& e) {
    // Any name other than these two gets the DATALIST layout.
    const bool child = table == QLatin1String("CHILD_DATALIST");
    const bool server = table == QLatin1String("SERVERDATALIST");
    // The insert pairs columns and values by position, so this list and keyValues must name the
    // same columns in the same order. Both end in a comma because more columns follow.
    const QString key = server ? QStringLiteral("GROUPID,DRIVELETTER,REC,") : child ? QStringLiteral("REC,ROWNO,GROUPID,")
                                                                                   : QStringLiteral("REC,GROUPID,");
    const QString keyValues = server ? QStringLiteral(":GROUPID,:DRIVELETTER,:REC,")
                              : child ? QStringLiteral(":REC,:ROWNO,:GROUPID,")
                                      : QStringLiteral(":REC,:GROUPID,");
    // A server row is keyed by drive letter and has neither of these columns; in the other two
    // tables KYOYULOCK starts as 0.
    const QString local = server ? QString() : QStringLiteral("NETDRIVE,KYOYULOCK,");
    const QString localValues = server ? QString() : QStringLiteral(":NETDRIVE,0,");
    exec(def, tr,
         QStringLiteral("INSERT INTO ") + table + QLatin1Char('(') + key + local +
             QStringLiteral("PASNAME,ENTTEXT,SHOUGOU,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,TANTOU,VER_MAJOR,"
                            "VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3,"
                            "CLOUD,READ_ONLY) VALUES (") +
             keyValues + localValues +
             QStringLiteral(":PASNAME,:ENTTEXT,:SHOUGOU,:DATATYPE,1,:NENDO,:KISHU,:KIMATU,0,0,:VER_MAJOR,:VER_MINOR1,"
                            ":VER_MINOR2,:VER_TEXT,0,:GASSAN,:DATACODE,:DATA_STATUS,'','','',0,0)"),
         [&](TIBSQL& q) {
             q.ParamByName("REC").setInteger(e.rec);
             q.ParamByName("GROUPID").setInteger(e.groupId);
             // A parameter can be bound only if the statement names it, so these conditions must
             // match the ones that built the text.
             if (child) q.ParamByName("ROWNO").setInteger(e.rowNo);
             if (server) q.ParamByName("DRIVELETTER").setString(e.driveLetter);
             else q.ParamByName("NETDRIVE").setInteger(e.netDrive);
             q.ParamByName("PASNAME").setString(e.pasname);
             q.ParamByName("ENTTEXT").setString(e.enttext);
             q.ParamByName("SHOUGOU").setString(e.shougou);
             q.ParamByName("DATATYPE").setInteger(e.dataType);
             q.ParamByName("NENDO").setInteger(e.nendo);
             q.ParamByName("KISHU").setDate(e.kishu);
             q.ParamByName("KIMATU").setDate(e.kimatu);
             // VER_TEXT below is derived from the major number: 17 gives 25版, 0 gives an empty
             // text.
             q.ParamByName("VER_MAJOR").setInteger(e.version.major);
             q.ParamByName("VER_MINOR1").setInteger(e.version.minor);
             q.ParamByName("VER_MINOR2").setInteger(e.version.revision);
             // The edition name the version list gives a data version of 17 and later; none for an
             // empty area.
             q.ParamByName("VER_TEXT").setString(e.version.major > 0 ? QStringLiteral("%1版").arg(e.version.major + 8)
                                                                      : QString());
             q.ParamByName("GASSAN").setInteger(e.gassan);
             q.ParamByName("DATACODE").setString(e.dataCode);
             q.ParamByName("DATA_STATUS").setInteger(e.dataStatus);
         });
}

} // namespace

void addDataListEntry(TIBDatabase& def, TIBTransaction& tr, const DataListEntry& e) {
    addEntry(def, tr, QStringLiteral("DATALIST"), e);
}

void addChildDataListEntry(TIBDatabase& def, TIBTransaction& tr, const DataListEntry& e) {
    addEntry(def, tr, QStringLiteral("CHILD_DATALIST"), e);
}

// The entry's driveLetter is written only by this function; its netDrive and rowNo are ignored
// here.
void addServerDataListEntry(TIBDatabase& def, TIBTransaction& tr, const DataListEntry& e) {
    addEntry(def, tr, QStringLiteral("SERVERDATALIST"), e);
}

} // namespace demodata
