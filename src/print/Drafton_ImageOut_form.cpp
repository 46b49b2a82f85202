// Form files: the field and total definitions of up to five form pages, through which the
// data's field fills are placed.
#include "print/Drafton_ImageOut.h"

#include <QFileInfo>

#include <exception>

#include "print/Drafton_Function.h"
#include "print/Drafton_ImageOut_text.h"

// Loads a form file into global tables, one per form page, that give the position, font, colours
// and alignment of each named field and the position of each total. HensuuYomikomi empties the
// tables and refills them record by record, and FindDataField then turns a name into a slot of the
// field table, so the form has to be read before names are looked up. The form's version is read
// in a separate pass over a file and does not touch the tables. Because the tables are shared,
// loading another form replaces the previous one.
std::array<std::array<TDataField, FieldSlotCount>, FormPageCount> DataFieldTable;
std::array<std::array<TTotalField, FieldSlotCount>, FormPageCount> TotalFieldTable;
// While a form is read this is the zero-based page being filled; afterwards it is the number of
// "E" records met, at most 5.
Integer FormLastPage = 0;
double FormVersion = 0.5;

namespace {


// The tables outlive a single form, so entries of the previous one would still be found by name if
// they were not reset here.
void ClearFieldTables() {
    for (auto& page : DataFieldTable) {
        for (TDataField& f : page) {
            f = TDataField{};
            f.FontName = QStringLiteral("ＭＳ 明朝");
        }
    }
    for (auto& page : TotalFieldTable) page.fill(TTotalField{});
}

} // namespace

// A form that is not there or cannot be opened is no failure: the result is true and the tables
// stay empty. An exception while reading is logged and passed on to the caller.
bool HensuuYomikomi(const QString& FormFile, Integer OffsetX, Integer OffsetY, double /*XScale*/,
                    double /*YScale*/) {
    ClearFieldTables();
    if (FormFile.isEmpty() || !QFileInfo::exists(FormFile)) return true; // check-sources: outside data roots
    try {
        TTextFile assigned;
        AssignPrintText(assigned, FormFile);
        TPrintTextFile F;
        if (!F.Open(assigned)) return true;
        FormLastPage = 0;
        std::array<int, FormPageCount> nextField;
        std::array<int, FormPageCount> nextTotal;
        // Named fields start at slot 1 because FindDataField returns 0 for "not found"; totals
        // have no such reserved slot.
        nextField.fill(1);
        nextTotal.fill(0);
        const QChar sep = QLatin1Char(';');
        while (!F.Eof()) {
            QString line = F.ReadLn();
            if (!line.endsWith(QLatin1Char(';'))) line += QStringLiteral(";0;");
            const QString kind = RecordKind(line, sep);
            if (kind == QLatin1String("E")) {
                // The fifth "E" makes this 5 and ends the reading, so the page index used below
                // stays within 0 to 4.
                if (++FormLastPage > 4) break;
                continue;
            }
            const int page = FormLastPage;
            if (kind == QLatin1String("&") && nextField[page] < 200) {
                // Each NextField call takes the next field of the record, so the order of these
                // reads is the file's column order and must not change.
                const Integer x = FieldInt(NextField(line, sep));
                const Integer y = FieldInt(NextField(line, sep));
                const QString name = NextField(line, sep).toUpper();
                int slot = 0;
                // Records named "0" or "行間" share slot 0, the last one winning, and use up no
                // numbered slot.
                if (name != QLatin1String("0") && name != QStringLiteral("行間")) slot = nextField[page]++;
                TDataField& f = DataFieldTable[page][slot];
                f.Name = name;
                // The sum is formed in 64 bits so that a large offset and coordinate cannot
                // overflow before Held receives it.
                f.X = HeldCoordinate(TPageContext::Held(qint64(OffsetX) + x));
                f.Y = HeldCoordinate(TPageContext::Held(qint64(OffsetY) + y));
                f.FontName = NextField(line, sep);
                f.FontSize = FieldInt(NextField(line, sep));
                if (f.FontSize == 0) f.FontSize = 12;
                f.FontStyle = NextField(line, sep).toUpper();
                f.Color = ColourOfWord(NextField(line, sep), QString());
                f.BrushColor = BackgroundOfWord(NextField(line, sep), QString());
                f.iAlign = AlignmentCode(NextField(line, sep));
                f.X2 = HeldCoordinate(FieldInt(NextField(line, sep)));
                f.Lines = FieldInt(NextField(line, sep));
                f.Center = FieldInt(NextField(line, sep));
            } else if (kind == QLatin1String("$") && nextTotal[page] < 200) {
                const Integer x = FieldInt(NextField(line, sep));
                const Integer y = FieldInt(NextField(line, sep));
                const QString name = NextField(line, sep).toUpper();
                // Unused slots have an empty name, so an empty one would match the first of them
                // and pass for a repeat.
                if (name.isEmpty()) continue;
                auto& totals = TotalFieldTable[page];
                bool repeated = false;
                for (int s = 0; s <= 100; ++s) {
                    if (totals[s].Name == name) {
                        // A repeated name only flags the earlier entry: that entry keeps its
                        // position, and the repeat's x and y are dropped.
                        totals[s].SubFlg = true;
                        repeated = true;
                        break;
                    }
                }
                if (!repeated) {
                    TTotalField& t = totals[nextTotal[page]++];
                    t.Name = name;
                    t.X = HeldCoordinate(TPageContext::Held(qint64(OffsetX) + x));
                    t.Y = HeldCoordinate(TPageContext::Held(qint64(OffsetY) + y));
                }
            }
        }
        return true;
    } catch (const std::exception& e) {
        WriteErrorLog(QStringLiteral("%1:%2").arg(QStringLiteral("ImageOut.HensuuYomikomi"),
                                                  QString::fromUtf8(e.what())));
        throw;
    }
}

// Names are stored in upper case, so the search ignores case; where a name occurs twice on a page,
// the lower slot wins.
Integer FindDataField(Integer FormPage, const QString& Name) {
    // A form page beyond the five tables (a form of more than five pages) has no fields.
    if (FormPage < 0 || FormPage >= FormPageCount || Name.isEmpty()) return 0;
    const QString upper = Name.toUpper();
    const auto& page = DataFieldTable[FormPage];
    // Every slot the reader may fill: a form defines up to 199 named fields a page.
    for (int s = 1; s < FieldSlotCount; ++s)
        if (page[s].Name == upper) return s;
    return 0;
}

// The version falls back to 0.5 first, so a file that cannot be opened does not leave an earlier
// form's version in force.
void ReadFormVersion(const QString& FileName) {
    FormVersion = 0.5;
    TTextFile assigned;
    if (!OpenPrintText(assigned, FileName)) return;
    TPrintTextFile F;
    if (!F.Open(assigned)) return;
    while (!F.Eof()) {
        const QString line = F.ReadLn();
        if (!line.contains(QLatin1String("VER"))) continue;
        const QString second = NthField(line, QStringLiteral("\""), 1);
        const double v = SafeStrToFloat(second.trimmed());
        // A "VER" line without a positive number does not end the search; the first later one that
        // has it decides.
        if (v > 0) {
            FormVersion = v;
            return;
        }
    }
}
