#include "export/XMLSaveDoc.h"
#include "export/hj21.h"

#include "TestSupport.h"
#include "core/uAccFunction2.h"
#include "platform/codec/codec.h"
#include "platform/files/replacing_file.h"
#include "platform/ibx/ibx.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// What a standard parser makes of the file: the tree as read back after decoding CP932.
struct Parsed {
    QString name;
    QString namespaceUri;
    QList<QPair<QString, QString>> attributes;
    QString text;
    std::vector<std::unique_ptr<Parsed>> children;

    const Parsed* child(const QString& n, int nth = 0) const {
        for (const auto& c : children)
            if (c->name == n && nth-- == 0)
                return c.get();
        return nullptr;
    }
    QString attribute(const QString& n) const {
        for (const auto& a : attributes)
            if (a.first == n)
                return a.second;
        return QString();
    }
    bool hasAttribute(const QString& n) const {
        for (const auto& a : attributes)
            if (a.first == n)
                return true;
        return false;
    }
    QStringList childNames() const {
        QStringList names;
        for (const auto& c : children)
            names << c->name;
        return names;
    }
};

struct ParseResult {
    QString version;
    QString encoding;
    std::unique_ptr<Parsed> root;
    QString error;
};

ParseResult parse(const QByteArray& cp932) {
    ParseResult result;
    QXmlStreamReader reader(platform::codec::fromCp932(cp932));
    std::vector<Parsed*> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            result.version = reader.documentVersion().toString();
            result.encoding = reader.documentEncoding().toString();
            break;
        case QXmlStreamReader::StartElement: {
            auto node = std::make_unique<Parsed>();
            node->name = reader.name().toString();
            node->namespaceUri = reader.namespaceUri().toString();
            for (const QXmlStreamAttribute& a : reader.attributes())
                node->attributes.append({a.qualifiedName().toString(), a.value().toString()});
            Parsed* raw = node.get();
            if (open.empty())
                result.root = std::move(node);
            else
                open.back()->children.push_back(std::move(node));
            open.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty())
                open.back()->text += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        result.error = reader.errorString();
    return result;
}

THojinZeiItemValue heading(int level, const QString& tag, const QString& caption, const QString& amount) {
    return {QString(), level, false, tag, caption, amount};
}
THojinZeiItemValue account(int level, const QString& caption, const QString& amount) {
    return {QString(), level, true, QStringLiteral("Item"), caption, amount};
}

// A small file built the way the export builds one: SYSTEM and BASIC with text elements,
// DATA with statements through the node stack, and the awkward characters the Windows world
// puts into captions.
void buildSmallFile(TXmlSaveDoc& doc) {
    XmlElement* root = doc.fnXmlNewRootNode("REPORT", "");
    XmlElement* system = doc.fnXmlNewChildNode(root, "SYSTEM", "", "");
    doc.fnXmlNewChildBottomNode(system, "GYOUMUPREFIX", "HJ21", "", "");
    doc.fnXmlNewChildBottomNode(system, "VERSION", "1", "", "");
    doc.fnXmlNewChildBottomNode(system, "FUNCTIONID", "3", "", "");
    doc.fnXmlNewChildBottomNode(system, "PROGRAMNAME", "", "", "");
    XmlElement* basic = doc.fnXmlNewChildNode(nullptr, "BASIC", "", "");
    doc.fnXmlNewChildBottomNode(basic, "KOMONSAKINAME", QString::fromUtf8("髙﨑<商事> \"A&B\" 'K'"), "", "");
    doc.fnXmlNewChildBottomNode(basic, "JIGYOUNENDOFROM", "18991230", "", "");

    XmlNodeStack stack;
    stack.set(0, doc.fnXmlNewChildNode(nullptr, "DATA", "", ""));
    const std::vector<THojinZeiItemValue> balanceSheet{
        heading(0, "Assets", QString::fromUtf8("資産の部"), ""),
        heading(1, "CurrentAssets", QString::fromUtf8("流動資産"), "1500"),
        account(2, QString::fromUtf8("①現金"), "1000"),
        account(2, "A&B", "-250"),
        account(2, QString::fromUtf8("𠮷野家"), "750"),
    };
    EXPECT_EQ(writeStatementRows(doc, stack, XmlTagNames[0], balanceSheet), -1);
    EXPECT_EQ(writeStatementRows(doc, stack, XmlTagNames[2], {}), -1);
    // Notes carry multi-line values; a CR LF must survive the parse.
    XmlElement* notes = doc.fnXmlNewChildNode(stack.at(0), XmlTagNames[5], "", "");
    doc.fnXmlNewChildBottomNode(notes, "Line", QString::fromUtf8("一行目\r\n二行目\r\n"), "", "");
    doc.fnXmlNewChildBottomNodeA(notes, "Line", TXmlNodeAttrs{{"Label", "tab\there\x01"}}, "x\x1fy");
}

} // namespace

