#include "controls/xMaskEdit.h"


TxMaskEdit::TxMaskEdit(QWidget* parent) : TKeyStyleControl(parent) {}

void TxMaskEdit::setEditMask(const QString& value) {
    FEditMask = value;
    setInputMask(toInputMask(value, &FSaveLiterals));
}

namespace {

// Characters with a meaning in Qt's input masks; as literals they are escaped.
bool isQtMaskSpecial(QChar c) {
    return QStringLiteral("AaNnXx90Dd#HhBb><!\\;[]{}").contains(c);
}

void appendLiteral(QString& out, QChar c) {
    if (isQtMaskSpecial(c)) out += QLatin1Char('\\');
    out += c;
}

} // namespace

QString TxMaskEdit::toInputMask(const QString& editMask, bool* saveLiterals) {
    QString mask = editMask;
    QChar blank = QLatin1Char('_');
    bool save = true;
    // The two optional fields at the end: ";save" and ";blank".
    if (mask.size() >= 2 && mask.at(mask.size() - 2) == QLatin1Char(';')) {
        blank = mask.back();
        mask.chop(2);
        if (mask.size() >= 2 && mask.at(mask.size() - 2) == QLatin1Char(';')) {
            save = mask.back() != QLatin1Char('0');
            mask.chop(2);
        }
    }
    if (saveLiterals) *saveLiterals = save;
    if (mask.isEmpty()) return QString();

    QString out;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        switch (c.unicode()) {
        case u'L': out += QLatin1Char('A'); break;  // letter, required
        case u'l': out += QLatin1Char('a'); break;  // letter, optional
        case u'A': out += QLatin1Char('N'); break;  // letter or digit, required
        case u'a': out += QLatin1Char('n'); break;  // letter or digit, optional
        case u'C': out += QLatin1Char('X'); break;  // any character, required
        case u'c': out += QLatin1Char('x'); break;  // any character, optional
        case u'0': out += QLatin1Char('9'); break;  // digit, required
        case u'9': out += QLatin1Char('0'); break;  // digit, optional
        case u'#': out += QLatin1Char('#'); break;  // digit or sign, optional
        case u'>': out += QLatin1Char('>'); break;
        case u'<':
            if (i + 1 < mask.size() && mask.at(i + 1) == QLatin1Char('>')) {
                out += QLatin1Char('!');
                ++i;
            } else {
                out += QLatin1Char('<');
            }
            break;
        case u'!': break; // blanks kept at the other end: Qt keeps none
        case u'_': out += QLatin1Char(' '); break;
        case u'\\':
            if (i + 1 < mask.size()) appendLiteral(out, mask.at(++i));
            break;
        default: appendLiteral(out, c); break;
        }
    }
    return out + QLatin1Char(';') + blank;
}

QString TxMaskEdit::Text() const {
    const QString text = QLineEdit::text();
    if (FSaveLiterals || inputMask().isEmpty()) return text;
    // Keep only the positions the operator fills.
    QString mask = inputMask();
    mask.truncate(mask.lastIndexOf(QLatin1Char(';')));
    QString out;
    qsizetype pos = 0;
    for (qsizetype i = 0; i < mask.size() && pos < text.size(); ++i) {
        const QChar m = mask.at(i);
        if (m == QLatin1Char('>') || m == QLatin1Char('<') || m == QLatin1Char('!')) continue;
        if (m == QLatin1Char('\\')) {
            ++i;
            ++pos;
            continue;
        }
        if (!QStringLiteral("AaNnXx90Dd#HhBb").contains(m)) {
            ++pos;
            continue;
        }
        out += text.at(pos++);
    }
    return out;
}
