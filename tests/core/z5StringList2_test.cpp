/*
 * Pins the quoting rules of the delimited text in both directions: text split into items by
 * setDelimitedText2, and items joined again by DelimitedText2 and CommaText2. The helper builds a
 * fresh list for each case, with delimiter and trimming set before the text goes in, while the
 * second test reuses one list and clears it between checks.
 */
#include "core/z5StringList2.h"

#include <gtest/gtest.h>

namespace {

QStringList read(const QString& text, bool trim = false, QChar delimiter = QLatin1Char(',')) {
    TStringList2 list;
    list.Delimiter = delimiter;
    list.ItemTrim = trim;
    list.setDelimitedText2(text);
    return list;
}

TEST(StringList2, WritingDelimitedText)
{
    struct Case { const char* text; bool trim; QStringList items; };
    // A delimiter at the end opens one more, empty item: "a,b," gives three items, "," gives two,
    // and empty text gives none.
    const Case cases[] = {
        {"a,b,", false, {"a", "b", ""}},
        {"a, b", false, {"a", " b"}},
        {"a, b", true, {"a", "b"}},
        {"", false, {}},
        {",", false, {"", ""}},
        {"\r\n a,\"x,\"\"y\"\",z\"", false, {" a", "x,\"y\",z"}},
        {"\"  q  \", r", true, {"q", "r"}},
        {"a\r\nb", false, {"a", "b"}},
        {"\"unterminated,x", false, {"unterminated,x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(QString::fromUtf8(c.text), c.trim), c.items) << c.text;
    EXPECT_EQ(read(QStringLiteral("a;b c;"), false, QLatin1Char(';')),
              (QStringList{QStringLiteral("a"), QStringLiteral("b c"), QString()}));
}

TEST(StringList2, ReadingDelimitedText)
{
    TStringList2 list;
    list.append({QStringLiteral("a b"), QStringLiteral("c")});
    EXPECT_EQ(list.DelimitedText2(), QStringLiteral("a b,c"));

    list.clear();
    list.append({QStringLiteral("x,y"), QString()});
    EXPECT_EQ(list.DelimitedText2(), QStringLiteral("\"x,y\","));

    // A lone empty item needs the quotes, since empty text reads back as no items.
    list.clear();
    list.append(QString());
    EXPECT_EQ(list.DelimitedText2(), QStringLiteral("\"\""));

    list.clear();
    EXPECT_EQ(list.DelimitedText2(), QString());

    list.append({QStringLiteral("say \"hi\""), QStringLiteral("line\tbreak"), QStringLiteral(" ")});
    const QString text = list.CommaText2();
    EXPECT_EQ(text, QStringLiteral("\"say \"\"hi\"\"\",\"line\tbreak\", "));
    TStringList2 back;
    back.setCommaText2(text);
    EXPECT_EQ(back, list);
}

} // namespace