namespace {

// Runs `work` in a child process whose file-size limit (the soft one, which `work` may lift
// again) is 16 KiB, so that a write fails part-way as on a full disk; SIGXFSZ is ignored so that
// write() reports EFBIG. Answers the child's exit code: 0 when `work` returned, 3 when it raised
// EFileError, 4 for any other exception, or the code `work` exits with itself.
int exitUnderFileSizeLimit(const std::function<void(rlimit&)>& work) {
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 16384;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(10);
        try {
            work(limit);
            ::_exit(0);
        } catch (const EFileError&) {
            ::_exit(3);
        } catch (...) {
            ::_exit(4);
        }
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST(XmlSaveDoc, ConvKinsokuWordReplacesTheFiveCharactersAmpersandFirst) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"A&B", "A&amp;B"},
        {"<a href=\"x\">it's</a>", "&lt;a href=&quot;x&quot;&gt;it&apos;s&lt;/a&gt;"},
        {"&amp;", "&amp;amp;"},
        {">", "&gt;"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TXmlSaveDoc::fnXmlConvKinsokuWord(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    const QString plain = QString::fromUtf8("現金及び預金");
    EXPECT_EQ(TXmlSaveDoc::fnXmlConvKinsokuWord(plain).constData(), plain.constData());
}

TEST(XmlSaveDoc, SmallFileMatchesGoldenBytes) {
    // Nothing in the writer reads the clock, the time zone or the locale: dates and amounts
    // reach it as finished texts, so the bytes depend on the tree alone.
    testsupport::TempDir dir;
    TXmlSaveDoc doc("1.0", "Shift_JIS", "");
    buildSmallFile(doc);
    doc.pcXmlSaveToFile(dir.file("out.xml"));
    const QByteArray expected = readAll(testsupport::sourceDir() + "/tests/fixtures/export/xmlsavedoc_small.xml");
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(readAll(dir.file("out.xml")), expected);
}

TEST(XmlSaveDoc, StandardParserReadsBackTheDoubleEscapedTexts) {
    testsupport::TempDir dir;
    TXmlSaveDoc doc("1.0", "Shift_JIS", "");
    buildSmallFile(doc);
    doc.pcXmlSaveToFile(dir.file("out.xml"));
    const QByteArray bytes = readAll(dir.file("out.xml"));
    ASSERT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<REPORT>"));

    const ParseResult r = parse(bytes);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.version, "1.0");
    EXPECT_EQ(r.encoding, "Shift_JIS");
    const Parsed& report = *r.root;
    EXPECT_EQ(report.childNames(), QStringList({"SYSTEM", "BASIC", "DATA"}));
    EXPECT_EQ(report.child("SYSTEM")->childNames(),
              QStringList({"GYOUMUPREFIX", "VERSION", "FUNCTIONID", "PROGRAMNAME"}));
    EXPECT_EQ(report.child("SYSTEM")->child("PROGRAMNAME")->text, "");
    // Every special character reads back as the entity the importer decodes itself.
    EXPECT_EQ(report.child("BASIC")->child("KOMONSAKINAME")->text,
              QString::fromUtf8("髙﨑&lt;商事&gt; &quot;A&amp;B&quot; &apos;K&apos;"));

    const Parsed* data = report.child("DATA");
    EXPECT_EQ(data->childNames(),
              QStringList({"BalanceSheet", "ScheduleCostGoodsManufactured", "ListNotesNonConsolidated"}));
    const Parsed* assets = data->child("BalanceSheet")->child("Assets");
    ASSERT_NE(assets, nullptr);
    EXPECT_EQ(assets->attribute("Label"), QString::fromUtf8("資産の部"));
    EXPECT_FALSE(assets->hasAttribute("Amount"));
    const Parsed* current = assets->child("CurrentAssets");
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->attribute("Amount"), "1500");
    ASSERT_EQ(current->children.size(), 3u);
    EXPECT_EQ(current->children[0]->attribute("Label"), QString::fromUtf8("①現金"));
    EXPECT_EQ(current->children[0]->text, "1000");
    EXPECT_EQ(current->children[1]->attribute("Label"), "A&amp;B");
    EXPECT_EQ(current->children[1]->text, "-250");
    // Outside code page 932: kept through a character reference rather than lost as '?'.
    EXPECT_EQ(current->children[2]->attribute("Label"), QString::fromUtf8("𠮷野家"));
    EXPECT_TRUE(data->child("ScheduleCostGoodsManufactured")->children.empty());

    const Parsed* notes = data->child("ListNotesNonConsolidated");
    EXPECT_EQ(notes->child("Line", 0)->text, QString::fromUtf8("一行目\r\n二行目\r\n"));
    // A tab in an attribute survives; control characters XML cannot carry become '?'.
    EXPECT_EQ(notes->child("Line", 1)->attribute("Label"), "tab\there?");
    EXPECT_EQ(notes->child("Line", 1)->text, "x?y");
}

TEST(XmlSaveDoc, NodeOperations) {
    TXmlSaveDoc doc("1.0", "Shift_JIS", "");
    EXPECT_THROW(doc.fnXmlNewChildNode(nullptr, "SYSTEM", "", ""), std::invalid_argument);
    EXPECT_EQ(doc.fnXmlGetNode(nullptr, "SYSTEM"), nullptr);
    XmlElement* root = doc.fnXmlNewRootNode("REPORT", "");
    EXPECT_THROW(doc.fnXmlNewChildBottomNode(nullptr, "X", "", "", ""), std::invalid_argument);
    EXPECT_THROW(doc.fnXmlNewChildBottomNodeA(nullptr, "X", TXmlNodeAttrs{}, ""), std::invalid_argument);

    // The list is escaped in place; an entry without a name is skipped.
    TXmlNodeAttrs attrs{{"Label", "A&B"}, {"", "ignored"}, {"Amount", "<1>"}};
    XmlElement* node = doc.fnXmlNewChildNodeA(nullptr, "Assets", attrs);
    EXPECT_EQ(attrs[0].Value, "A&amp;B");
    EXPECT_EQ(attrs[2].Value, "&lt;1&gt;");
    ASSERT_EQ(node->attributes().size(), 2u);
    EXPECT_EQ(node->attributes()[0].name, "Label");
    EXPECT_EQ(node->attributes()[1].value, "&lt;1&gt;");
    EXPECT_EQ(node->parent(), root);

    doc.fnXmlNewChildBottomNode(node, "Item", "1", "Label", "x");
    EXPECT_EQ(doc.fnXmlGetNode(nullptr, "Assets"), node);
    EXPECT_EQ(doc.fnXmlGetNode(node, "Item")->text(), "1");
    doc.fnXmlNodeValueChange(node, "Item", "", "Label", "y&z");
    EXPECT_EQ(doc.fnXmlGetNode(node, "Item")->text(), "1");
    EXPECT_EQ(doc.fnXmlGetNode(node, "Item")->attribute("Label"), "y&amp;z");
    doc.fnXmlNodeValueChange(root, "Assets", "2", "", "");
    EXPECT_EQ(node->text(), "2");
    EXPECT_EQ(node->firstChild(), nullptr);
    EXPECT_THROW(doc.fnXmlNodeValueChange(root, "Missing", "1", "", ""), std::invalid_argument);

    EXPECT_THROW(TXmlSaveDoc("1.0", "UTF-8", ""), std::invalid_argument);
}

