#pragma once
// The demo environment's fixed facts (tools/demodata), for tests that run the program's tools on
// one: the operator to log on with, where its companies lie below the settings root, and how its
// company databases are opened.
#include <QString>
#include <QStringList>

namespace demoenv {

constexpr int kOperator = 10;
inline const QString kCompanyFolder = QStringLiteral("ProgramData/mobrel/vemmerzaimu2/data/0001");
inline const QString kMedicalFolder = QStringLiteral("ProgramData/mobrel/vemmerzaimu2/data/0002");
inline const QStringList kDbParams = {QStringLiteral("user_name=VEMMER"), QStringLiteral("password=pindol"),
                                      QStringLiteral("lc_ctype=UTF8")};

} // namespace demoenv
