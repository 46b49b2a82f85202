#pragma once
// Readable failure messages for the shared value types.
#include <QString>

#include <ostream>

#include "core/uAccRecord.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const Currency& c, std::ostream* os) { *os << c.toString().toStdString(); }
