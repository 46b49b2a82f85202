#pragma once
// The shared classes of the accounting units: the text splitter and the product version list.
#include <QList>
#include <QString>
#include <QStringList>

#include "core/uAccRecord.h"

// ---------------------------------------------------------------------------------------------
// TMojiBunkatu: splits one text into items, by a delimiter or into pieces of a fixed length
// ---------------------------------------------------------------------------------------------

using TMojiArray = QStringList;

class TMojiBunkatu {
public:
    TMojiBunkatu() = default;

    QChar Delimiter = QLatin1Char(',');
    // Split with TStringList2 (items keep their quoting rules) instead of the platform's list.
    bool UseStringList2 = false;

    // Splits AText by Delimiter (double quotes enclose an item; blanks do not separate items).
    // An empty text gives one empty item.
    void Execute(const QString& AText);
    // Splits AText into pieces of ALength characters; a two-unit character that would be cut
    // moves whole into the next piece.
    void Execute(const QString& AText, Integer ALength);
    void Clear();

    Integer ItemCount() const { return Integer(FItems.size()); }
    // Item AIndex of the last split; empty outside 0 .. ItemCount - 1.
    QString Item(Integer AIndex) const { return ItemGetter(AIndex); }
    QString ItemGetter(Integer AIndex) const;
    const TMojiArray& Items() const { return FItems; }

private:
    TMojiArray FItems;
};

// ---------------------------------------------------------------------------------------------
// TSeihinVersionList: the editions of the accounting product by version
// ---------------------------------------------------------------------------------------------

struct TDataVersionRec {
    Integer Major = 0;
    Integer Minor = 0;
    Integer Rev = 0;
    QString Memo; // the edition name
};

class TSeihinVersionList {
public:
    // The product key word follows ProductKind: the accounting product, the management-analysis
    // product (2) or the cash-book product (3) of the application settings.
    TSeihinVersionList();

    void Clear();
    // Builds the list: the top item, the editions from 17 up to the program's major version, and
    // the editions the registry's product subkeys name; mqstDesc orders all but the top item by
    // descending version.
    void Execute(TMqSortType ASortType);

    QString TopItem() const { return FTopItem; }
    void setTopItem(const QString& value) { FTopItem = value; }
    Integer ItemCount() const { return FItemCount; }
    // All display rows, each followed by CR LF.
    QString ItemStrings() const;

    QString Item(Integer AIndex) const { return ItemGetter(AIndex); }
    QString ItemVersion(Integer AIndex) const { return ItemGetterVersion(AIndex); }
    QString ItemSeihin(Integer AIndex) const { return ItemGetterSeihin(AIndex); }
    QString ItemGetter(Integer AIndex) const;
    // "%d.%d" of major and minor; empty for an entry whose major and minor are both 0.
    QString ItemGetterVersion(Integer AIndex) const;
    QString ItemGetterSeihin(Integer AIndex) const;
    // Index of the first entry whose edition name equals ASeihin (case-sensitive); -1 when none.
    Integer GetListIndex(const QString& ASeihin) const;

private:
    void addEntry(const TDataVersionRec& rec);
    bool validIndex(Integer i) const { return i >= 0 && i < FItemCount; }

    QString FProductName;
    QString FTopItem;
    QList<TDataVersionRec> FSeihinListRec;
    QStringList FItemString;
    Integer FItemCount = 0;
};
