/*
 * Tests two ways of storing text unreadably: an authenticated cipher for saved values, and the
 * decoder of a simple alphabet-shifting scrambler. The cipher tests encode a text, decode it
 * again, then alter the value, the request or the key setting and look at the status and the
 * emptied result. The scrambler tests need an encoder as well, so a local one produces the input
 * that EasyDecode must turn back. Both parts also fix the length limits at which a call is
 * refused.
 */
#include "core/uAccFunction2.h"

#include <gtest/gtest.h>

#include <QSet>

#include "CoreTestServices.h"

namespace {

// Passes on only the text, which is empty after a failure; tests that need the reason call
// StoredTextCipher directly.
QString encoded(const QString& text) {
    QString out;
    EncodeStoredText(text, QString(), 8, out);
    return out;
}

QString decoded(const QString& text) {
    QString out;
    DecodeStoredText(text, QString(), 8, out);
    return out;
}

class StoredTextTest : public ::testing::Test {
protected:
    coretest::ScopedSettingsRoot root; // no secrets.ini: the built-in key text
};

TEST_F(StoredTextTest, RoundTripsJapaneseTextAndNumbers)
{
    // The samples cover digits, half-width kana and rare kanji, outer spaces that must survive,
    // and characters with a meaning in ini files.
    const QString texts[] = {QStringLiteral("123456789012"), QStringLiteral("ﾊﾟｽﾜｰﾄﾞ髙﨑①"),
                             QStringLiteral(" padded "), QStringLiteral("p@ss=;\"'")};
    for (const QString& text : texts) {
        const QString enc = encoded(text);
        ASSERT_FALSE(enc.isEmpty()) << text.toStdString();
        EXPECT_NE(enc, text);
        EXPECT_LE(enc.size(), 256);
        // Without spaces, control or non-ASCII characters the value can stand on one line of a
        // settings file.
        for (const QChar c : enc) EXPECT_TRUE(c.unicode() > 0x20 && c.unicode() < 0x7F);
        EXPECT_EQ(decoded(enc), text);
    }
    // A fresh nonce every time: equal texts are not stored as equal values.
    EXPECT_NE(encoded(QStringLiteral("123456789012")), encoded(QStringLiteral("123456789012")));
}

TEST_F(StoredTextTest, BlankTextGivesEmptyResult)
{
    EXPECT_TRUE(encoded(QString()).isEmpty());
    // Text of spaces alone counts as blank, although spaces around other text are kept.
    EXPECT_TRUE(encoded(QStringLiteral("   ")).isEmpty());
    EXPECT_TRUE(decoded(QStringLiteral(" ")).isEmpty());
}

TEST_F(StoredTextTest, TamperedOrForeignValuesAreRejected)
{
    const QString enc = encoded(QStringLiteral("123456789012"));
    QByteArray raw = QByteArray::fromBase64(enc.toLatin1());
    QSet<int> statuses;
    for (int i = 0; i < raw.size(); ++i) {
        QByteArray changed = raw;
        // Flips one bit per round, so that no byte of the value can change unnoticed.
        changed[i] = char(changed[i] ^ 0x01);
        QString out = QStringLiteral("x");
        // Here "161" requests decoding; further below "336" requests encoding, and "160" is
        // refused as a bad request. The preset "x" proves that a failure clears the output.
        statuses.insert(StoredTextCipher(QString::fromLatin1(changed.toBase64()), QStringLiteral("161"), out));
        EXPECT_TRUE(out.isEmpty()) << "byte " << i;
    }
    // The version byte makes the value foreign; every other byte fails the authentication.
    EXPECT_EQ(statuses, (QSet<int>{stsMalformed, stsRejected}));

    QString out;
    // Removes one whole base64 group: the rest still decodes, but the shortened data fails the
    // authentication.
    EXPECT_EQ(StoredTextCipher(enc.left(enc.size() - 4), QStringLiteral("161"), out), stsRejected);
    EXPECT_EQ(StoredTextCipher(QStringLiteral("not base64!"), QStringLiteral("161"), out), stsMalformed);
    // Valid base64, but its three bytes are too few for a stored value.
    EXPECT_EQ(StoredTextCipher(QStringLiteral("QUJD"), QStringLiteral("161"), out), stsMalformed);
    EXPECT_EQ(StoredTextCipher(QStringLiteral("abc"), QStringLiteral("160"), out), stsBadRequest);
    // Text that was never encoded is not passed through; the caller gets an empty result.
    EXPECT_TRUE(decoded(QStringLiteral("平文のまま")).isEmpty());

    // Another key text (the setting) cannot read the value.
    root.write(QStringLiteral("secrets.ini"), "[Secrets]\r\nStoredTextKey=another key\r\n");
    EXPECT_EQ(StoredTextCipher(enc, QStringLiteral("161"), out), stsRejected);
    const QString enc2 = encoded(QStringLiteral("123456789012"));
    EXPECT_EQ(decoded(enc2), QStringLiteral("123456789012"));
}

TEST_F(StoredTextTest, ResultsLongerThan256CharactersAreRefused)
{
    QString out;
    // 256 base64 characters carry 192 bytes, so 163 letters leave 29 bytes for the rest of the
    // value. One letter more makes 193 bytes, which need 260 characters.
    EXPECT_EQ(StoredTextCipher(QString(163, QLatin1Char('a')), QStringLiteral("336"), out), stsOk);
    EXPECT_LE(out.size(), 256);
    EXPECT_EQ(StoredTextCipher(QString(164, QLatin1Char('a')), QStringLiteral("336"), out), stsBadRequest);
    EXPECT_TRUE(out.isEmpty());
}

// The scrambler's encoding, which other programs perform: the inverse of EasyDecode.
QString easyEncode(const QString& text, const QString& key) {
    QString out;
    long long s = 0;
    for (int i = 0, k = 0; i < text.size(); ++i, ++k) {
        if (k >= key.size()) k = 0;
        // The shift is a running sum of key codes and is not reset when the key repeats. With
        // "Key1" the first shift is 75 % 62 = 13; the fifth character meets "K" again, but the sum
        // is 421 and the shift 49. The text may contain only characters of the alphabet.
        s += key.isEmpty() ? 0 : key.at(k).unicode();
        const int p = int(EasyEncodeAlphabet.indexOf(text.at(i)));
        out.append(EasyEncodeAlphabet.at(int((p + s) % 62)));
    }
    return out;
}

TEST(EasyDecode, DecodesTheScramblersText)
{
    EXPECT_EQ(EasyEncodeAlphabet.size(), 62);
    // A repeated character would make the position lookup ambiguous and decoding impossible.
    EXPECT_EQ(QSet<QChar>(EasyEncodeAlphabet.begin(), EasyEncodeAlphabet.end()).size(), 62);

    TEasyEncodeInfo info;
    info.SecretKey = QStringLiteral("Key1");
    info.EncodeText = easyEncode(QStringLiteral("Passw0rd1234"), info.SecretKey);
    ASSERT_NE(info.EncodeText, QStringLiteral("Passw0rd1234"));
    EXPECT_TRUE(EasyDecode(info));
    EXPECT_EQ(info.BasicText, QStringLiteral("Passw0rd1234"));

    // ValidLength cuts the decoded text to that many characters. A value beyond the text, such as
    // 40, or 0 sets no limit.
    info.ValidLength = 8;
    EasyDecode(info);
    EXPECT_EQ(info.BasicText, QStringLiteral("Passw0rd"));
    info.ValidLength = 40;
    EasyDecode(info);
    EXPECT_EQ(info.BasicText, QStringLiteral("Passw0rd1234"));

    // An unknown character ends the text just before it.
    info.ValidLength = 0;
    // Replaces the sixth character with one outside the alphabet, so five decoded characters
    // remain.
    info.EncodeText = info.EncodeText.left(5) + QStringLiteral("-") + info.EncodeText.mid(6);
    EasyDecode(info);
    EXPECT_EQ(info.BasicText, QStringLiteral("Passw"));

    // Without a key every character is shifted by 0.
    info.SecretKey.clear();
    info.EncodeText = QStringLiteral("abc");
    EasyDecode(info);
    EXPECT_EQ(info.BasicText, QStringLiteral("abc"));

    ClearEasyEncodeInfo(info);
    EXPECT_TRUE(info.EncodeText.isEmpty());
    EXPECT_TRUE(info.BasicText.isEmpty());
    EXPECT_EQ(info.ValidLength, 0);
}

TEST(EasyDecode, TextsOf256CharactersRaise)
{
    TEasyEncodeInfo info;
    // 255 is the longest length accepted, for the text and for the key; one more raises instead of
    // being truncated. The text is shortened before the key test so that only the key is too long.
    info.EncodeText = QString(255, QLatin1Char('a'));
    EXPECT_NO_THROW(EasyDecode(info));
    info.EncodeText = QString(256, QLatin1Char('a'));
    EXPECT_THROW(EasyDecode(info), std::out_of_range);
    info.EncodeText = QStringLiteral("a");
    info.SecretKey = QString(256, QLatin1Char('k'));
    EXPECT_THROW(EasyDecode(info), std::out_of_range);
}

} // namespace
