/*
 * Three constant tables describe the database objects, and the functions after them pick rows from
 * those tables and turn each row into the text of one SQL statement. A caller maps its data type
 * to a variant with variantOfDataType, asks triggersOf or foreignKeysOf for the matching rows, and
 * hands each row to alterStatement, dropStatement or addStatement; index rows need no such choice.
 * Nothing here opens a database or keeps state between calls. The selections hold pointers into
 * the tables, so they stay valid for the whole run and nobody frees them. A foreign key has to be
 * dropped before it can be added again, and both texts come from the same row.
 */
#pragma once
// The triggers, indexes and foreign keys that the conversion of old data switches off while it
// loads the dumped rows and switches on again afterwards, kept once as data: the conversion's
// statements and the schema of the initial databases (schema/) are both made from these lists, so
// the two cannot drift apart.
//
// Header only, with no dependency beyond Qt Core, because the schema applier (which does not link
// the program's libraries) builds the initial databases from it.
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <vector>

namespace convertobjects {

// Which initial database a list entry belongs to.
enum Variant : unsigned char { General = 1, Medical = 2, Both = General | Medical };

// Switch values of the three operations: 0 off, 1 on.
inline QString switchWord(int ASwitch) {
    // Only 0 gives INACTIVE; every other value, also 2 or -1, gives ACTIVE. A caller that wants no
    // statement for an unknown switch has to decide that before it comes here.
    return ASwitch == 0 ? QStringLiteral("INACTIVE") : QStringLiteral("ACTIVE");
}

// One row of the trigger list. The rows are filled by position, so a new field belongs at the end
// or every row must change. The strings are literals and are not owned.
struct TriggerDef {
    // Goes into the statement exactly as written here, between double quotes. SQL compares quoted
    // names with regard to case, so the spelling must match the database to the letter, odd forms
    // included.
    const char* name;
    // Cannot be worked out from the trigger name: KAMOKUSZ_AFTER_INSET fires on KAMOKU_SZ and
    // SWKSEARCH_BEFORE_INSERT on SWK_SEARCH. ALTER TRIGGER itself needs just the trigger name.
    const char* table; // the table the trigger fires on (the name abbreviates some)
    // A bit mask, not a plain choice: triggersOf tests it with &, so Both (3) matches a request
    // for General (1) as well as one for Medical (2).
    Variant variant;
};

// In the order the conversion switches them; INSET is spelled so in the databases.
inline constexpr TriggerDef kTriggers[] = {
    {"ACCDEF1_AFTER_UPDATE", "ACCDEF1", Both},
    {"ACCVERSION_AFTER_UPDATE", "ACCVERSION", Both},
    {"BUMONMST_AFTER_INSET", "BUMONMST", General},
    {"BUMONMST_AFTER_INSET2", "BUMONMST", Both},
    {"BUMONMST_BEFORE_DELETE", "BUMONMST", Both},
    {"CASHFMKU_BEFORE_INSERT", "CASHFMKU", Both},
    {"CASHFMST_BEFORE_INSERT", "CASHFMST", Both},
    {"HOJOMST_BEFORE_INSERT", "HOJOMST", Both},
    {"HOJOMST_AFTER_UPDATE", "HOJOMST", Both},
    {"HOJOMST_BEFORE_DELETE", "HOJOMST", Both},
    {"KAKOZAN_AFTER_UPDATE", "KAKOZAN", Both},
    {"KAMOKUMST_BEFORE_INSERT", "KAMOKUMST", Both},
    {"KAMOKUMST_AFTER_INSERT", "KAMOKUMST", Both},
    {"KAMOKUMST_AFTER_UPDATE", "KAMOKUMST", Both},
    {"KAMOKUMST_AFTER_UPDATE2", "KAMOKUMST", Both},
    {"KAMOKUMST_AFTER_UPDATE3", "KAMOKUMST", General},
    {"KAMOKUMST_BEFORE_DELETE", "KAMOKUMST", Both},
    {"KAMOKUSZ_AFTER_INSET", "KAMOKU_SZ", Both},
    {"KAMOKUSZ_AFTER_INSET505", "KAMOKU_SZ", Both},
    {"KAMOKUSZ_AFTER_UPDATE", "KAMOKU_SZ", Both},
    {"KAMOKUSZ_AFTER_DELETE2", "KAMOKU_SZ", Both},
    {"KOBETU_AFTER_INSET", "KOBETU", General},
    {"KSSETSWK_BEFORE_INSERT", "KS_SETSWK", Both},
    {"KSSETSWKINIT_BEFORE_INSERT", "KS_SETSWK_INIT", Both},
    {"MADOBUN_BEFORE_INSERT", "MADOBUN", Both},
    {"MADOTEK_BEFORE_INSERT", "MADOTEK", Both},
    {"OPDEFSISETU_AFTER_DELETE", "OPDEFSISETU", Both},
    {"SISETUBUM_AFTER_INSET", "SISETUBUM", Both},
    {"SISETUBUM_AFTER_INSET2", "SISETUBUM", Both},
    {"SISETUBUM_AFTER_DELETE", "SISETUBUM", Both},
    {"SISETUBUM_AFTER_DELETE2", "SISETUBUM", Both},
    {"SISETUMST_BEFORE_INSERT", "SISETUMST", Medical},
    {"SISETUMST_AFTER_INSERT", "SISETUMST", Both},
    {"SISETUMST_AFTER_DELETE", "SISETUMST", Both},
    {"SISETUMST_AFTER_INSERT2", "SISETUMST", Both},
    {"SISETUMST_AFTER_INSERT3", "SISETUMST", Both},
    {"SISETUMST_BEFORE_UPDATE", "SISETUMST", Medical},
    {"SIWAKE_AFTER_INSERT", "SIWAKE", Both},
    {"SIWAKE_BEFORE_UPDATE", "SIWAKE", Both},
    {"SIWAKE_AFTER_UPDATE", "SIWAKE", Both},
    {"SIWAKE2_AFTER_INSERT", "SIWAKE2", Both},
    {"SIWAKE2_AFTER_UPDATE", "SIWAKE2", Both},
    {"SWKDIC_BEFORE_INSERT", "SWKDIC", Both},
    {"SWKDICTI_BEFORE_INSERT", "SWKDICTI", Both},
    {"SWKSEARCH_BEFORE_INSERT", "SWK_SEARCH", Both},
    {"TEKDIC_BEFORE_INSERT", "TEKDIC", Both},
    {"TEKDICTI_BEFORE_INSERT", "TEKDICTI", Both},
    {"TEKDICTI_2_BEFORE_INSERT", "TEKDICTI_2", Both},
    {"TEKDIC_2_BEFORE_INSERT", "TEKDIC_2", Both},
    {"TORDIC_BEFORE_INSERT", "TORDIC", Both},
    {"TORDICTI_BEFORE_INSERT", "TORDICTI", Both},
    {"TORDICTI_2_BEFORE_INSERT", "TORDICTI_2", Both},
    {"TORDIC_2_BEFORE_INSERT", "TORDIC_2", Both},
};

// One row of the index list. It has no variant field, unlike TriggerDef, because the same indexes
// are switched for either variant; an index that just one variant holds could not be expressed
// here.
struct IndexDef {
    const char* name;
    const char* table;
    // The order is the key order of the index, so "KCODE,MNUM" and "MNUM,KCODE" would be different
    // indexes. There is no blank after a comma, the same form that quotedList splits.
    const char* columns; // comma-separated
    // True for the three indexes on SWKREC whose names end in D01. IDX_SIWAKE2_A01 is also on
    // SWKREC but ascending, so the column does not tell the direction.
    bool descending;
};

// In the order the conversion switches them, the same for every data type.
inline constexpr IndexDef kIndexes[] = {
    {"IDX_KAKOZAN_A01", "KAKOZAN", "NENDO,SCODE,KCODE", false},
    {"IDX_KAKOZAN_A02", "KAKOZAN", "KCODE,HCODE", false},
    {"IDX_KAMOKU_MS_A01", "KAMOKU_MS", "KCODE,MNUM", false},
    {"IDX_KAMOKU_MS_A02", "KAMOKU_MS", "BCODE,KCODE", false},
    {"IDX_KAMOKU_SZ_A01", "KAMOKU_SZ", "KCODE,HCODE", false},
    {"IDX_KAMOKU_SZ_A02", "KAMOKU_SZ", "BCODE,KCODE", false},
    {"IDX_KAKOSIWAKE1_A01", "KAKOSIWAKE1", "KCODE,MNUM", false},
    {"IDX_KAKOSIWAKE1_D01", "KAKOSIWAKE1", "SWKREC", true},
    {"IDX_KAKOSIWAKE2_A01", "KAKOSIWAKE2", "KCODE,MNUM", false},
    {"IDX_KAKOSIWAKE2_D01", "KAKOSIWAKE2", "SWKREC", true},
    {"IDX_SIWAKE_A01", "SIWAKE", "KCODE,MNUM", false},
    {"IDX_SIWAKE_D01", "SIWAKE", "SWKREC", true},
    {"IDX_SIWAKE2_A01", "SIWAKE2", "SWKREC", false},
};

// What happens to the own rows when the referenced row changes or goes. None and NoAction are kept
// apart because they give different texts: None leaves the whole clause out and the database
// applies its default, while NoAction writes NO ACTION.
enum class Rule : unsigned char { None, Cascade, NoAction, SetNull };

// One row of the constraint list, filled by position. Two neighbouring fields of the same type can
// be swapped without a compile error, which concerns the two column lists and the two rules above
// all. The variant is not stored here; variantOf works it out from the name and the table.
struct ForeignKeyDef {
    // Does double duty: it is the constraint's name in the database and, without its last part,
    // normally the table's name. Renaming a constraint can therefore move it to another table and
    // to another variant.
    const char* name;
    // Paired by position with refColumns. In AOPRO_KAMOKU_YOSAN_C01 the columns
    // FSCODE,FKCODE,FHCODE,FBCODE point to SCODE,KCODE,HCODE,BCODE; exchanging two of them on one
    // side only would tie FKCODE to the wrong column.
    const char* columns; // own columns, comma-separated, in the order of the referenced ones
    const char* refTable;
    // Must list as many columns as the own side, and SQL requires them to be a primary or unique
    // key of refTable.
    const char* refColumns;
    // Comes before onDelete in each row, so "rules::C, rules::S" means that a changed key is
    // passed on to the own rows and a deleted one leaves them with null.
    Rule onUpdate;
    // With SetNull the own columns have to accept null, otherwise deleting the referenced row
    // fails. With Cascade the own rows are deleted along with it.
    Rule onDelete;
    // Last and with a default, so that a row can simply leave it off; null tells tableOf to use
    // the name. TANAOROSI_C02 needs it, because its name alone would give TANAOROSI while the
    // table is TANAOROSI_HOSEI.
    const char* table = nullptr; // only where the table is not the name without its last "_" part
};

namespace rules {
// Short forms that keep the rows of the list on one line. They sit in a namespace of their own so
// that such short names do not spread into the code that includes this header. N and X are easily
// mixed up: N writes NO ACTION, X writes no clause at all.
inline constexpr Rule C = Rule::Cascade, N = Rule::NoAction, S = Rule::SetNull, X = Rule::None;
}

// Every constraint, grouped as the referenced table and columns and the rules group them.
inline constexpr ForeignKeyDef kForeignKeys[] = {
    // clang-format off
    {"AOPRO_KANSA_KOMOKU_ITEMS_C01", "FGROUP,FNO", "AOPRO_KANSA_KOMOKU", "FGROUP,FNO", rules::C, rules::C},

    {"KEIEIKEIKAKU_CF_C01", "FYOSAN_ID", "AOPRO_YOSAN_KANRI", "FYOSAN_ID", rules::C, rules::C},
    {"KEIEIKEIKAKU_PL_C01", "FYOSAN_ID", "AOPRO_YOSAN_KANRI", "FYOSAN_ID", rules::C, rules::C},

    {"ACCDEF5_C02", "BCODE", "BUMONMST", "BCODE", rules::C, rules::C},
    {"AOPRO_KANSA_KOMOKU_ITEMS_C02", "FBCODE", "BUMONMST", "BCODE", rules::C, rules::C},
    {"GROUPLIST_C01", "BCODE", "BUMONMST", "BCODE", rules::C, rules::C},
    {"HIKAKU_BUMON_C02", "BCODE", "BUMONMST", "BCODE", rules::C, rules::C},
    {"KAMOKU_SZ_C04", "BCODE", "BUMONMST", "BCODE", rules::C, rules::C},
    {"KAMOKU_TAX_C02", "BCODE", "BUMONMST", "BCODE", rules::C, rules::C},
    {"MADOTEKIYO_NONDISPLAY_C02", "FBCODE", "BUMONMST", "BCODE", rules::C, rules::C},
    {"SISETUBUM_C02", "BCODE", "BUMONMST", "BCODE", rules::C, rules::C},
    {"TANAOROSI_C02", "BCODE", "BUMONMST", "BCODE", rules::C, rules::C, "TANAOROSI_HOSEI"},
    {"YOSOKUINF_C02", "BCODE", "BUMONMST", "BCODE", rules::C, rules::C},

    {"AOPRO_KANSA_KOMOKU_C01", "FBCODE", "BUMONMST", "BCODE", rules::C, rules::S},
    {"KANSA_ITEM_C04", "MOT_BCODE", "BUMONMST", "BCODE", rules::C, rules::S},
    {"KANSA_ITEM_C06", "TOZ_BCODE", "BUMONMST", "BCODE", rules::C, rules::S},
    {"KARIIRE_MEISAI_C04", "FBCODE_HENSAI", "BUMONMST", "BCODE", rules::C, rules::S},
    {"KARIIRE_MEISAI_C05", "FBCODE_KARIIRE", "BUMONMST", "BCODE", rules::C, rules::S},
    {"KARIIRE_MEISAI_C06", "FBCODE_RISOKU", "BUMONMST", "BCODE", rules::C, rules::S},
    {"MEISAI_JYOKEN_RULE_C04", "FBCODE", "BUMONMST", "BCODE", rules::C, rules::S},
    {"MEISAI_JYOKEN_RULE_C06", "FR_BCODE", "BUMONMST", "BCODE", rules::C, rules::S},
    {"SWKDIC_C04", "L_BCODE", "BUMONMST", "BCODE", rules::C, rules::S},
    {"SWKDIC_C07", "R_BCODE", "BUMONMST", "BCODE", rules::C, rules::S},
    {"TEKDIC_C04", "KAR_BCODE", "BUMONMST", "BCODE", rules::C, rules::S},
    {"TEKDIC_C06", "KAS_BCODE", "BUMONMST", "BCODE", rules::C, rules::S},
    {"TEKDIC_2_C04", "KAR_BCODE", "BUMONMST", "BCODE", rules::C, rules::S},
    {"TEKDIC_2_C06", "KAS_BCODE", "BUMONMST", "BCODE", rules::C, rules::S},
    {"TORDIC_C05", "KAR_BCODE", "BUMONMST", "BCODE", rules::C, rules::S},
    {"TORDIC_C07", "KAS_BCODE", "BUMONMST", "BCODE", rules::C, rules::S},
    {"TORDIC_2_C04", "KAR_BCODE", "BUMONMST", "BCODE", rules::C, rules::S},
    {"TORDIC_2_C06", "KAS_BCODE", "BUMONMST", "BCODE", rules::C, rules::S},

    {"CASHFMKU_C01", "CM_REC", "CASHFMST", "CM_REC", rules::C, rules::C},

    {"CHOUBO_HOJO_C01", "CHOUBO_NO", "CHOUBO", "CHOUBO_NO", rules::C, rules::C},

    {"KAMOKUMST_C01", "EXT1_A3", "EXTERA3", "REC", rules::C, rules::S},
    {"KAMOKUMST_C02", "EXT1_A4", "EXTERA4", "REC", rules::C, rules::S},
    {"KAMOKUMST_C03", "EXT1_KS", "EXTERKS", "REC", rules::C, rules::S},

    {"GROUPLIST_C02", "GCODE", "GROUPMST", "GCODE", rules::C, rules::C},
    {"HIKAKU_GROUP_C02", "GCODE", "GROUPMST", "GCODE", rules::C, rules::C},

    {"HIKAKU_BUMON_C01", "PCODE", "HIKAKU_PATTERN", "PCODE", rules::C, rules::C},
    {"HIKAKU_GROUP_C01", "PCODE", "HIKAKU_PATTERN", "PCODE", rules::C, rules::C},

    {"HIKAKU_SISETU_C01", "PCODE", "HIKAKU_SISETU_PATTERN", "PCODE", rules::C, rules::C},
    {"HIKAKU_SISETU_GROUP_C01", "PCODE", "HIKAKU_SISETU_PATTERN", "PCODE", rules::C, rules::C},

    {"AOPRO_KANSA_KOMOKU_ITEMS_C03", "FKCODE,FHCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::C},
    {"CHOUBO_HOJO_C02", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::C},
    {"GAIKYOSYO_ITEM_C01", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::C},
    {"KAMOKU_KOSEI_GROUP_C01", "FKCODE,FHCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::C},
    {"KAMOKU_SZ_C03", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::C},

    {"KS_SISAN_C02", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::N},

    {"AOPRO_KANSA_KOMOKU_C02", "FKCODE,FHCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"KANSA_ITEM_C03", "MOT_KCODE,MOT_HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"KANSA_ITEM_C05", "TOZ_KCODE,TOZ_HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"KARIIRE_MEISAI_C01", "FKCODE_HENSAI,FHCODE_HENSAI", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"KARIIRE_MEISAI_C02", "FKCODE_KARIIRE,FHCODE_KARIIRE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"KARIIRE_MEISAI_C03", "FKCODE_RISOKU,FHCODE_RISOKU", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"KS_SETSWK_C03", "BAIEKIKCODE,BAIEKIHCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"KS_SETSWK_C04", "BAISONKCODE,BAISONHCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"KS_SETSWK_C05", "JIGYOUNUSI_KCODE,JIGYOUNUSI_HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"KS_SETSWK_C06", "JYOSONKCODE,JYOSONHCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"KS_SETSWK_C07", "RUIKEIKCODE,RUIKEIHCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"KS_SETSWK_C08", "SYOKYAKU1_KCODE,SYOKYAKU1_HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"KS_SETSWK_C09", "SYOKYAKU2_KCODE,SYOKYAKU2_HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"KS_SISAN_C03", "SIHAKCODE,SIHAHCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"KS_SISAN_C04", "SYUNYUKCODE,SYUNYUHCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"MADOTEK_C02", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"MADOTEK_C03", "P_KCODE,P_HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"MDT_HIKIATE_C03", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"MDT_HOJOKIN_C03", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"MDT_KARIIRE_C03", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"MDT_KASITUKE_C03", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"MDT_OTGENKA_C03", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"MDT_OTHIKI_C03", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"MDT_OTTSUMI_C03", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"MEISAI_FILE_PATTERN_C01", "FKCODE,FHCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"MEISAI_JYOKEN_RULE_C03", "FKCODE,FHCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"MEISAI_JYOKEN_RULE_C05", "FR_KCODE,FR_HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"SWKDIC_C03", "L_KCODE,L_HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"SWKDIC_C06", "R_KCODE,R_HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"TEKDIC_C03", "KAR_KCODE,KAR_HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"TEKDIC_C05", "KAS_KCODE,KAS_HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"TEKDIC_2_C03", "KAR_KCODE,KAR_HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"TEKDIC_2_C05", "KAS_KCODE,KAS_HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"TORDIC_C04", "KAR_KCODE,KAR_HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"TORDIC_C06", "KAS_KCODE,KAS_HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"TORDIC_2_C03", "KAR_KCODE,KAR_HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"TORDIC_2_C05", "KAS_KCODE,KAS_HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"UTIWAKE01_C01", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"UTIWAKE03_C01", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"UTIWAKE04A_C01", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"UTIWAKE04B_C01", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"UTIWAKE09_C01", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},
    {"UTIWAKE10_C01", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S, "UTIWAKE10A"},
    {"UTIWAKE11_C01", "KCODE,HCODE", "HOJOMST", "KCODE,HCODE", rules::C, rules::S},

    {"KS_SETSWK_INIT_C01", "KCODE", "KAMOKUMST", "KCODE", rules::C, rules::X},
    {"KS_SETSWK_INIT_C02", "BAIEKIKCODE", "KAMOKUMST", "KCODE", rules::C, rules::X},
    {"KS_SETSWK_INIT_C03", "BAISONKCODE", "KAMOKUMST", "KCODE", rules::C, rules::X},
    {"KS_SETSWK_INIT_C04", "JIGYOUNUSI_KCODE", "KAMOKUMST", "KCODE", rules::C, rules::X},
    {"KS_SETSWK_INIT_C05", "JYOSONKCODE", "KAMOKUMST", "KCODE", rules::C, rules::X},
    {"KS_SETSWK_INIT_C06", "RUIKEIKCODE", "KAMOKUMST", "KCODE", rules::C, rules::X},
    {"KS_SETSWK_INIT_C07", "SYOKYAKU1_KCODE", "KAMOKUMST", "KCODE", rules::C, rules::X},
    {"KS_SETSWK_INIT_C08", "SYOKYAKU2_KCODE", "KAMOKUMST", "KCODE", rules::C, rules::X},

    {"CASHFMKU_C02", "CF_KCODE", "KAMOKUMST", "KCODE", rules::C, rules::C},
    {"CHOUBO_C01", "KCODE", "KAMOKUMST", "KCODE", rules::C, rules::C},
    {"HOJOMST_C01", "KCODE", "KAMOKUMST", "KCODE", rules::C, rules::C},
    {"KAMOKU_SZ_C02", "KCODE", "KAMOKUMST", "KCODE", rules::C, rules::C},
    {"KS_SETSWK_C02", "KCODE", "KAMOKUMST", "KCODE", rules::C, rules::C},
    {"QM_KMKGROUP_C01", "KCODE", "KAMOKUMST", "KCODE", rules::C, rules::C},
    {"MSD_HOUKOKU_LO2_C02", "KCODE", "KAMOKUMST", "KCODE", rules::C, rules::C},

    {"ACCDEF2_C01", "KCODE", "KAMOKUMST", "KCODE", rules::C, rules::N},

    {"MDT_HIKIATE_C02", "KCODE", "KAMOKUMST", "KCODE", rules::C, rules::S},
    {"MDT_HOJOKIN_C02", "KCODE", "KAMOKUMST", "KCODE", rules::C, rules::S},
    {"MDT_KARIIRE_C02", "KCODE", "KAMOKUMST", "KCODE", rules::C, rules::S},
    {"MDT_KASITUKE_C02", "KCODE", "KAMOKUMST", "KCODE", rules::C, rules::S},
    {"MDT_KOTEI_C02", "KCODE", "KAMOKUMST", "KCODE", rules::C, rules::S},
    {"MDT_OTGENKA_C02", "KCODE", "KAMOKUMST", "KCODE", rules::C, rules::S},
    {"MDT_OTHIKI_C02", "KCODE", "KAMOKUMST", "KCODE", rules::C, rules::S},
    {"MDT_OTMUKOTEI_C02", "KCODE", "KAMOKUMST", "KCODE", rules::C, rules::S},
    {"MDT_OTTSUMI_C02", "KCODE", "KAMOKUMST", "KCODE", rules::C, rules::S},
    {"MDT_OTYUKOTEI_C02", "KCODE", "KAMOKUMST", "KCODE", rules::C, rules::S},

    {"AOPRO_KAMOKU_YOSAN_C01", "FSCODE,FKCODE,FHCODE,FBCODE", "KAMOKU_SZ", "SCODE,KCODE,HCODE,BCODE", rules::C, rules::C},
    {"KAKOZAN_C01", "SCODE,KCODE,HCODE,BCODE", "KAMOKU_SZ", "SCODE,KCODE,HCODE,BCODE", rules::C, rules::C},
    {"KAMOKU_MS_C01", "SCODE,KCODE,HCODE,BCODE", "KAMOKU_SZ", "SCODE,KCODE,HCODE,BCODE", rules::C, rules::C},

    {"KAKOSIWAKE1_C01", "SCODE,KCODE,HCODE,BCODE", "KAMOKU_SZ", "SCODE,KCODE,HCODE,BCODE", rules::C, rules::N},
    {"KAKOSIWAKE1_C03", "SCODE,R_KCODE,R_HCODE,R_BCODE", "KAMOKU_SZ", "SCODE,KCODE,HCODE,BCODE", rules::C, rules::N},
    {"KAKOSIWAKE2_C01", "SCODE,KCODE,HCODE,BCODE", "KAMOKU_SZ", "SCODE,KCODE,HCODE,BCODE", rules::C, rules::N},
    {"KAKOSIWAKE2_C03", "SCODE,R_KCODE,R_HCODE,R_BCODE", "KAMOKU_SZ", "SCODE,KCODE,HCODE,BCODE", rules::C, rules::N},
    {"SIWAKE_C01", "SCODE,KCODE,HCODE,BCODE", "KAMOKU_SZ", "SCODE,KCODE,HCODE,BCODE", rules::C, rules::N},
    {"SIWAKE_C03", "SCODE,R_KCODE,R_HCODE,R_BCODE", "KAMOKU_SZ", "SCODE,KCODE,HCODE,BCODE", rules::C, rules::N},

    {"KARIIRE_HENSAI_YOTEIHYO_C01", "FID", "KARIIRE_MEISAI", "FID", rules::C, rules::C},

    {"KES_HENDOUKAMOKU_C01", "REC", "KES_HENDOUKEISAN", "REC", rules::C, rules::C},

    {"KOBETU_GROUPLIST_C02", "KOBETUCODE", "KOBETU", "KOBETUCODE", rules::C, rules::C},
    {"KOBETU_KAMOKU_C01", "KOBETUCODE", "KOBETU", "KOBETUCODE", rules::C, rules::C},

    {"KOBETU_GROUPLIST_C01", "GROUPCODE", "KOBETU_GROUP", "GROUPCODE", rules::C, rules::C},

    {"KSBUMONHB_C01", "KS_REC", "KS_SISAN", "REC", rules::X, rules::C, "KS_BUMONHB"},

    {"KS_DAICHO_C01", "REC", "KS_SISAN", "REC", rules::C, rules::C},

    {"MADOTEK_C01", "MBREC", "MADOBUN", "REC", rules::C, rules::C},

    {"MADOTEKIYO_NONDISPLAY_C01", "FTEKREC", "MADOTEK", "REC", rules::C, rules::C},

    {"MEISAI_JYOKEN_RULE_C01", "FID", "MEISAI_FILE_PATTERN", "FID", rules::C, rules::C},
    {"MEISAI_TEKIYO_MAP_C01", "FID", "MEISAI_FILE_PATTERN", "FID", rules::C, rules::C},

    {"MK_SISANHYO_KLIST_C01", "CODE", "MK_SISANHYO", "CODE", rules::C, rules::C},

    {"MSD_HOUKOKU_LO2_C01", "CODE", "MSD_HOUKOKU_LO1", "CODE", rules::C, rules::C},

    {"KSBUMONHB_C02", "SCODE,BCODE", "SISETUBUM", "SCODE,BCODE", rules::C, rules::C, "KS_BUMONHB"},

    {"HIKAKU_SISETU_GROUP_C02", "GCODE", "SISETUGROUP", "GCODE", rules::C, rules::C},
    {"SISETUGROUPLIST_C01", "GCODE", "SISETUGROUP", "GCODE", rules::C, rules::C},

    {"ACCDEF5_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"HIKAKU_SISETU_C02", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"KAMOKU_SZ_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"KAMOKU_TAX_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"KS_SETSWK_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"KS_TRANSSWK_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"MADOBUN_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"MDT_CHUUKI_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"MDT_CONT_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"MDT_HIKIATE_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"MDT_HOJOKIN_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"MDT_HONBU_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"MDT_JUNSISAN_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"MDT_KARIIRE_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"MDT_KASITUKE_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"MDT_KOTEI_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"MDT_KYUYO_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"MDT_OTGENKA_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"MDT_OTHIKI_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"MDT_OTMUKOTEI_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"MDT_OTTSUMI_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"MDT_OTYUKOTEI_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"MDT_TANPO_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"MEISAI_JYOKEN_RULE_C02", "FSCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"MEISAI_TEKIYO_MAP_C02", "FSCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"MSD_HOUKOKU_GYOUMU_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"OPDEFSISETU_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"OPLICENSE_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"SISETREG_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"SISETUBUM_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"SISETUGROUPLIST_C02", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"SWKDIC_C02", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"SWKDICTI_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"TANAOROSI_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C, "TANAOROSI_HOSEI"},
    {"TEKDIC_C02", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"TEKDICTI_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"TEKDICTI_2_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"TEKDIC_2_C02", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"TORDIC_C03", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"TORDICTI_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"TORDICTI_2_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"TORDIC_2_C02", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},
    {"YOSOKUINF_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::C},

    {"KS_SISAN_C01", "SCODE", "SISETUMST", "SCODE", rules::C, rules::N},

    {"SIWAKE2_C01", "REC", "SIWAKE", "REC", rules::C, rules::C},

    {"SWKDIC_C01", "PAGENUM", "SWKDICTI", "REC", rules::C, rules::C},

    {"KANSA_ITEM_C01", "SWK_KENSAKU", "SWK_SEARCH", "REC", rules::C, rules::S},
    {"KANSA_ITEM_C02", "MOT_KENSAKU", "SWK_SEARCH", "REC", rules::C, rules::S},

    {"SWKDIC_C05", "L_TAXCODE", "TAXMST", "TAX_CODE", rules::C, rules::X},
    {"SWKDIC_C08", "R_TAXCODE", "TAXMST", "TAX_CODE", rules::C, rules::X},

    {"KAKOSIWAKE1_C02", "TAXCODE", "TAXMST", "TAX_CODE", rules::C, rules::N},
    {"KAKOSIWAKE1_C04", "R_TAXCODE", "TAXMST", "TAX_CODE", rules::C, rules::N},
    {"KAKOSIWAKE2_C02", "TAXCODE", "TAXMST", "TAX_CODE", rules::C, rules::N},
    {"KAKOSIWAKE2_C04", "R_TAXCODE", "TAXMST", "TAX_CODE", rules::C, rules::N},
    {"KAMOKUMST_C04", "TAX_LCODE", "TAXMST", "TAX_CODE", rules::C, rules::N},
    {"KAMOKUMST_C05", "TAX_RCODE", "TAXMST", "TAX_CODE", rules::C, rules::N},
    {"SIWAKE_C02", "TAXCODE", "TAXMST", "TAX_CODE", rules::C, rules::N},
    {"SIWAKE_C04", "R_TAXCODE", "TAXMST", "TAX_CODE", rules::C, rules::N},

    {"TORDIC_C01", "TEKCODE", "TEKDIC", "TEKCODE", rules::C, rules::S},

    {"TEKDIC_C01", "CREC", "TEKDICTI", "CREC", rules::C, rules::C},

    {"TEKDIC_2_C01", "CREC", "TEKDICTI_2", "CREC", rules::C, rules::C},

    {"TORDIC_C02", "CREC", "TORDICTI", "CREC", rules::C, rules::C},

    {"TORDIC_2_C01", "CREC", "TORDICTI_2", "CREC", rules::C, rules::C},
    // clang-format on
};

// Constraints that only the general initial databases hold.
inline constexpr const char* kGeneralOnlyForeignKeys[] = {
    "KES_HENDOUKAMOKU_C01", "KOBETU_GROUPLIST_C01", "KOBETU_GROUPLIST_C02", "KOBETU_KAMOKU_C01"};

// Tables whose constraints only the medical initial database holds.
inline constexpr const char* kMedicalOnlyTables[] = {
    "MDT_CHUUKI", "MDT_CONT",     "MDT_HIKIATE",   "MDT_HOJOKIN",       "MDT_HONBU",
    "MDT_JUNSISAN", "MDT_KARIIRE", "MDT_KASITUKE",  "MDT_KOTEI",         "MDT_KYUYO",
    "MDT_OTGENKA",  "MDT_OTHIKI",  "MDT_OTMUKOTEI", "MDT_OTTSUMI",       "MDT_OTYUKOTEI",
    "MDT_TANPO",    "MK_SISANHYO_KLIST", "MSD_HOUKOKU_GYOUMU", "MSD_HOUKOKU_LO2"};

// The table a constraint belongs to: its name without the last "_" part, unless it names one.
inline QString tableOf(const ForeignKeyDef& AKey) {
    // A table given in the row wins over the name, so this test has to come first: KSBUMONHB_C01
    // gives KS_BUMONHB, not KSBUMONHB.
    if (AKey.table)
        return QString::fromLatin1(AKey.table);
    const QString name = QString::fromLatin1(AKey.name);
    // Cuts at the last underscore because table names contain underscores too. KAMOKU_SZ_C04 has
    // its last one at position 9, which leaves KAMOKU_SZ; cutting at the first would leave KAMOKU.
    // A name without any underscore gives -1, for which left returns the whole name.
    return name.left(name.lastIndexOf(QLatin1Char('_')));
}

// Decides by exclusion: a constraint named in the general list is General, one whose table is in
// the medical list is Medical, and whatever is in neither list is Both. The trigger rows carry
// their variant themselves, but here a new constraint that belongs to one variant must also be
// entered in one of the two lists, or its statements will be produced for the other variant as
// well.
inline Variant variantOf(const ForeignKeyDef& AKey) {
    // Matches whole constraint names, so another constraint on the same table would not be covered
    // by an entry here. strcmp compares the characters; comparing the pointers would depend on
    // whether equal literals share storage.
    for (const char* name : kGeneralOnlyForeignKeys)
        if (std::strcmp(name, AKey.name) == 0)
            return General;
    // Uses the resolved table rather than the constraint name, so the comparison below also holds
    // for a row that names its table itself.
    const QString table = tableOf(AKey);
    // One entry covers every constraint of its table: MDT_HIKIATE makes MDT_HIKIATE_C01, C02 and
    // C03 medical together.
    for (const char* t : kMedicalOnlyTables)
        if (table == QLatin1String(t))
            return Medical;
    return Both;
}

// The general variant serves the data types 1 and 2, the medical one every other.
inline Variant variantOfDataType(int ADataType) {
    // There is no value for an unknown type: 0 or -1 gives Medical just as 3 does. A caller that
    // must refuse such a type has to check it beforehand.
    return ADataType == 1 || ADataType == 2 ? General : Medical;
}

// Returns pointers to the matching rows in the order of the list, which is the order of switching.
// Asking for Both returns the entire list, since each row has at least one of the two bits set.
inline std::vector<const TriggerDef*> triggersOf(Variant AVariant) {
    std::vector<const TriggerDef*> out;
    // The loop variable must stay a reference, because its address is kept; with a copy the stored
    // pointers would dangle. For Medical, BUMONMST_AFTER_INSET is skipped as 1 & 2 is 0, while
    // BUMONMST_AFTER_INSET2 is taken as 3 & 2 is 2.
    for (const TriggerDef& t : kTriggers)
        if (t.variant & AVariant)
            out.push_back(&t);
    return out;
}

// The variant's constraints in ascending order of table name and then constraint name, by
// character codes; dropping and adding use the same order.
inline std::vector<const ForeignKeyDef*> foreignKeysOf(Variant AVariant) {
    std::vector<const ForeignKeyDef*> out;
    // The rows are grouped by the table they refer to, not by their own table, so what is
    // collected here is not yet in the promised order. As with the triggers, the address of the
    // row itself is stored, hence the reference.
    for (const ForeignKeyDef& k : kForeignKeys)
        if (variantOf(k) & AVariant)
            out.push_back(&k);
    // The sort is not stable, but that does not show as long as each constraint name occurs once:
    // two different rows then never compare equal, and the order does not depend on where a row
    // stands in the list.
    std::sort(out.begin(), out.end(), [](const ForeignKeyDef* a, const ForeignKeyDef* b) {
        // Both byte arrays are held in variables because strcmp reads their buffers on the next
        // line; pointers taken from temporaries would be invalid by then.
        const QByteArray ta = tableOf(*a).toLatin1(), tb = tableOf(*b).toLatin1();
        // The table decides first, which is not the same as sorting by constraint name.
        // TEKDIC_2_C01 comes before TEKDIC_C01 by name, since "2" is below "C", but the table
        // TEKDIC comes before TEKDIC_2. By character codes the underscore (95) follows the
        // capitals (65 to 90), so TEKDICTI stands between these two; a comparison by language
        // rules could place them differently.
        if (const int c = std::strcmp(ta.constData(), tb.constData()); c != 0)
            return c < 0;
        // Within a table the numbers have two digits, so comparing characters gives C01, C02 and
        // so on up to C10 in numeric order. With unpadded numbers C10 would come before C2.
        return std::strcmp(a->name, b->name) < 0;
    });
    return out;
}

// Puts the name between double quotes and changes nothing inside it. A quote within the name would
// not be doubled, so this suits names like those in the lists, which contain none. Quoting also
// makes the case of the letters count.
inline QString quoted(const QString& AName) { return QLatin1Char('"') + AName + QLatin1Char('"'); }

// Turns "KCODE,HCODE" into "KCODE", "HCODE" with each name quoted on its own; quoting the whole
// string would make it a single column name. Blanks are not trimmed, so one after a comma in the
// list would become part of the column name. An empty string would give one empty quoted name, not
// an empty list.
inline QString quotedList(const char* AColumns) {
    QStringList cols = QString::fromLatin1(AColumns).split(QLatin1Char(','));
    // Works on a reference so that the quoted name replaces the plain one in the list.
    for (QString& c : cols)
        c = quoted(c);
    return cols.join(QStringLiteral(", "));
}

// Gives the words that follow ON UPDATE or ON DELETE. None gives an empty string, so addStatement
// tests for it first; otherwise the clause would end without an action and the statement would be
// invalid.
inline QString ruleText(Rule ARule) {
    switch (ARule) {
    case Rule::Cascade: return QStringLiteral("CASCADE");
    case Rule::NoAction: return QStringLiteral("NO ACTION");
    case Rule::SetNull: return QStringLiteral("SET NULL");
    // Listed by name instead of a default branch, so that a compiler with switch warnings on can
    // report a rule added later without a text.
    case Rule::None: break;
    }
    return {};
}

// "ALTER TRIGGER" or "ALTER INDEX" with the name in double quotes and the switch word.
inline QString alterStatement(const QString& AHead, const char* AName, int ASwitch) {
    // With "ALTER INDEX", IDX_SIWAKE_A01 and 0 the result is ALTER INDEX "IDX_SIWAKE_A01"
    // INACTIVE. The head is taken as it is, and no semicolon is added.
    return AHead + QLatin1Char(' ') + quoted(QString::fromLatin1(AName)) + QLatin1Char(' ') + switchWord(ASwitch);
}

// Names the table as well as the constraint, as ALTER TABLE demands: KSBUMONHB_C01 gives ALTER
// TABLE "KS_BUMONHB" DROP CONSTRAINT "KSBUMONHB_C01". Dropping a constraint that the database does
// not hold is an error, so the rows should come from foreignKeysOf with the variant of that
// database. There is no semicolon at the end, unlike in addStatement.
inline QString dropStatement(const ForeignKeyDef& AKey) {
    return QStringLiteral("ALTER TABLE ") + quoted(tableOf(AKey)) + QStringLiteral(" DROP CONSTRAINT ") +
           quoted(QString::fromLatin1(AKey.name));
}

// Builds the full definition from the row, since a dropped constraint leaves nothing in the
// database to restore it from. Adding a foreign key makes the database check the rows already
// present, so this statement belongs after the loading, and it fails if a row refers to a missing
// key.
inline QString addStatement(const ForeignKeyDef& AKey) {
    QString s = QStringLiteral("ALTER TABLE ") + quoted(tableOf(AKey)) + QStringLiteral(" ADD CONSTRAINT ") +
                quoted(QString::fromLatin1(AKey.name)) + QStringLiteral(" FOREIGN KEY (") + quotedList(AKey.columns) +
                QStringLiteral(") REFERENCES ") + quoted(QString::fromLatin1(AKey.refTable)) + QStringLiteral(" (") +
                quotedList(AKey.refColumns) + QLatin1Char(')');
    // The two clauses are independent of each other, and each brings its own leading blank.
    // KSBUMONHB_C01 has None here and Cascade for deletion, so its text ends in ON DELETE CASCADE
    // without an ON UPDATE part; KS_SETSWK_INIT_C01 is the reverse and ends in ON UPDATE CASCADE.
    if (AKey.onUpdate != Rule::None)
        s += QStringLiteral(" ON UPDATE ") + ruleText(AKey.onUpdate);
    if (AKey.onDelete != Rule::None)
        s += QStringLiteral(" ON DELETE ") + ruleText(AKey.onDelete);
    // The semicolon is part of the returned text here but not in the drop and alter statements, so
    // code that joins statements into a script has to treat them differently.
    return s + QLatin1Char(';');
}

} // namespace convertobjects
