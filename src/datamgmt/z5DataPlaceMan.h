#pragma once
// Data places of client/server use: the numbered folders on the data server (DATAPLACEMAN of the
// definition database), each with its own data list in DATALIST_EX, the dialog in which the
// operator names, renames, deletes and orders them, and the lookups of the place box of the
// data-selection dialog.
#include <QList>
#include <QString>

#include "controls/SDI.h"

class QLabel;
class QPushButton;

struct TDataPlaceRec {
    Integer Rec = 0;
    Integer RecKbn = 0; // 0 unchanged, 1 created, 2 name or order changed, 9 deleted
    Integer Order = 0;
    QString DataPath;
    QString Name;
    QString Alias;
};
using TDataPlaceList = QList<TDataPlaceRec>;

class TDataPlaceBox : public TBSDI {
public:
    explicit TDataPlaceBox(QWidget* AParent = nullptr);

    void SetProcType(Integer AValue) { FProcType = AValue; }
    // Loads all places (seeding an empty table), fills the grid and sets the captions.
    void SetPrepar(bool AValue);

    // The named places' names, each followed by "\r"; combo index i is list index i.
    QString GetItemList();
    Integer SelectRec(Integer AIndex) const;
    QString SelectName(Integer AIndex) const;
    QString SelectPath(Integer AIndex) const;
    Integer RecToIndex(Integer ARec) const;
    QString RecToPath(Integer ARec) const;
    Integer PathToIndex(const QString& APath) const;
    Integer PathToRec(const QString& APath) const;

    const TDataPlaceList& PlaceList() const { return FDataPlaceList; }
    // The command buttons' captions and state for the focused row.
    void SetFuncKeyCaption();

    // The commands behind the buttons (acting only when the caption offers them).
    void F2Click();
    void F3Click();
    void F5Click();
    void MoveRow(Integer ADelta);

    // The grid control and its banded view: REC and order in the hidden band, No, name and folder.
    TcxGrid* cxGrid1 = nullptr;
    TcxGridBandedTableView* cxGridView1 = nullptr;
    QPushButton* F2 = nullptr;
    QPushButton* F3 = nullptr;
    QPushButton* F5 = nullptr;
    QPushButton* F6 = nullptr;
    QPushButton* F7 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* HintArea = nullptr;

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    // Reads the table into the list: every place, or only the named ones.
    void ReadPlaceList(bool ANamedOnly);
    // Writes the entries with an edit state; a database error is reported and rolled back.
    bool SavePlaceList();
    bool HasPlaceData(Integer ARec);
    void fillGrid();
    Integer focusedRow() const;
    QString cell(Integer ARow, Integer ACol) const;
    void paintCell(TcxGridBandedTableView* ASender, QPainter* ACanvas, TcxGridTableDataCellViewInfo& AInfo, bool& ADone);
    bool FFilling = false; // the focus-change handler is detached while the grid is filled
    Integer entryOfRec(Integer ARec) const;
    bool askName(const QString& ATitle, const QString& ACaption, const QString& AHint, QString& AName);

    bool FPrepare = false;
    Integer FProcType = 0;
    TDataPlaceList FDataPlaceList;
};
