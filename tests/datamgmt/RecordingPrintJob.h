/*
 * Lets a test examine printing as plain data. While ScopedPrintLibrary lives, the jobs its factory
 * makes append their text, line and page-break calls to one shared record list and set flags for
 * the document-level calls. Page breaks sit in that list as entries of their own, so pages are
 * worked out afterwards by counting them. FakePrintDialog stands in for the options dialog in the
 * same way. Both swap a hook in their constructor and put the previous one back in their
 * destructor, so create them before the code that prints runs, and end nested ones in reverse
 * order.
 */
#pragma once
// A print-job component that records the document instead of writing a print data file, and the
// factory that installs it for the lifetime of a test.
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include "core/uAccServices.h"

namespace printtest {

// One flat shape serves all four kinds, and fields a kind doesn't use keep their defaults: x2, y2
// and the pen fields are set for Line, width and condensed for Text2, and an Eject carries nothing
// but its kind.
struct Record {
    enum Kind { Text, Text2, Line, Eject } kind = Text;
    Integer x = 0, y = 0, x2 = 0, y2 = 0;
    QString text, font, color, align;
    Integer size = 0, width = 0, penWidth = 0, penStyle = 0;
    bool condensed = false;
};

// Nothing here resets itself: a second job on the same document appends to the records and finds
// the flags of the first still set.
struct Document {
    bool begun = false, ended = false, header = false, previewed = false, printed = false;
    bool renamed = false;
    QList<Record> records;
    // Records of page n (1-based).
    QList<Record> page(int n) const {
        QList<Record> out;
        // With the records Text a, Eject, Text b, page(1) gives a and page(2) gives b. The breaks
        // themselves are left out, and a number outside the document gives an empty list.
        int current = 1;
        for (const Record& r : records) {
            if (r.kind == Record::Eject) {
                ++current;
                continue;
            }
            if (current == n) out << r;
        }
        return out;
    }
    int pages() const {
        // An empty document has 0 pages; otherwise it is one more than the number of breaks, so
        // Text, Eject counts as 2 although page(2) is empty.
        int n = records.isEmpty() ? 0 : 1;
        for (const Record& r : records) n += r.kind == Record::Eject ? 1 : 0;
        return n;
    }
};

class RecordingPrintJob final : public IDrafton {
public:
    explicit RecordingPrintJob(Document& ADoc) : doc(ADoc) {}
    bool BeginDoc(bool ARename) override {
        doc.begun = true;
        doc.renamed = ARename;
        return true;
    }
    void EndDoc() override { doc.ended = true; }
    void DataHeader() override { doc.header = true; }
    void Ejectpage() override {
        Record r;
        r.kind = Record::Eject;
        doc.records << r;
    }
    void NText(Integer X, Integer Y, const QString& AText, const QString& AFont, Integer ASize, const QString&,
               const QString& AColor, const QString&, const QString& AAlign, Integer) override {
        add(Record::Text, X, Y, AText, AFont, ASize, AColor, AAlign);
    }
    void Text2(Integer X, Integer Y, const QString& AText, const QString& AFont, Integer ASize, const QString&,
               const QString& AColor, const QString&, const QString& AAlign, Integer AWidth, bool,
               bool AChoutai) override {
        // The reference points into the record list, so finish with it before anything else is
        // appended.
        Record& r = add(Record::Text2, X, Y, AText, AFont, ASize, AColor, AAlign);
        r.width = AWidth;
        r.condensed = AChoutai;
    }
    void Line(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer APenWidth, Integer APenStyle, const QString& AColor,
              bool) override {
        Record r;
        r.kind = Record::Line;
        r.x = X1;
        r.y = Y1;
        r.x2 = X2;
        r.y2 = Y2;
        r.penWidth = APenWidth;
        r.penStyle = APenStyle;
        r.color = AColor;
        doc.records << r;
    }
    bool Preview() override {
        doc.previewed = true;
        return true;
    }
    bool PrintOut() override {
        doc.printed = true;
        return true;
    }

    // Held by reference, so the document must outlive the job.
    Document& doc;

private:
    Record& add(Record::Kind AKind, Integer X, Integer Y, const QString& AText, const QString& AFont, Integer ASize,
                const QString& AColor, const QString& AAlign) {
        Record r;
        r.kind = AKind;
        r.x = X;
        r.y = Y;
        r.text = AText;
        r.font = AFont;
        r.size = ASize;
        r.color = AColor;
        r.align = AAlign;
        doc.records << r;
        return doc.records.last();
    }
};

// Installs the recorder as the print library while it lives; every job writes into `doc`.
class ScopedPrintLibrary {
public:
    ScopedPrintLibrary() {
        previous_ = SetPrintObjectFactory([this] {
            auto job = std::make_unique<RecordingPrintJob>(doc);
            // A plain pointer beside the ownership handed to the caller: it is valid only until
            // that owner destroys the job, and the next job replaces it.
            last = job.get();
            return job;
        });
    }
    ~ScopedPrintLibrary() { SetPrintObjectFactory(previous_); }
    Document doc;
    RecordingPrintJob* last = nullptr;

private:
    TPrintObjectFactory previous_;
};

// The print options dialog as the test chooses: keeps what it was asked and answers the choice.
class FakePrintDialog {
public:
    explicit FakePrintDialog(TMqPrintModalResult AResult, Integer AOrientation = 0) {
        choice.PrintResult = AResult;
        choice.YousiHoukou = AOrientation;
        choice.PrintRec.TitleFontSize = 20;
        // The choice is read at each call, so a test may alter it after construction and the next
        // dialog answers with the new values.
        previous_ = SetDataListPrintDialog([this](QObject* AOwner, const TDataListPrintRequest& ARequest) {
            owners << AOwner;
            requests << ARequest;
            return choice;
        });
    }
    ~FakePrintDialog() { SetDataListPrintDialog(previous_); }
    TDataListPrintChoice choice;
    QList<QObject*> owners;
    QList<TDataListPrintRequest> requests;

private:
    TDataListPrintDialogFunc previous_;
};

// The texts of a document, in order.
inline QStringList textsOf(const Document& doc) {
    QStringList out;
    // Lines and breaks carry no text and would otherwise add empty strings; the result therefore
    // runs across pages without a mark between them.
    for (const Record& r : doc.records)
        if (r.kind != Record::Line && r.kind != Record::Eject) out << r.text;
    return out;
}

} // namespace printtest
