#pragma once
// What the demo companies keep beyond their accounts and journals so that the intermediate file
// carries every part it can: for the corporation the change reasons and the saved assignments of
// the statement of changes in net assets (with the general ledger chosen), and the notes to the
// financial statements under the linkage template; for the medical corporation the settings of
// the statement of appropriation of retained earnings with its meeting and audit dates and its
// officers.
#include <QString>
#include <QStringList>

namespace platform::ibx {
class TIBDatabase;
}

namespace demodata {

struct CompanyData;

// Writes into the standard company's database (after writeCompanyData). One transaction; throws
// platform::ibx::EIBError.
void writeExportSubtreeData(platform::ibx::TIBDatabase& db, const CompanyData& data);

// Writes into the medical company's database file (after its accounting data), connecting with
// the given parameters. One transaction; throws platform::ibx::EIBError.
void writeMedicalExportSubtreeData(const QString& companyFile, const QStringList& params);

} // namespace demodata
