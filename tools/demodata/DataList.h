#pragma once
// The company's row in the data list of the definition database, and the data version the row
// repeats from the company database.
#include <QDate>
#include <QString>

#include <optional>

namespace platform::ibx {
class TIBDatabase;
class TIBTransaction;
} // namespace platform::ibx

namespace demodata {

struct DataVersion {
    int major = 0, minor = 0, revision = 0;
};

// The data version of a company database (ACCVERSION); none when the table has no row.
std::optional<DataVersion> readDataVersion(platform::ibx::TIBDatabase& db, platform::ibx::TIBTransaction& tr);

struct DataListEntry {
    int rec = 0;
    int groupId = 0;
    QString pasname; // the company folder as the data list names it
    QString enttext;
    QString shougou;
    int dataType = 1;
    int nendo = 0;
    QDate kishu, kimatu;
    DataVersion version;
    QString dataCode;
    int netDrive = 0;   // 1: the row points to a share folder
    int gassan = 0;     // consolidation kind (10 for a child)
    int dataStatus = 0; // 1: damaged
    int rowNo = 0;      // a child's number below its parent
    QString driveLetter{}; // server lists only
};

// Adds the company's row to the data list (DATALIST), as an unlocked data set.
void addDataListEntry(platform::ibx::TIBDatabase& def, platform::ibx::TIBTransaction& tr, const DataListEntry& e);
// Adds a child data set's row (CHILD_DATALIST).
void addChildDataListEntry(platform::ibx::TIBDatabase& def, platform::ibx::TIBTransaction& tr, const DataListEntry& e);
// Adds a data folder's row to the list of a shared data server (SERVERDATALIST).
void addServerDataListEntry(platform::ibx::TIBDatabase& def, platform::ibx::TIBTransaction& tr, const DataListEntry& e);

} // namespace demodata
