/*
 * Fills a message record with a reason, a data folder and its operator, and shows it as one box.
 */
#include "datamgmt/DataStateBox.h"

#include "core/uAccClasses.h"
#include "core/uAccMessage.h"
#include "datamgmt/z5ComDataSentaku.h"

void ShowDataStateBox(const QString& ATitle, const QString& ACaption, const QString& AFolder,
                      const TDataInfomationRec& AInfo) {
    TMessageInfoRec m;
    // The defaults come first, so that they cannot overwrite the fields set below.
    InitMessageBoxRec(m);
    m.MessageType = 1;
    m.WindowTitle = ATitle;
    m.MainCaption = ACaption;
    // Empty strings part the three groups of heading and value.
    m.MessageCaption = {QStringLiteral("【データフォルダ】"), QStringLiteral("　") + AFolder, QString(),
                        QStringLiteral("【オペレータ】"), QStringLiteral("　%1").arg(plainOpCode(AInfo.OpCode)),
                        QString(), QStringLiteral("【オペレータ名】"), QStringLiteral("　") + AInfo.OpName};
    ShowMessageBox(m);
}
