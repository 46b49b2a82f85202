#pragma once
// A string list with its own delimited-text forms: unlike the platform's delimited text it keeps
// blanks inside and around items and quotes only the items that need it.
#include <QChar>
#include <QString>
#include <QStringList>

class TStringList2 : public QStringList {
public:
    QChar Delimiter = QLatin1Char(',');
    QChar QuoteChar = QLatin1Char('"');
    // Trim each item read by setDelimitedText2 of leading and trailing blanks and control
    // characters.
    bool ItemTrim = false;

    // The items joined by Delimiter; an item holding a control character, the quote character or
    // the delimiter is quoted (quote characters inside doubled). One empty item gives two quote
    // characters.
    QString DelimitedText2() const;
    // Replaces the items by those of a delimited text.
    void setDelimitedText2(const QString& value);

    // The same with "," as the delimiter and the double quote as the quote character.
    QString CommaText2();
    void setCommaText2(const QString& value);
};

// The lines of a text as the platform's string list takes them: CR LF, LF or CR end a line, and a
// final line break adds no empty line.
QStringList StringListLines(const QString& AText);
