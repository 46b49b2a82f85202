#pragma once
// Small pieces of the timed tools of bench/ (the programs that print their own rounds).
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace benchtool {

// The value after the option `name` on the command line, else `fallback`.
inline QString optionValue(const QStringList& arguments, const QString& name, const QString& fallback) {
    const qsizetype i = arguments.indexOf(name);
    return i >= 0 && i + 1 < arguments.size() ? arguments[i + 1] : fallback;
}

inline double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The machine's load: the one-minute average of runnable processes.
inline double loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readLine().split(' ').value(0).toDouble() : 0;
}

} // namespace benchtool
