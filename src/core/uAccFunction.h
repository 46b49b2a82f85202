#pragma once
// Texts for fixed-width fields and printed columns, and dates shown as text.
//
// Two lengths are in use. Characters: code points, a surrogate pair counting as one. Display
// width: the columns a character takes in the fixed-pitch Japanese display, 1 for half-width and
// 2 for full-width. Blanks are U+0020 and the full-width U+3000; padding uses U+0020.
#include <QString>

#include <span>

#include "core/uAccRecord.h"

bool fnIsHighSurrogate(char16_t Unit);
bool fnIsLowSurrogate(char16_t Unit);
// Characters of S up to its first U+0000; every unit but a low surrogate counts one.
Integer fnCharCount(const QString& S);

// "" for 0; kind 2 "yy/mm/dd", kind 4 "yyyy/mm/dd", any other kind "yyyy/mm/dd hh:nn".
QString fnDateTimeText(Integer AKind, TDateTime ADate);

QString fnTrimZenkaku(const QString& S);
QString fnDelSpace(const QString& S);
// The units AFrom..ATo (1-based, inclusive), clipped to the text.
QString fnCopyMidChars(const QString& S, Integer AFrom, Integer ATo);
// N blanks; empty for N <= 0 and for N > 510.
QString fnSpaces(Integer N);
// The first / last N characters, padded with blanks to N; AFlag 1 trims (units up to U+0020).
// A surrogate pair is one character; a surrogate without its partner is dropped.
QString fnCopyLeftChars(const QString& S, Integer N, Integer AFlag);
QString fnCopyRightChars(const QString& S, Integer N, Integer AFlag);
// S trimmed, unpaired surrogates dropped.
QString fnNormalizeText(const QString& S);

// 2 for a high surrogate (the whole pair), 0 for a low surrogate, 1 for U+0020..U+007E and the
// half-width katakana U+FF61..U+FF9F, 2 for everything else.
Integer fnGetCharWidth(char16_t Unit);
Integer fnGetDisplayWidth(const QString& S);
// The left / right part of S that fits in AWidth columns, padded with blanks; AFlag 1 trims.
// A full-width character that would overrun the last column is left out, so the result may be
// one column short. Never splits a surrogate pair.
QString fnCutDisplayWidthLeft(const QString& S, Integer AWidth, Integer AFlag);
QString fnCutDisplayWidthRight(const QString& S, Integer AWidth, Integer AFlag);

// True for a high surrogate and for the values 0x81..0x9F and 0xE0..0xFC (the lead bytes of
// code page 932).
bool fnIsLeadUnit(char16_t Unit);
// True when the unit at APos (1-based) begins a two-unit character, so that cutting after it
// would split the character.
bool fnIsLeadCharAt(const QString& S, Integer APos);

// Splits S at ADelim into AFields (text from the first "//" on is ignored). Returns the index of
// the last field filled, 0 for an empty text (AFields untouched). The span bounds the fields:
// the last slot receives the rest of the text unsplit.
Integer fnSplitFields(const QString& S, QChar ADelim, std::span<QString> AFields);
// Field AIndex (0-based) trimmed; empty when S has fewer fields.
QString fnGetFieldAt(const QString& S, QChar ADelim, Integer AIndex);

// Conversions with the shared format settings; 0 when the text is none.
Currency fnStrToCurrDef0(const QString& S);
TDateTime fnStrToDateDef0(const QString& S);
TDateTime fnStrToDateTimeDef0(const QString& S);

bool fnByteToBool(Byte B);
bool fnIsNotEmpty(const QString& S);
bool fnIsNotEmpty(Integer V);
QString fnBoolToText(bool B); // "TRUE" / "FALSE"
bool fnIsNotFalseText(const QString& S);
