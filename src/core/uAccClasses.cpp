/*
 * Splits texts into items, by delimiter or by fixed length, and builds a list of product versions
 * for selection. The version list combines an optional top row, a run of numbered editions and the
 * entries found in the machine's registry, using the splitter to take the registry's version texts
 * apart. Its records and its display texts are two parallel lists that must keep the same order,
 * since the getters use one index for both. Execute has to run before the getters of either class
 * return anything useful.
 */
#include "core/uAccClasses.h"

#include "core/uAccFunction.h"
#include "core/z5AppInfo.h"
#include "core/z5StringList2.h"
#include "platform/registry/registry.h"

// ---------------------------------------------------------------------------------------------
// TMojiBunkatu
// ---------------------------------------------------------------------------------------------

namespace {

// The platform's delimited text with strict delimiting: only the delimiter separates items,
// blanks and line breaks stay inside them; a double-quoted item may hold the delimiter, and a
// doubled quote stands for one.
QStringList strictDelimitedText(const QString& value, QChar delimiter, QChar quote) {
    // For the text a,"b,c", the result is three items: a, then b,c and an empty one. An empty text
    // gives no items at all, which the caller has to handle.
    QStringList items;
    const int n = int(value.size());
    int p = 0;
    while (p < n) {
        QString item;
        if (value.at(p) == quote) {
            ++p;
            while (p < n) {
                if (value.at(p) == quote) {
                    // A doubled quote adds one quote and stays inside the item, so "a""b" yields
                    // a"b. A single quote ends the item; without one the item runs to the end of
                    // the text.
                    if (p + 1 < n && value.at(p + 1) == quote) {
                        item += quote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += value.at(p++);
            }
        } else {
            const int start = p;
            while (p < n && value.at(p) != delimiter) ++p;
            item = value.mid(start, p - start);
        }
        items.append(item);
        if (p < n && value.at(p) == delimiter) {
            // A delimiter in last position has an empty item behind it, which the loop would miss
            // because it stops at the end of the text.
            if (p == n - 1) items.append(QString());
            ++p;
        }
    }
    return items;
}

} // namespace

void TMojiBunkatu::Clear() { FItems.clear(); }

void TMojiBunkatu::Execute(const QString& AText) {
    Clear();
    const QChar quote = QLatin1Char('"');
    if (UseStringList2) {
        TStringList2 list;
        list.QuoteChar = quote;
        list.Delimiter = Delimiter;
        if (Delimiter == QLatin1Char(',')) list.setCommaText2(AText);
        else list.setDelimitedText2(AText);
        FItems = list;
    } else {
        FItems = strictDelimitedText(AText, Delimiter, quote);
    }
    // Guarantees at least one item after a split, so an empty text reads as one empty item.
    if (FItems.isEmpty()) FItems.append(QString());
}

// Cuts the text into pieces of at most ALength QChars, the last one possibly shorter: 10
// characters at length 4 give 4, 4 and 2.
void TMojiBunkatu::Execute(const QString& AText, Integer ALength) {
    Clear();
    const int n = int(AText.size());
    if (ALength <= 0) {
        // No piece length would never advance; the text stays whole.
        FItems.append(AText);
        return;
    }
    int pos = 0;
    while (pos < n) {
        int take = std::min(int(ALength), n - pos);
        const QString piece = AText.mid(pos, take);
        // When the helper reports a lead character at the end of the piece, that character moves
        // to the next piece so that it stays with its second half.
        if (fnIsLeadCharAt(piece, take)) {
            --take;
            if (take == 0) {
                // A piece of one character cannot leave the character behind: take it whole.
                const bool pair = AText.at(pos).isHighSurrogate() && pos + 1 < n &&
                                  AText.at(pos + 1).isLowSurrogate();
                // A surrogate pair is taken as two units even though this exceeds a length of 1.
                // Taking at least one unit keeps pos advancing; with 0 the loop would not end.
                take = pair ? 2 : 1;
            }
        }
        FItems.append(AText.mid(pos, take));
        pos += take;
    }
    if (FItems.isEmpty()) FItems.append(QString());
}

// An index out of range gives an empty text, so callers that must tell a missing item from an
// empty one need ItemCount.
QString TMojiBunkatu::ItemGetter(Integer AIndex) const {
    if (AIndex < 0 || AIndex >= FItems.size()) return QString();
    return FItems.at(AIndex);
}

// ---------------------------------------------------------------------------------------------
// TSeihinVersionList
// ---------------------------------------------------------------------------------------------

TSeihinVersionList::TSeihinVersionList() {
    // The key chosen here is the filter Execute applies to registry names, so AppInfo must be
    // filled before the object is constructed.
    FProductName = AppInfo.RegKey;
    if (ProductKind == 2) FProductName = AppInfo.KelvashRegKey;
    else if (ProductKind == 3) FProductName = AppInfo.SuitochoRegKey;
}

void TSeihinVersionList::Clear() {
    FSeihinListRec.clear();
    FItemString.clear();
    FItemCount = 0;
}

// Appends to both lists together to keep their indexes aligned. FItemCount is not touched; Execute
// sets it once after collecting.
void TSeihinVersionList::addEntry(const TDataVersionRec& rec) {
    FSeihinListRec.append(rec);
    FItemString.append(rec.Memo);
}

void TSeihinVersionList::Execute(TMqSortType ASortType) {
    Clear();
    // The top row carries version 0.0, which ItemGetterVersion turns into an empty text.
    if (!FTopItem.isEmpty()) addEntry({0, 0, 0, FTopItem});
    // The edition number is the major version plus 8: with AppVerMajor 19 the rows are 25版, 26版
    // and 27版. Below 17 no row is added.
    for (int m = 17; m <= SysDef.AppVerMajor; ++m)
        addEntry({m, 0, 0, QStringLiteral("%1版").arg(m + 8)});

    const platform::Registry reg = platform::Registry::load();
    const auto root = platform::RegistryRoot::LocalMachine;
    const QString key = AppInfo.ComRegKey;
    if (reg.keyExists(root, key)) {
        const QString product = FProductName.toUpper();
        for (const QString& name : reg.subkeyNames(root, key)) {
            if (!name.toUpper().contains(product)) continue;
            const QString subkey = key + QLatin1Char('\\') + name;
            TMojiBunkatu parts;
            parts.Delimiter = QLatin1Char('.');
            parts.Execute(reg.readString(root, subkey, QStringLiteral("Version")).value_or(QString()));
            // Only versions of exactly three parts count. "18.2.5" is kept as 18.2 with its third
            // part dropped; a missing value splits into one empty item and is skipped.
            if (parts.ItemCount() != 3) continue;
            TDataVersionRec rec;
            rec.Major = parts.Item(0).toInt();
            rec.Minor = parts.Item(1).toInt();
            rec.Rev = 0;
            rec.Memo = reg.readString(root, subkey, QStringLiteral("Type")).value_or(QString());
            if (rec.Major <= 16) continue;
            // Major and minor alone identify an entry, and the first one wins. A registry 18.0.x
            // is therefore dropped if the loop above already added 18.0, while 18.2 gets its own
            // row.
            bool listed = false;
            for (const TDataVersionRec& e : FSeihinListRec) {
                if (e.Major == rec.Major && e.Minor == rec.Minor) {
                    listed = true;
                    break;
                }
            }
            if (!listed) addEntry(rec);
        }
    }
    FItemCount = Integer(FSeihinListRec.size());

    if (ASortType == mqstDesc) {
        // The top row keeps index 0 and is left out of the sort.
        const int first = FTopItem.isEmpty() ? 0 : 1;
        bool swapped = true;
        while (swapped) {
            swapped = false;
            for (int i = first; i + 1 < FSeihinListRec.size(); ++i) {
                const TDataVersionRec& a = FSeihinListRec.at(i);
                const TDataVersionRec& b = FSeihinListRec.at(i + 1);
                // Only strictly smaller versions move back, which lets the passes end: 17.0, 18.0,
                // 18.2 becomes 18.2, 18.0, 17.0.
                if (a.Major < b.Major || (a.Major == b.Major && a.Minor < b.Minor)) {
                    FSeihinListRec.swapItemsAt(i, i + 1);
                    swapped = true;
                }
            }
        }
        // The sort moved only the records, so the display texts are rebuilt to match them again.
        FItemString.clear();
        for (const TDataVersionRec& e : FSeihinListRec) FItemString.append(e.Memo);
    }
}

// Each row is followed by a line break, including the last.
QString TSeihinVersionList::ItemStrings() const {
    QString out;
    for (const QString& row : FItemString) out += row + QStringLiteral("\r\n");
    return out;
}

QString TSeihinVersionList::ItemGetter(Integer AIndex) const {
    return validIndex(AIndex) ? FItemString.at(AIndex) : QString();
}

QString TSeihinVersionList::ItemGetterVersion(Integer AIndex) const {
    if (!validIndex(AIndex)) return QString();
    const TDataVersionRec& e = FSeihinListRec.at(AIndex);
    if (e.Major == 0 && e.Minor == 0) return QString();
    return QStringLiteral("%1.%2").arg(e.Major).arg(e.Minor);
}

QString TSeihinVersionList::ItemGetterSeihin(Integer AIndex) const {
    return validIndex(AIndex) ? FSeihinListRec.at(AIndex).Memo : QString();
}

// Exact, case-sensitive search that includes the top row. When several entries share a text the
// first index is returned; -1 means not found.
Integer TSeihinVersionList::GetListIndex(const QString& ASeihin) const {
    for (int i = 0; i < FSeihinListRec.size(); ++i) {
        if (FSeihinListRec.at(i).Memo == ASeihin) return i;
    }
    return -1;
}
