#pragma once
// The demo environment: a settings root that holds everything the program finds on a PC where the
// accounting product is installed with one demo company.
//
//   <root>/AppInfo.ini                         application settings (CP932)
//   <root>/registry.ini                        the installed product's registry key
//   <root>/ProgramData/<product folder>/
//       vmzaimu.ini                            local connection settings (UTF-16LE with BOM)
//       data/vmaccdef2.fdb                     definition database: one operator, the eras, the data list
//       data/vmfileman.fdb                     file-management database
//       data/0001/vmacc2.fdb                   the demo company's database (data-list number 1)
//       data/0002/vmacc2.fdb                   the demo medical corporation's database (number 2)
//       data/0003.., Shares/, drives.ini       the other data areas (DemoDataAreas.h)
//   <root>/.ovren-demodata                     marker: this folder is a demo environment
#include <QString>

#include <functional>

#include <stdexcept>

namespace demodata {

// Tells a demo environment from any other folder; only a folder holding it is ever replaced.
inline constexpr char kMarkerFile[] = ".ovren-demodata";

struct Settings {
    // Journals of the demo company's year (and of its previous year): the size knob of the
    // benchmarks. Also noted in the marker file.
    int journalLines = 0;
    // Only the demo company and what logging on to it needs: no medical corporation, data areas
    // or previous generation (for tests that work on the one company; much faster).
    bool companyOnly = false;
    // Told the step that begins (a large data set takes minutes); may be empty.
    std::function<void(const QString& AStep)> progress;
};

// What the demo offers to log on with, for the summary the tool prints.
struct Summary {
    int operatorCode = 0;
    QString operatorName;
    QString companyFolder;
};

class DemoError : public std::runtime_error {
public:
    explicit DemoError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Builds the environment in `stagingRoot` (an empty folder) for use at `finalRoot`: every path
// written into the settings files and databases names its final place. Sets OVREN_SETTINGS_ROOT
// of this process to `stagingRoot`. Throws DemoError or platform::ibx::EIBError.
Summary build(const QString& stagingRoot, const QString& finalRoot, const Settings& settings);

} // namespace demodata