TEST(XmlSaveDoc, DeclarationAndNamespaceOfTheRoot) {
    testsupport::TempDir dir;
    TXmlSaveDoc doc("1.0", "Shift_JIS", "yes");
    XmlElement* root = doc.fnXmlNewRootNode("R", "urn:x");
    doc.fnXmlNewChildBottomNode(root, "C", "", "", "");
    doc.pcXmlSaveToFile(dir.file("ns.xml"));
    EXPECT_EQ(readAll(dir.file("ns.xml")),
              "<?xml version=\"1.0\" encoding=\"Shift_JIS\" standalone=\"yes\"?>\r\n"
              "<R xmlns=\"urn:x\"><C xmlns=\"\"/></R>\r\n");
}

TEST(XmlSaveDoc, StatementRowsNestByLevelAndNeverReachAnEarlierStatement) {
    TXmlSaveDoc doc("1.0", "Shift_JIS", "");
    doc.fnXmlNewRootNode("REPORT", "");
    XmlNodeStack stack;
    EXPECT_THROW((void)writeStatementRows(doc, stack, "BalanceSheet", {}), std::invalid_argument);
    XmlElement* data = doc.fnXmlNewChildNode(nullptr, "DATA", "", "");
    stack.set(0, data);

    const std::vector<THojinZeiItemValue> rows{
        heading(0, "Assets", "a", ""),         heading(1, "CurrentAssets", "ca", "5"),
        account(2, "cash", "5"),               heading(1, "NoncurrentAssets", "na", "7"),
        heading(2, "IntangibleAssets", "ia", "7"), account(3, "soft", "7"),
        heading(0, "Liabilities", "l", ""),    account(1, "loan", "-3"),
    };
    ASSERT_EQ(writeStatementRows(doc, stack, "BalanceSheet", rows), -1);
    XmlElement* bs = data->firstChild();
    XmlElement* assets = bs->firstChild();
    EXPECT_EQ(assets->name(), "Assets");
    EXPECT_EQ(assets->firstChild()->name(), "CurrentAssets");
    EXPECT_EQ(assets->firstChild()->firstChild()->attribute("Label"), "cash");
    XmlElement* noncurrent = assets->firstChild()->nextSibling();
    EXPECT_EQ(noncurrent->firstChild()->firstChild()->attribute("Label"), "soft");
    XmlElement* liabilities = assets->nextSibling();
    EXPECT_EQ(liabilities->name(), "Liabilities");
    EXPECT_EQ(liabilities->firstChild()->text(), "-3");

    // The next statement starts with an empty stack below its own element: a row whose
    // heading is missing is reported, not hung under the balance sheet's elements.
    const std::vector<THojinZeiItemValue> orphan{account(0, "sales", "9"), account(2, "x", "1"), account(0, "y", "1")};
    EXPECT_EQ(writeStatementRows(doc, stack, "IncomeStatement", orphan), 1);
    XmlElement* is = bs->nextSibling();
    EXPECT_EQ(is->name(), "IncomeStatement");
    EXPECT_EQ(is->firstChild()->attribute("Label"), "sales");
    EXPECT_EQ(is->firstChild()->nextSibling(), nullptr);
    EXPECT_EQ(noncurrent->firstChild()->firstChild()->nextSibling(), nullptr);

    // Entries outside 0 to 9 are a range error, raised before the row is written.
    EXPECT_THROW((void)writeStatementRows(doc, stack, "X", {heading(0, "A", "a", ""), heading(1, "B", "b", ""),
                                                            heading(2, "C", "c", ""), heading(3, "D", "d", ""),
                                                            heading(4, "E", "e", ""), heading(5, "F", "f", ""),
                                                            heading(6, "G", "g", ""), heading(7, "H", "h", ""),
                                                            heading(8, "I", "i", "")}),
                 std::out_of_range);
    EXPECT_EQ(doc.fnXmlGetNode(data, "X")->name(), "X");
    EXPECT_THROW((void)writeStatementRows(doc, stack, "Y", {account(-2, "z", "1")}), std::out_of_range);
    EXPECT_EQ(doc.fnXmlGetNode(data, "Y")->firstChild(), nullptr);
}

TEST(XmlSaveDoc, SaveReplacesAnEarlierFileAndKeepsItsPermissions) {
    testsupport::TempDir dir;
    const QString path = dir.file("out.xml");
    writeAll(path, QByteArray(100000, 'x'));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);

    TXmlSaveDoc doc("1.0", "Shift_JIS", "");
    doc.fnXmlNewRootNode("REPORT", "");
    doc.pcXmlSaveToFile(path);
    EXPECT_EQ(readAll(path), "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<REPORT/>\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(dir.path()), QStringList({"out.xml"}));
}

