#include "demodata/DataList.h"

#include "demodata/SummaryWriter.h"
#include "platform/ibx/ibx.h"

using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace demodata {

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

void addDataListEntry(TIBDatabase& def, TIBTransaction& tr, const DataListEntry& e) {
    exec(def, tr,
         "INSERT INTO DATALIST (REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,"
         "KIMATU,DATALOCK,KYOYULOCK,TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,"
         "DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3,CLOUD,READ_ONLY) "
         "VALUES (:REC,:GROUPID,:PASNAME,:ENTTEXT,:SHOUGOU,0,:DATATYPE,1,:NENDO,:KISHU,:KIMATU,0,0,0,:VER_MAJOR,"
         ":VER_MINOR1,:VER_MINOR2,:VER_TEXT,0,0,:DATACODE,0,'','','',0,0)",
         [&](TIBSQL& q) {
             q.ParamByName("REC").setInteger(e.rec);
             q.ParamByName("GROUPID").setInteger(e.groupId);
             q.ParamByName("PASNAME").setString(e.pasname);
             q.ParamByName("ENTTEXT").setString(e.enttext);
             q.ParamByName("SHOUGOU").setString(e.shougou);
             q.ParamByName("DATATYPE").setInteger(e.dataType);
             q.ParamByName("NENDO").setInteger(e.nendo);
             q.ParamByName("KISHU").setDate(e.kishu);
             q.ParamByName("KIMATU").setDate(e.kimatu);
             q.ParamByName("VER_MAJOR").setInteger(e.version.major);
             q.ParamByName("VER_MINOR1").setInteger(e.version.minor);
             q.ParamByName("VER_MINOR2").setInteger(e.version.revision);
             // The edition name the version list gives a data version of 17 and later.
             q.ParamByName("VER_TEXT").setString(QStringLiteral("%1版").arg(e.version.major + 8));
             q.ParamByName("DATACODE").setString(e.dataCode);
         });
}

} // namespace demodata
