// Screens of company data management: the database version update dialog.
#include "Screens.h"

#include "datamgmt/z5DbUpdate.h"

#include <QCheckBox>

namespace {

using namespace screens;

// The system's step lists are empty; the company screen shows two example steps so that the list,
// its description and the agreement can be seen as an operator would meet them.
QImage dbUpdateCompany(ScreenContext&)
{
    TDbUpdateBox box;
    box.SetUpdateList(1, {TDbUpdateListRec{17, 0, 1, [] { return 1; }, 1, QStringLiteral("仕訳テーブルの項目追加"),
                                           QStringLiteral("仕訳に承認者の項目を追加します。\n更新前に会計データのバックアップを取得します。")},
                          TDbUpdateListRec{17, 0, 2, [] { return 1; }, 0, QStringLiteral("帳票設定の初期値変更"),
                                           QStringLiteral("帳票の既定の余白を変更します。")}});
    box.DbUpdateInit(1, QStringLiteral("17.0.0"));
    return grabWindow(&box);
}

QImage dbUpdateDefinition(ScreenContext&)
{
    TDbUpdateBox box;
    box.DbUpdateInit(0, QStringLiteral("17.0.0"));
    return grabWindow(&box);
}

} // namespace

void registerDataMgmtScreens(ScreenRegistry& registry)
{
    registry.add(QStringLiteral("datamgmt-dbupdate-company"), dbUpdateCompany);
    registry.add(QStringLiteral("datamgmt-dbupdate-definition"), dbUpdateDefinition);
}