TEST(XmlSaveDoc, SaveFailuresLeaveNoFileBehind) {
    testsupport::TempDir dir;
    TXmlSaveDoc doc("1.0", "Shift_JIS", "");
    doc.fnXmlNewRootNode("REPORT", "");

    EXPECT_THROW(doc.pcXmlSaveToFile(dir.file("missing/out.xml")), EFileError);
    EXPECT_THROW(doc.pcXmlSaveToFile(""), EFileError);
    // The operator reads Japanese: the file and the cause.
    try {
        doc.pcXmlSaveToFile(dir.file("missing/out.xml"));
    } catch (const EFileError& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.startsWith(QStringLiteral("ファイル\""))) << e.what();
        EXPECT_TRUE(text.contains(QStringLiteral("を作成できません。"))) << e.what();
        EXPECT_TRUE(text.contains(dir.file("missing/out.xml"))) << e.what();
    }
    // A folder of the target's name is neither replaced nor joined by a temporary file.
    ASSERT_TRUE(QDir(dir.path()).mkdir("out.xml"));
    EXPECT_THROW(doc.pcXmlSaveToFile(dir.file("out.xml")), EFileError);
    EXPECT_EQ(entries(dir.path()), QStringList({"out.xml"}));
    EXPECT_TRUE(QFileInfo(dir.file("out.xml")).isDir());
}

TEST(XmlSaveDoc, WriteCutShortByTheFileSizeLimitKeepsTheEarlierFile) {
    testsupport::TempDir dir;
    const QString path = dir.file("out.xml");
    const QByteArray earlier = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<REPORT>earlier</REPORT>\r\n";
    writeAll(path, earlier);

    TXmlSaveDoc doc("1.0", "Shift_JIS", "");
    doc.fnXmlNewRootNode("REPORT", "");
    XmlElement* data = doc.fnXmlNewChildNode(nullptr, "DATA", "", "");
    for (int i = 0; i < 5000; ++i)
        doc.fnXmlNewChildBottomNodeA(data, "Item", TXmlNodeAttrs{{"Label", QString::fromUtf8("現金%1").arg(i)}},
                                     QString::number(i));

    // Root is not stopped by permission bits; a file-size limit makes the write itself fail,
    // part-way, as a full disk would.
    EXPECT_EQ(exitUnderFileSizeLimit([&](rlimit&) { doc.pcXmlSaveToFile(path); }), 3);
    EXPECT_EQ(readAll(path), earlier);
    EXPECT_EQ(entries(dir.path()), QStringList({"out.xml"}));

    // A save killed part-way (by the file-size signal, whose default ends the process) leaves no
    // temporary file either, for the next save to find or not.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 16384;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            doc.pcXmlSaveToFile(path);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    EXPECT_EQ(readAll(path), earlier);
    EXPECT_EQ(entries(dir.path()), QStringList({"out.xml"}));

    // Without the limit the same document is written whole.
    doc.pcXmlSaveToFile(path);
    const ParseResult r = parse(readAll(path));
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.root->child("DATA")->children.size(), 5000u);
    EXPECT_EQ(r.root->child("DATA")->children[4999]->attribute("Label"), QString::fromUtf8("現金4999"));
    EXPECT_EQ(entries(dir.path()), QStringList({"out.xml"}));
}

namespace xmlsave_detail {
extern ssize_t (*writeCall)(int, const void*, size_t);
}

namespace {

// The first write is interrupted, as a signal arriving during write() interrupts it.
ssize_t interruptedOnce(int fd, const void* data, size_t size) {
    static bool interrupted = false;
    if (!std::exchange(interrupted, true)) {
        errno = EINTR;
        return -1;
    }
    return ::write(fd, data, size);
}

} // namespace

TEST(XmlSaveDoc, AnInterruptedWriteLeavesNoErrnoForTheEngineToTripOver) {
    testsupport::TempDir dir;
    platform::ibx::TIBDatabase db;
    db.DatabaseName = dir.file("detach.fdb");
    db.Params = {"user_name=" + testsupport::userName(), "password=" + testsupport::password()};
    db.CreateDatabase();
    if (!db.Connected())
        db.Open();

    TXmlSaveDoc doc("1.0", "Shift_JIS", "");
    doc.fnXmlNewRootNode("REPORT", "");
    xmlsave_detail::writeCall = interruptedOnce;
    errno = 0;
    doc.pcXmlSaveToFile(dir.file("out.xml"));
    const int after = errno;
    xmlsave_detail::writeCall = ::write;
    EXPECT_EQ(readAll(dir.file("out.xml")), "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<REPORT/>\r\n");
    EXPECT_EQ(after, 0) << "the retried EINTR leaked";
    // The engine's detach loops for ever while errno says EINTR (and ignores SIGTERM meanwhile):
    // it is tried only when the save left errno alone.
    if (after == EINTR) {
        errno = 0;
        return;
    }
    errno = after;
    db.Close();
    EXPECT_FALSE(db.Connected());
}

