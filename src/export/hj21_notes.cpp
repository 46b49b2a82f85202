// The notes to the financial statements in the intermediate file: the notes step and the writer
// of ListNotesNonConsolidated.
#include "export/hj21.h"

#include <QRegularExpression>

#include <stdexcept>

#include "balance/uAccZanCmp1.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction_setting.h"
#include "export/ComDataExp.h"

Integer fnChukiSakusei(QString& FChukiTemplateText, TChukihyoRendoIO& FChukiRendoIO) {
    // The choice and the notes, as the figures, come from the export's snapshot when it is there.
    platform::ibx::TIBTransaction* const snapshot = BalanceReadingTransaction();
    QVariant value;
    ReadAccReg(QStringLiteral("法人決算書"), QStringLiteral("個別注記表テンプレート"), QStringLiteral("文字"),
               value, QString(), snapshot);
    FChukiTemplateText = value.toString();
    if (FChukiTemplateText == ChukiRendoTemplateText) {
        if (snapshot)
            FChukiRendoIO.SetTransaction(snapshot);
        if (!FChukiRendoIO.Init(1, mqotRendoFile))
            throw EDataExportError(EDataExportError::accountSummaryFailed().Message(),
                                   FChukiRendoIO.LoadErrorText(), DataExportCode::Summary);
    }
    return 1;
}

void writeListNotesNonConsolidated(TXmlSaveDoc& ADoc, XmlNodeStack& AStack,
                                   const TChukihyoRendoIO& FChukiRendoIO, QStringList& FChukiValue) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    XmlElement* data = AStack.at(0);
    if (!data)
        throw std::invalid_argument("writeListNotesNonConsolidated: the DATA element is not on the node stack");
    const QString none;
    const QString line = QStringLiteral("Line");
    const QString textType = QStringLiteral("文字");
    AStack.set(1, ADoc.fnXmlNewChildNode(data, XmlTagNames[5], none, none));
    // Elements of the statements written before must not receive notes.
    AStack.clear(2);
    for (Integer i = 0; i < FChukiRendoIO.ChukiCount(); ++i) {
        const TChukihyoRendoRec rec = FChukiRendoIO.ChukiRec(i);
        // A record whose parent level has no element yet (a level-2 item stored without the
        // heading of its block) goes under the nearest element below that level.
        Integer parentLevel = rec.NodeLv2;
        while (parentLevel > 0 && !AStack.at(parentLevel))
            --parentLevel;
        XmlElement* element = ADoc.fnXmlNewChildNode(AStack.at(parentLevel), rec.Key, none, none);
        AStack.set(rec.NodeLv2 + 1, element);
        if (rec.Value.isEmpty())
            continue;
        // The lines of the value as a string list holds them: a final line break adds no line.
        FChukiValue = FChukiRendoIO.OutputValue(rec).split(lineBreak);
        if (!FChukiValue.isEmpty() && FChukiValue.last().isEmpty())
            FChukiValue.removeLast();
        if (rec.ValType == textType) {
            for (const QString& l : std::as_const(FChukiValue))
                ADoc.fnXmlNewChildBottomNode(element, line, l, none, none);
        } else {
            QString all;
            for (const QString& l : std::as_const(FChukiValue))
                all += l + QStringLiteral("\r\n");
            ADoc.fnXmlNewChildBottomNode(element, line, all, none, none);
        }
    }
}
