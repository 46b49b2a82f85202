#pragma once
// The rest of the stand-alone data list of the demo environment: the fixed areas beside the two
// demo companies, a consolidated data set with two children for distributed input, a damaged data
// set, and a data set shared on a network drive that the drive table maps to a demo share folder.
//
//   data/0003/vmacc2.fdb, 0003/001, 0003/002   consolidated parent (kind 1) and its children
//   data/0004/vmacc2.fdb                        damaged (not a database; status 10, DATA_STATUS 1)
//   Shares/S/vemmerzaimu2/sv0001, sv0002        data folders of the share "S:/vemmerzaimu2"
//   Shares/S/vemmerzaimu2/VEMMERZAIMU_BACKUP    the share's backup folder
//   drives.ini                                  drive S -> <root>/Shares/S
//   area 5                                      the row of the shared data set sv0001
//   areas 6..120                                empty
#include <QString>
#include <QStringList>

#include <functional>

namespace demodata {

struct DemoAreas {
    QString settingsRoot; // where the drive table goes (staging)
    QString dataFolder;   // the local data folder (staging)
    QString definitionDb; // the definition database file (staging)
    QString companyDb;    // the demo company's database file, copied for the other data sets
    QStringList dbParams;
    int groupId = 0;
    int capacity = 120;
    // The final place of a staging path (the paths written into files and rows).
    std::function<QString(const QString&)> finalPath;
};

inline constexpr char kDemoShareDrive = 'S';
inline constexpr char kDemoShareFolder[] = "S:/vemmerzaimu2";

void addDemoDataAreas(const DemoAreas& areas);

} // namespace demodata