namespace {

int openDescriptors() { return int(entries(QStringLiteral("/proc/self/fd")).size()); }

// Whether this process has a file open in `folder` (named or not).
bool fileOpenIn(const QString& folder) {
    for (const QString& fd : entries(QStringLiteral("/proc/self/fd")))
        if (QFileInfo(QStringLiteral("/proc/self/fd/") + fd).symLinkTarget().startsWith(folder + "/"))
            return true;
    return false;
}

// A ledger-like content under DATA: nested elements, texts and attributes with the characters
// that need escaping or a character reference, empty elements, a repeated attribute name, and
// an account whose elements are still open when the document is saved.
void buildLedger(TXmlSaveDoc& doc, XmlElement* data, int accounts) {
    XmlElement* ledger = doc.fnXmlNewChildNode(data, "HJ00780S", "", "");
    doc.streamChildren(ledger);
    for (int a = 0; a < accounts; ++a) {
        XmlElement* account = doc.fnXmlNewChildNode(ledger, "HJ00780S01", "", "");
        doc.fnXmlNewChildBottomNode(account, "HJ00780S0010", QString::fromUtf8("①現金&<預金> %1").arg(a), "", "");
        doc.fnXmlNewChildBottomNode(account, "HJ00780S0030", "", "", "");
        doc.fnXmlNewChildNode(account, "Empty", "Label", "\"q\"");
        for (int l = 0; l < 300; ++l) {
            XmlElement* line = doc.fnXmlNewChildNodeA(
                account, "HJ00780S02", TXmlNodeAttrs{{"Label", "a"}, {"No", QString::number(l)}, {"Label", "b'"}});
            doc.fnXmlNewChildBottomNode(line, "HJ00780S0060", QString::fromUtf8("令和06年04月%1日").arg(l % 28), "", "");
            doc.fnXmlNewChildBottomNodeA(line, "HJ00780S0100", TXmlNodeAttrs{{"Kind", "x\ty"}},
                                         QString::fromUtf8("𠮷野家 髙﨑\r\n%1").arg(l));
            XmlElement* deeper = doc.fnXmlNewChildNode(line, "Deeper", "", "");
            if (l % 2)
                doc.fnXmlNewChildBottomNode(deeper, "HJ00780S0120", QString::number(-l * 1000), "", "");
        }
    }
    XmlElement* open = doc.fnXmlNewChildNode(ledger, "HJ00780S01", "", "");
    doc.fnXmlNewChildBottomNode(open, "HJ00780S0010", "open", "", "");
    doc.fnXmlNewChildNode(doc.fnXmlNewChildNode(open, "HJ00780S02", "", ""), "Deeper", "", "");
}

QByteArray savedBytes(const TXmlSaveDoc& doc, const QString& path) {
    doc.pcXmlSaveToFile(path);
    return readAll(path);
}

} // namespace

TEST(XmlSaveDoc, StreamedContentGivesTheTreesBytesAndLeavesNothingBehind) {
    testsupport::TempDir dir;
    const QString spill = dir.file("spill");
    ASSERT_TRUE(QDir().mkpath(spill));
    const int descriptors = openDescriptors();

    TXmlSaveDoc inMemory("1.0", "Shift_JIS", "");
    buildSmallFile(inMemory);
    buildLedger(inMemory, inMemory.fnXmlGetNode(nullptr, "DATA"), 40);
    // Without a spill folder the content stays readable in the tree.
    EXPECT_NE(inMemory.fnXmlGetNode(inMemory.fnXmlGetNode(nullptr, "DATA"), "HJ00780S")->firstChild(), nullptr);
    const QByteArray expected = savedBytes(inMemory, dir.file("memory.xml"));
    ASSERT_TRUE(parse(expected).error.isEmpty()) << parse(expected).error.toStdString();

    {
        TXmlSaveDoc streamed("1.0", "Shift_JIS", "");
        streamed.setSpillFolder(spill);
        buildSmallFile(streamed);
        XmlElement* data = streamed.fnXmlGetNode(nullptr, "DATA");
        buildLedger(streamed, data, 40);
        EXPECT_EQ(streamed.fnXmlGetNode(data, "HJ00780S")->firstChild(), nullptr);
        EXPECT_EQ(entries(spill), QStringList()) << "the spill file has no name";
        EXPECT_EQ(savedBytes(streamed, dir.file("streamed.xml")), expected);
        // A second save gives the same file, and elements still open take more content after it.
        EXPECT_EQ(savedBytes(streamed, dir.file("streamed.xml")), expected);
        XmlElement* more = streamed.fnXmlNewChildNode(
            streamed.fnXmlGetNode(data, "HJ00780S"), "HJ00780S01", "", "");
        streamed.fnXmlNewChildBottomNode(more, "HJ00780S0010", "more", "", "");
        XmlElement* memoryMore = inMemory.fnXmlNewChildNode(
            inMemory.fnXmlGetNode(inMemory.fnXmlGetNode(nullptr, "DATA"), "HJ00780S"), "HJ00780S01", "", "");
        inMemory.fnXmlNewChildBottomNode(memoryMore, "HJ00780S0010", "more", "", "");
        EXPECT_EQ(savedBytes(streamed, dir.file("streamed.xml")), savedBytes(inMemory, dir.file("memory.xml")));
    }
    // A streamed element that receives nothing is written empty, as in the tree.
    for (const bool spilled : {false, true}) {
        TXmlSaveDoc doc("1.0", "Shift_JIS", "");
        if (spilled)
            doc.setSpillFolder(spill);
        XmlElement* data = doc.fnXmlNewChildNode(doc.fnXmlNewRootNode("REPORT", ""), "DATA", "", "");
        doc.streamChildren(doc.fnXmlNewChildNode(data, "HJ00780S", "", ""));
        EXPECT_EQ(savedBytes(doc, dir.file("empty.xml")),
                  "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<REPORT><DATA><HJ00780S/></DATA></REPORT>\r\n");
    }
    EXPECT_EQ(entries(spill), QStringList());
    EXPECT_EQ(openDescriptors(), descriptors) << "the spill file is closed with its document";
}

