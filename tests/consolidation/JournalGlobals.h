#pragma once
// The fiscal year and operator the journal tests work with, shared with the program that runs an
// import in a process of its own: April 2024 to March 2025, branches kept, operator 7 of branch 01
// who may use every branch.
#include "core/uAccRecord.h"

namespace journaltest {

inline void setFiscalYearAndOperator() {
    AccInf.KISHU = EncodeDate(2024, 4, 1);
    AccInf.KIMATU = EncodeDate(2025, 3, 31);
    AccInf.KAISI = EncodeDate(2024, 4, 1);
    AccInf.SIME = 99;
    AccInf.SITEN_KANRI = 1;
    AccInf.TAXDEFUH = 1;
    SysDef.OPCODE = 7;
    SysDef.OPSCODE = QStringLiteral("01");
    SysDef.OPLevel = 9;
    SysDef.ACCTIME = 0;
    SysDef.PCNAME = QStringLiteral("PC-01");
}

} // namespace journaltest
