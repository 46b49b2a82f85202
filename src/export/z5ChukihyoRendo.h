#pragma once
// The notes to the financial statements as the linkage carries them: the fixed template of the
// 179 note items (a tree of headings and values, each with its element key in the intermediate
// file and its value type), the stored values of table KESSAN_CHUKIHYO_RENDO, the list of items
// one output needs, the value texts of each output and the share-count checks of the notes.
#include <QString>

#include <array>
#include <memory>
#include <vector>

#include "core/uAccRecord.h"

namespace platform::ibx {
class TIBSQL;
class TIBTransaction;
} // namespace platform::ibx

// One note item.
struct TChukihyoRendoRec {
    Integer KomokuType = 0; // linkage kind the item belongs to; 0 = every kind
    Integer RowNo = 0;      // position in the template (0 to 178)
    Integer NodeLv1 = 0;    // depth in the template tree (0 for the root)
    Integer NodeLv2 = 0;    // level of the item's element in the intermediate file
    QString PID;            // ID of the parent item; empty for the root
    QString ID;             // tree identifier ("ID-0-3-10-1-2")
    QString Komoku;         // title
    QString Key;            // element name in the intermediate file; unique in the template
    QString ValType;        // "文字", "金額", "株", "日付", "割合", or "－" for a heading
    QString Value;          // the stored value; empty in the template
};
using TChukihyoRendoList = std::vector<TChukihyoRendoRec>;

enum TMqOutputType : Byte {
    mqotDisplay,  // the list for a display grid
    mqotFile,     // a printed or saved file
    mqotRendoFile // the linkage file for the tax-return product
};

inline constexpr int ChukihyoTemplateCount = 179;
// The template, row i at position i, every Value empty and KomokuType 0.
const std::array<TChukihyoRendoRec, ChukihyoTemplateCount>& ChukihyoTemplate();

class TChukihyoRendoIO {
public:
    // The two statements run on the data module's company database and company transaction;
    // without a data module they are missing and every database operation fails.
    TChukihyoRendoIO();
    ~TChukihyoRendoIO();
    TChukihyoRendoIO(const TChukihyoRendoIO&) = delete;
    TChukihyoRendoIO& operator=(const TChukihyoRendoIO&) = delete;

    void SetTransaction(platform::ibx::TIBTransaction* AIBTransaction);

    // Rebuilds the list for the linkage kind and output. The display list holds the template
    // (root left out) with the stored values; the file lists hold the stored items with the
    // ancestors each needs. Returns False when the stored values could not be read (the list
    // then holds what was added before the error); LoadErrorText() says why.
    bool Init(Byte ARendoType, TMqOutputType AOutputType);
    QString LoadErrorText() const { return FLoadError; }

    // A copy of entry AIndex; with an empty list ARec is left as it was. An index beyond the
    // list raises std::out_of_range.
    void ChukihyoRecGetter(Integer AIndex, TChukihyoRendoRec& ARec) const;
    TChukihyoRendoRec ChukiRec(Integer AIndex) const;
    // Replaces entry AIndex; does nothing with an empty list.
    void ChukihyoRecSetter(Integer AIndex, const TChukihyoRendoRec& ARec);

    Integer ChukiCount() const { return FItemCount; }
    void setChukiCount(Integer ACount) { FItemCount = ACount; }
    bool PrintOutSeireki() const { return FPrintOutSeireki; }
    void setPrintOutSeireki(bool AOn) { FPrintOutSeireki = AOn; }
    Byte RendoType() const { return FRendoType; }
    TMqOutputType OutputType() const { return FOutputType; }

    // The entry's value as text for the current output type; empty for an empty value.
    QString OutputValue(const TChukihyoRendoRec& AChukiRec) const;

    // Stores one item (deleting its earlier value first when ADeleteFlg). Errors roll back what
    // this call started and pass on.
    bool UpdateChukihyoRec(const TChukihyoRendoRec& ARec, bool ADeleteFlg);
    // Replaces every stored item of the linkage kind by the list's values; False after an error,
    // which has been reported.
    bool UpdateChukihyoList();
    // Checks the share counts around the entry of ARowNo (meant for the display list).
    bool IsCalcKomokuCheck(Integer ARowNo, QString& ARetText) const;

private:
    bool LoadChukihyoList();
    void AddChukihyoRec(const TChukihyoRendoRec& AItem);
    bool Applies(const TChukihyoRendoRec& ARec) const;
    platform::ibx::TIBSQL& statement() const;

    std::unique_ptr<platform::ibx::TIBSQL> FIBSQL1;
    std::unique_ptr<platform::ibx::TIBSQL> FIBSQL2;
    Byte FRendoType = 1;
    TMqOutputType FOutputType = mqotDisplay;
    Integer FItemCount = 0;
    TChukihyoRendoList FChukihyoList;
    bool FPrintOutSeireki = false;
    QString FLoadError;
};

// Shortest general text of a number as the platform writes floating-point values ("12.5",
// "0.001", "1E20", "1.5E-7"), at most 15 significant digits.
QString fnFloatToStrGeneral(double AValue);