// With the save's file known in advance the content is written straight into its working copy.
// Whatever happens before or after the save, the file holds the tree's bytes, and nothing
// appears under a name until the save.
TEST(XmlSaveDoc, StreamedStraightIntoTheSavedFile) {
    testsupport::TempDir dir;
    const QString spill = dir.file("spill");
    const QString out = dir.file("out");
    ASSERT_TRUE(QDir().mkpath(spill));
    ASSERT_TRUE(QDir().mkpath(out));
    const int descriptors = openDescriptors();
    const QString target = out + "/report.xml";

    // What to do between streaming and saving, applied to the tree and the streamed document alike.
    enum Change { None, LaterSibling, EarlierValue, EarlierElement };
    const auto build = [&](TXmlSaveDoc& doc, Change change) {
        buildSmallFile(doc);
        XmlElement* data = doc.fnXmlGetNode(nullptr, "DATA");
        buildLedger(doc, data, 5);
        XmlElement* system = doc.fnXmlGetNode(nullptr, "SYSTEM");
        if (change == LaterSibling)
            doc.fnXmlNewChildBottomNode(data, "AFTER", "1", "", "");
        if (change == EarlierValue)
            doc.fnXmlNodeValueChange(system, "VERSION", "22", "", "");
        if (change == EarlierElement)
            doc.fnXmlNewChildBottomNode(system, "COUNT", QString::fromUtf8("件数"), "", "");
    };
    for (const Change change : {None, LaterSibling, EarlierValue, EarlierElement}) {
        SCOPED_TRACE(int(change));
        TXmlSaveDoc inMemory("1.0", "Shift_JIS", "");
        build(inMemory, change);
        const QByteArray expected = savedBytes(inMemory, dir.file("memory.xml"));

        ASSERT_TRUE(platform::replaceFileContents(target, "earlier"));
        TXmlSaveDoc doc("1.0", "Shift_JIS", "");
        doc.setSpillFolder(spill);
        doc.setSaveTarget(target);
        build(doc, change);
        EXPECT_EQ(readAll(target), "earlier") << "the earlier file stays until the save";
        EXPECT_TRUE(fileOpenIn(out)) << "the content goes into the output's folder";
        EXPECT_FALSE(fileOpenIn(spill));
        EXPECT_EQ(entries(out), QStringList{"report.xml"});
        EXPECT_EQ(entries(spill), QStringList());
        EXPECT_EQ(savedBytes(doc, target), expected);
        // Saved again, elsewhere, and after more content: still the tree's bytes.
        EXPECT_EQ(savedBytes(doc, target), expected);
        EXPECT_EQ(savedBytes(doc, dir.file("elsewhere.xml")), expected);
        XmlElement* ledger = doc.fnXmlGetNode(doc.fnXmlGetNode(nullptr, "DATA"), "HJ00780S");
        doc.fnXmlNewChildBottomNode(doc.fnXmlNewChildNode(ledger, "HJ00780S01", "", ""), "X", "more", "", "");
        XmlElement* memoryLedger = inMemory.fnXmlGetNode(inMemory.fnXmlGetNode(nullptr, "DATA"), "HJ00780S");
        inMemory.fnXmlNewChildBottomNode(inMemory.fnXmlNewChildNode(memoryLedger, "HJ00780S01", "", ""), "X", "more",
                                         "", "");
        EXPECT_EQ(savedBytes(doc, target), savedBytes(inMemory, dir.file("memory.xml")));
        EXPECT_EQ(entries(out), QStringList{"report.xml"});
    }
    // A document dropped unsaved leaves the earlier file and nothing else; one saved elsewhere
    // never touches the target.
    for (const bool savedElsewhere : {false, true}) {
        ASSERT_TRUE(platform::replaceFileContents(target, "earlier"));
        {
            TXmlSaveDoc doc("1.0", "Shift_JIS", "");
            doc.setSpillFolder(spill);
            doc.setSaveTarget(target);
            build(doc, None);
            if (savedElsewhere)
                doc.pcXmlSaveToFile(dir.file("elsewhere.xml"));
        }
        EXPECT_EQ(readAll(target), "earlier");
        EXPECT_EQ(entries(out), QStringList{"report.xml"});
    }
    // An empty streamed element, and a target whose folder is missing (the content then waits
    // in the spill folder and the save reports the folder).
    {
        TXmlSaveDoc doc("1.0", "Shift_JIS", "");
        doc.setSpillFolder(spill);
        doc.setSaveTarget(target);
        XmlElement* data = doc.fnXmlNewChildNode(doc.fnXmlNewRootNode("REPORT", ""), "DATA", "", "");
        doc.streamChildren(doc.fnXmlNewChildNode(data, "HJ00780S", "", ""));
        EXPECT_EQ(savedBytes(doc, target),
                  "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<REPORT><DATA><HJ00780S/></DATA></REPORT>\r\n");
    }
    {
        TXmlSaveDoc doc("1.0", "Shift_JIS", "");
        doc.setSpillFolder(spill);
        doc.setSaveTarget(dir.file("missing/report.xml"));
        build(doc, None);
        EXPECT_THROW(doc.pcXmlSaveToFile(dir.file("missing/report.xml")), EFileError);
        EXPECT_EQ(savedBytes(doc, dir.file("elsewhere.xml")), [&] {
            TXmlSaveDoc inMemory("1.0", "Shift_JIS", "");
            build(inMemory, None);
            return savedBytes(inMemory, dir.file("memory.xml"));
        }());
    }
    EXPECT_EQ(entries(spill), QStringList());
    EXPECT_EQ(openDescriptors(), descriptors) << "every working file is closed with its document";
}

TEST(XmlSaveDoc, StreamedContentRefusesMisuseAndNeverSavesAfterAFailedSpill) {
    testsupport::TempDir dir;
    {
        TXmlSaveDoc doc("1.0", "Shift_JIS", "");
        doc.setSpillFolder(dir.path());
        XmlElement* root = doc.fnXmlNewRootNode("REPORT", "");
        XmlElement* full = doc.fnXmlNewChildNode(root, "FULL", "", "");
        doc.fnXmlNewChildBottomNode(full, "X", "1", "", "");
        EXPECT_THROW(doc.streamChildren(root), std::invalid_argument);
        EXPECT_THROW(doc.streamChildren(full), std::invalid_argument);
        XmlElement* ledger = doc.fnXmlNewChildNode(root, "HJ00780S", "", "");
        doc.streamChildren(ledger);
        EXPECT_THROW(doc.streamChildren(doc.fnXmlNewChildNode(root, "OTHER", "", "")), std::logic_error);
        XmlElement* first = doc.fnXmlNewChildNode(ledger, "A", "", "");
        doc.fnXmlNewChildNode(ledger, "B", "", "");
        // The first account is written out once the second begins.
        EXPECT_THROW(doc.fnXmlNewChildBottomNode(first, "C", "1", "", ""), std::logic_error);
        EXPECT_THROW(doc.fnXmlNodeValueChange(ledger, "B", "2", "", ""), std::invalid_argument);
    }
    {
        TXmlSaveDoc doc("1.0", "Shift_JIS", "");
        doc.setSpillFolder(dir.file("missing"));
        XmlElement* root = doc.fnXmlNewRootNode("REPORT", "");
        EXPECT_THROW(doc.streamChildren(doc.fnXmlNewChildNode(root, "HJ00780S", "", "")), EFileError);
    }

    // A spill cut short (as by a full disk) fails the append that meets it and every later save;
    // no output file appears. The same when the content goes straight into the output's file.
    const QString spill = dir.file("spill");
    ASSERT_TRUE(QDir().mkpath(spill));
    const QString path = dir.file("out.xml");
    for (const bool direct : {false, true}) {
    SCOPED_TRACE(direct);
    const int exitCode = exitUnderFileSizeLimit([&](rlimit& limit) {
        TXmlSaveDoc doc("1.0", "Shift_JIS", "");
        doc.setSpillFolder(spill);
        if (direct)
            doc.setSaveTarget(path);
        XmlElement* ledger = doc.fnXmlNewChildNode(doc.fnXmlNewRootNode("REPORT", ""), "HJ00780S", "", "");
        doc.streamChildren(ledger);
        bool failed = false;
        QString message;
        for (int i = 0; i < 100000 && !failed; ++i) {
            try {
                doc.fnXmlNewChildBottomNode(ledger, "Item", QString::fromUtf8("現金%1").arg(i), "", "");
            } catch (const EFileError& e) {
                failed = true;
                message = e.message();
            }
        }
        if (!failed)
            ::_exit(5);
        // The message names the file that failed (the output's own when the content went there)
        // and the cause.
        if (!message.contains(QStringLiteral("\"%1\"").arg(direct ? path : spill)) ||
            !message.contains(QStringLiteral("ファイルサイズの上限を超えます。")))
            ::_exit(7);
        try {
            doc.fnXmlNewChildBottomNode(ledger, "Item", "after", "", "");
            ::_exit(6);
        } catch (const EFileError&) {
        }
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(11);
        doc.pcXmlSaveToFile(path);
    });
    EXPECT_EQ(exitCode, 3);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(entries(spill), QStringList());
    EXPECT_EQ(entries(dir.path()), QStringList{"spill"});
    }
}

namespace {

// Every kind of character the export meets: ASCII with the markup characters and controls,
// half-width katakana, kana and kanji, full-width forms and symbols, the everyday characters
// strict Shift_JIS lacks (①, 髙, 﨑, ㈱, ～), a character code page 932 has no code for, one
// outside the BMP, a lone surrogate and a noncharacter.
const QString kEveryClass = QString::fromUtf8("Ab9 &<>\"' \r\n\t\x01\x7F ｱｲｳﾞ かなカナ漢字 ＡＢＣ１２３ 〒※～－―‖…￥¥ "
                                              "①髙﨑㈱ é 𠮷") +
                            QChar(0xD800) + QChar(0xFFFE) + QStringLiteral("末");

// The second level of escaping as text, character by character, with the conversion call
// deciding what code page 932 holds: how the writer has always written.
QString escapedForFile(const QString& text, bool inAttribute) {
    QString r;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const auto reference = [&](uint code) { r += "&#x" + QString::number(code, 16).toUpper() + ";"; };
        if (c == u'&') r += "&amp;";
        else if (c == u'<') r += "&lt;";
        else if (c == u'>') r += "&gt;";
        else if (c == u'\r') r += "&#13;";
        else if (inAttribute && c == u'"') r += "&quot;";
        else if (inAttribute && c == u'\n') r += "&#10;";
        else if (inAttribute && c == u'\t') r += "&#9;";
        else if (c.unicode() < 0x20 && c != u'\n' && c != u'\t') r += u'?';
        else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            reference(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else if (c.isSurrogate() || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) r += u'?';
        else {
            bool lossless = false;
            platform::codec::toCp932(QString(c), &lossless);
            if (lossless)
                r += c;
            else
                reference(c.unicode());
        }
    }
    return r;
}

} // namespace

TEST(XmlSaveDoc, Cp932BytesAreThoseOfTheConversionCall) {
    testsupport::TempDir dir;
    TXmlSaveDoc doc("1.0", "Shift_JIS", "");
    doc.fnXmlNewChildBottomNode(doc.fnXmlNewRootNode("REPORT", ""), "T", kEveryClass, "a", kEveryClass);
    const QString once = TXmlSaveDoc::fnXmlConvKinsokuWord(kEveryClass);
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<REPORT><T a=\"" +
                                platform::codec::toCp932(escapedForFile(once, true)) + "\">" +
                                platform::codec::toCp932(escapedForFile(once, false)) + "</T></REPORT>\r\n";
    const QByteArray saved = savedBytes(doc, dir.file("classes.xml"));
    EXPECT_EQ(saved, expected);
    for (const char* piece : {"\x87\x40", "\xFB\xFC", "\xFA\xB1", "&#xE9;", "&#x20BB7;", "&amp;amp;"})
        EXPECT_TRUE(saved.contains(piece)) << piece;
    // Every character code page 932 holds encodes as the conversion call encodes it alone.
    const std::uint16_t* table = platform::codec::cp932Table();
    for (char32_t c = 0; c < 0x10000; c += 7) {
        bool lossless = false;
        const QByteArray call = platform::codec::toCp932(QString(QChar(char16_t(c))), &lossless);
        const std::uint16_t code = table[c];
        const QByteArray fromTable = code == platform::codec::kCp932None ? QByteArray("?")
                                     : code < 0x100 ? QByteArray(1, char(code))
                                                    : QByteArray(1, char(code >> 8)) + char(code & 0xFF);
        ASSERT_EQ(fromTable, call) << std::hex << uint(c);
        ASSERT_EQ(code != platform::codec::kCp932None, lossless && !QChar::isSurrogate(c)) << std::hex << uint(c);
    }
}

// The ledger's fast road (names prepared once, UTF-8 texts) gives the node operations' bytes,
// streamed and in the tree, also for bytes that are no UTF-8; so do texts encoded beforehand on
// another thread, which only a streamed content takes.
TEST(XmlSaveDoc, Utf8LeavesGiveTheNodeOperationsBytes) {
    testsupport::TempDir dir;
    const QString spill = dir.file("spill");
    ASSERT_TRUE(QDir().mkpath(spill));
    const QByteArray texts[] = {kEveryClass.toUtf8(), "", "plain", "\xFF\xFE bad", "\xC0\xAF", "cut \xE3\x81",
                                "\xED\xA0\x80 surrogate", "\xF4\x90\x80\x80 beyond"};
    std::vector<std::string> encoded;
    std::thread([&] {
        TXmlSaveDoc::LeafEncoder encode;
        for (const QByteArray& t : texts)
            encoded.emplace_back(encode(std::string_view(t.constData(), t.size())));
    }).join();
    const auto build = [&](TXmlSaveDoc& doc, bool fast, bool beforehand = false) {
        XmlElement* data = doc.fnXmlNewChildNode(doc.fnXmlNewRootNode("REPORT", ""), "DATA", "", "");
        XmlElement* ledger = doc.fnXmlNewChildNode(data, "HJ00780S", "", "");
        doc.streamChildren(ledger);
        const TXmlSaveDoc::StreamedName* line = doc.streamedName("HJ00780S02");
        const TXmlSaveDoc::StreamedName* leaf = doc.streamedName("HJ00780S0100");
        for (std::size_t i = 0; i < std::size(texts); ++i) {
            const QByteArray& t = texts[i];
            if (beforehand) {
                EXPECT_TRUE(doc.streamsContent(ledger));
                doc.appendLeafEncoded(doc.appendNode(ledger, line), leaf, encoded[i]);
            } else if (fast) {
                doc.appendLeafUtf8(doc.appendNode(ledger, line), leaf, std::string_view(t.constData(), t.size()));
            } else {
                XmlElement* l = doc.fnXmlNewChildNode(ledger, "HJ00780S02", "", "");
                doc.fnXmlNewChildBottomNodeA(l, "HJ00780S0100", TXmlNodeAttrs{}, QString::fromUtf8(t));
            }
        }
    };
    TXmlSaveDoc reference("1.0", "Shift_JIS", "");
    build(reference, false);
    const QByteArray expected = savedBytes(reference, dir.file("reference.xml"));
    EXPECT_TRUE(expected.contains("<HJ00780S0100>plain</HJ00780S0100>"));
    for (const bool spilled : {false, true}) {
        TXmlSaveDoc doc("1.0", "Shift_JIS", "");
        if (spilled)
            doc.setSpillFolder(spill);
        build(doc, true);
        EXPECT_EQ(savedBytes(doc, dir.file("fast.xml")), expected) << (spilled ? "streamed" : "in the tree");
    }
    TXmlSaveDoc beforehand("1.0", "Shift_JIS", "");
    beforehand.setSpillFolder(spill);
    build(beforehand, true, true);
    EXPECT_EQ(savedBytes(beforehand, dir.file("encoded.xml")), expected) << "encoded beforehand";

    // Lines put together in pieces, between lines appended one by one (whose open element the
    // piece ends first).
    TXmlSaveDoc pieces("1.0", "Shift_JIS", "");
    pieces.setSpillFolder(spill);
    {
        XmlElement* data = pieces.fnXmlNewChildNode(pieces.fnXmlNewRootNode("REPORT", ""), "DATA", "", "");
        XmlElement* ledger = pieces.fnXmlNewChildNode(data, "HJ00780S", "", "");
        pieces.streamChildren(ledger);
        const TXmlSaveDoc::StreamedName* line = pieces.streamedName("HJ00780S02");
        const TXmlSaveDoc::StreamedName* leaf = pieces.streamedName("HJ00780S0100");
        std::string piece;
        for (std::size_t i = 0; i < std::size(texts); ++i) {
            if (i % 3 == 1) {
                pieces.appendLeafEncoded(pieces.appendNode(ledger, line), leaf, encoded[i]);
                continue;
            }
            piece += line->start;
            TXmlSaveDoc::encodedLeaf(piece, leaf, encoded[i]);
            piece += line->end;
            if (i % 3 == 0) {
                pieces.appendEncodedContent(ledger, piece);
                piece.clear();
            }
        }
        pieces.appendEncodedContent(ledger, piece);
    }
    EXPECT_EQ(savedBytes(pieces, dir.file("pieces.xml")), expected) << "put together in pieces";

    TXmlSaveDoc tree("1.0", "Shift_JIS", "");
    XmlElement* data = tree.fnXmlNewChildNode(tree.fnXmlNewRootNode("REPORT", ""), "DATA", "", "");
    EXPECT_FALSE(tree.streamsContent(data));
    EXPECT_THROW(tree.appendLeafEncoded(data, tree.streamedName("X"), "x"), std::logic_error)
        << "a tree keeps its texts readable";
    EXPECT_THROW(tree.appendEncodedContent(data, "<X/>"), std::logic_error);
}
