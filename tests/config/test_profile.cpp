/*
 * Tests IniFile, which reads and writes one entry of an INI file chosen by file name, section and
 * entry, with an optional default text. The fixture's at() builds a reader on a temporary windows
 * folder and sets all three names. Each test writes exact bytes to disk and then either reads
 * through text, value and state, or writes through setText, setValue and setState and compares the
 * resulting file bytes. The cases cover missing and unusable files, name matching and value
 * trimming, UTF-8 against code page 1250, the 255-character read limit, number and flag parsing,
 * and how bare and Windows-style file names resolve.
 */
#include "config/IniFile.h"
#include "config/WindowsPaths.h"
#include "data/codepage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace wertal;

// Lets gtest print a failing QString as quoted UTF-8 text rather than as the object's raw bytes.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Writing exact bytes keeps each test in control of the encoding and line endings the reader
// meets.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Returns an empty array when the file cannot be opened, so a file that was never created compares
// as empty.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray cp1250(const QString& s) { return *codepage::encode(s, 1250); }

class ProfileTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // The fixture does not create this folder; only tests that write win.ini into it create it,
    // through writeBytes.
    QString windir() const { return tmp.path() + "/drive_c/windows"; }
    // Full paths directly under the temporary folder, outside the windows folder.
    QString file(const char* name) const { return tmp.path() + "/" + name; }

    IniFile at(const QString& fileName, const char* section, const char* entry) {
        IniFile p(windir());
        p.setFileName(fileName);
        p.setSection(u(section));
        p.setEntry(u(entry));
        return p;
    }
};

}  // namespace

// A fresh reader points at WIN.INI with no section, entry or default, so text() is empty.
TEST_F(ProfileTest, InitialState) {
    IniFile p(windir());
    EXPECT_EQ(p.fileName(), "WIN.INI");
    EXPECT_EQ(p.section(), "");
    EXPECT_EQ(p.entry(), "");
    EXPECT_EQ(p.defaultText(), "");
    EXPECT_EQ(p.text(), "");
}

// Each case is read twice, first with no default and then with "dflt". That separates an absent
// value, which reads as the default, from a present but empty one, which stays "" both times.
TEST_F(ProfileTest, MissingFileSectionOrKeyReadsDefault) {
    writeBytes(file("a.ini"), "[Config]\r\nDBType=firebird-1.5\r\nEmpty=\r\n");
    struct Case {
        const char* what;
        QString fileName;
        const char* section;
        const char* entry;
        const char* want;
    };
    const Case cases[] = {
        {"missing file", file("none.ini"), "Config", "DBType", "dflt"},
        {"missing folder", file("no/such/dir/a.ini"), "Config", "DBType", "dflt"},
        {"missing section", file("a.ini"), "Other", "DBType", "dflt"},
        {"missing key", file("a.ini"), "Config", "DBPath", "dflt"},
        {"present but empty key", file("a.ini"), "Config", "Empty", ""},
        {"present", file("a.ini"), "Config", "DBType", "firebird-1.5"},
        {"a folder, not a file", tmp.path(), "Config", "DBType", "dflt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IniFile p = at(c.fileName, c.section, c.entry);
        const QString want = u(c.want);
        EXPECT_EQ(p.text(), want == "dflt" ? QString() : want);  // no default set
        p.setDefaultText("dflt");
        EXPECT_EQ(p.text(), u(c.want));
    }
    // fileReadable is false for a missing path and for a folder, and true for an existing file.
    EXPECT_FALSE(at(file("none.ini"), "Config", "DBType").fileReadable());
    EXPECT_FALSE(at(tmp.path(), "Config", "DBType").fileReadable());
    EXPECT_TRUE(at(file("a.ini"), "Config", "DBType").fileReadable());
}

// An INI file that is a FIFO would block the read for ever, a huge one fill the memory: both
// count as unreadable, read as the default, and are never written over.
TEST_F(ProfileTest, AFifoOrAHugeFileIsNoIniFile) {
    const QString fifo = file("potok.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = file("ogromny.ini");
    writeBytes(huge, "[Config]\nDBType=1\n");
    // The size grows to 64 MiB, that is 64 << 20 = 67,108,864 bytes.
    ASSERT_TRUE(QFile::resize(huge, qint64(64) << 20));
    for (const QString& path : {fifo, huge}) {
        SCOPED_TRACE(path.toStdString());
        IniFile p = at(path, "Config", "DBType");
        p.setDefaultText("dflt");
        EXPECT_FALSE(p.fileReadable());
        EXPECT_EQ(p.text(), "dflt");
        // A write is refused as well, and the last check confirms that the huge file keeps its
        // size.
        EXPECT_FALSE(p.setText("2"));
    }
    EXPECT_EQ(QFileInfo(huge).size(), qint64(64) << 20);
}

// A missing file name, section or entry gives "" even with a default set, unlike a missing key.
// The write fails, and the file's bytes stay the same.
TEST_F(ProfileTest, NothingIsReadOrWrittenWithoutFileSectionAndEntry) {
    writeBytes(file("a.ini"), "[S]\nK=v\n");
    const QString none;
    for (auto [f, s, e] : {std::tuple{none, "S", "K"}, {file("a.ini"), "", "K"}, {file("a.ini"), "S", ""}}) {
        IniFile p = at(f, s, e);
        p.setDefaultText("dflt");
        EXPECT_EQ(p.text(), "");
        EXPECT_FALSE(p.setText("x"));
    }
    EXPECT_EQ(readBytes(file("a.ini")), QByteArray("[S]\nK=v\n"));
}

// The table shows the rules. Key and section names are trimmed and matched in any case, and values
// are trimmed. Matching double or single quotes are removed while the inner blanks are kept, and a
// lone quote stays. The first of two keys differing only in case wins.
TEST_F(ProfileTest, NamesMatchInAnyLetterCaseAndValuesAreTrimmed) {
    writeBytes(file("w.ini"),
               "; comment line\r\n"
               "TopLevel=ignored\r\n"
               "[mirtano]\r\n"
               "  talbis  =  C:\\Talbis\\talbis.ini  \r\n"
               "Quoted=\" two blanks \"\r\n"
               "Single='x'\r\n"
               "Half=\"x\r\n"
               "Dup=first\r\n"
               "DUP=second\r\n"
               "[ Other ]\r\n"
               "Key=other\r\n"
               "[MIRTANO]\r\n"
               "Late=in a repeated section\r\n");
    struct Case {
        const char* section;
        const char* entry;
        const char* want;
    };
    const Case cases[] = {
        {"MIRTANO", "TALBIS", "C:\\Talbis\\talbis.ini"},
        {"Mirtano", "Talbis", "C:\\Talbis\\talbis.ini"},
        {"MIRTANO", "Quoted", " two blanks "},
        {"MIRTANO", "Single", "x"},
        {"MIRTANO", "Half", "\"x"},
        {"MIRTANO", "dup", "first"},
        {"OTHER", "key", "other"},
        {"MIRTANO", "Late", ""},      // only the first section of a name counts
        {"MIRTANO", "TopLevel", ""},  // keys before any section belong to none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.entry);
        EXPECT_EQ(at(file("w.ini"), c.section, c.entry).text(), u(c.want));
    }
}

// The same content is written as plain UTF-8, as UTF-8 with a byte-order mark, and as code page
// 1250, and all three read back alike.
TEST_F(ProfileTest, PolishTextInUtf8AndWindows1250Files) {
    const QString content = u("[Ścieżki]\r\nKatalogDanych=C:\\Dane\\Gmina Łódź\\Żółć\r\nŹródło=gęślą jaźń\r\n");
    writeBytes(file("utf8.ini"), content.toUtf8());
    writeBytes(file("bom.ini"), QByteArray("\xEF\xBB\xBF") + content.toUtf8());
    writeBytes(file("cp1250.ini"), cp1250(content));
    for (const char* name : {"utf8.ini", "bom.ini", "cp1250.ini"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(at(file(name), "Ścieżki", "KatalogDanych").text(), u("C:\\Dane\\Gmina Łódź\\Żółć"));
        // Polish capitals fold like any other letter.
        EXPECT_EQ(at(file(name), "ŚCIEŻKI", "źródło").text(), u("gęślą jaźń"));
    }
}

// The limit counts QString characters, not bytes. The Polish value has 254 + 2 = 256 characters,
// so it is cut after ą. The default text is cut to 255 as well.
TEST_F(ProfileTest, ReadsAtMost255Characters) {
    const QString longValue = QString(300, QLatin1Char('x'));
    const QString polish = QString(254, QLatin1Char('a')) + u("ąę");
    writeBytes(file("l.ini"), ("[S]\nLong=" + longValue + "\nPolish=" + polish + "\n").toUtf8());
    EXPECT_EQ(at(file("l.ini"), "S", "Long").text(), QString(255, QLatin1Char('x')));
    EXPECT_EQ(at(file("l.ini"), "S", "Polish").text(), QString(254, QLatin1Char('a')) + u("ą"));
    IniFile p = at(file("l.ini"), "S", "Missing");
    p.setDefaultText(longValue);
    EXPECT_EQ(p.text().size(), 255);
}

// value() takes a whole decimal int with an optional sign and gives 0 for anything else, including
// overflow; INT_MIN itself fits. state() is true only for "1", or for true and yes in any case, so
// "01" has value 1 but state false.
TEST_F(ProfileTest, ValueAndState) {
    struct Case {
        const char* text;
        int value;
        bool state;
    };
    const Case cases[] = {
        {"12", 12, false},   {"-7", -7, false}, {"+3", 3, false},         {"0", 0, false},
        {"1", 1, true},      {"01", 1, false},  {"TRUE", 1, true},        {"true", 1, true},
        {"True", 1, true},   {"yes", 1, true},  {"YeS", 1, true},         {"no", 0, false},
        {"false", 0, false}, {"", 0, false},    {"abc", 0, false},        {"12abc", 0, false},
        {"0x10", 0, false},  {"1.5", 0, false}, {"2147483648", 0, false}, {"-2147483648", INT_MIN, false},
        {"truee", 0, false}, {"y", 0, false},
    };
    // Each case gets its own key K0, K1 and so on in one file.
    QByteArray ini = "[S]\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        ini += "K" + QByteArray::number(qulonglong(i)) + "=" + cases[i].text + "\n";
    writeBytes(file("v.ini"), ini);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        const QByteArray key = "K" + QByteArray::number(qulonglong(i));
        IniFile p = at(file("v.ini"), "S", key.constData());
        EXPECT_EQ(p.value(), cases[i].value);
        EXPECT_EQ(p.state(), cases[i].state);
    }
}

// setState writes True or False, and reading "True" back as value() gives 1. New entries are
// appended in order under the one section.
TEST_F(ProfileTest, WritingValueStateAndText) {
    const QString path = file("new.ini");
    IniFile p = at(path, "Config", "Count");
    ASSERT_TRUE(p.setValue(-42));
    EXPECT_EQ(p.text(), "-42");
    EXPECT_EQ(p.value(), -42);
    p.setEntry("Flag");
    ASSERT_TRUE(p.setState(true));
    EXPECT_EQ(p.text(), "True");
    EXPECT_TRUE(p.state());
    EXPECT_EQ(p.value(), 1);
    ASSERT_TRUE(p.setState(false));
    EXPECT_EQ(p.text(), "False");
    EXPECT_FALSE(p.state());
    // A new file is written the Windows way: CRLF, code page 1250.
    p.setEntry("Nazwa");
    ASSERT_TRUE(p.setText(u("Łódź")));
    EXPECT_EQ(readBytes(path),
              QByteArray("[Config]\r\nCount=-42\r\nFlag=False\r\nNazwa=") + cp1250(u("Łódź")) + "\r\n");
}

// A UTF-8 file with LF endings keeps both after a write. A replaced key keeps its spelling
// "Klucz". A new key goes after the last entry of its section, before the blank line, and a new
// section is appended after a blank line.
TEST_F(ProfileTest, WritingKeepsTheRestOfTheFileAndItsEncoding) {
    const QString utf8 = u("[A]\nKlucz=żółw\n\n[B]\nX=1\n");
    writeBytes(file("u.ini"), utf8.toUtf8());
    IniFile p = at(file("u.ini"), "a", "KLUCZ");
    ASSERT_TRUE(p.setText(u("źrebię")));
    p.setSection("b");
    p.setEntry("Nowy");
    ASSERT_TRUE(p.setText(u("ćma")));
    p.setSection("C");
    ASSERT_TRUE(p.setText("3"));
    EXPECT_EQ(QString::fromUtf8(readBytes(file("u.ini"))),
              u("[A]\nKlucz=źrebię\n\n[B]\nX=1\nNowy=ćma\n\n[C]\nNowy=3\n"));

    const QString ansi = u("[A]\r\nKlucz=żółw\r\n");
    writeBytes(file("w.ini"), cp1250(ansi));
    IniFile q = at(file("w.ini"), "A", "Klucz");
    ASSERT_TRUE(q.setText(u("gęś")));
    EXPECT_EQ(readBytes(file("w.ini")), cp1250(u("[A]\r\nKlucz=gęś\r\n")));
    EXPECT_EQ(q.text(), u("gęś"));
}

// Text that code page 1250 cannot hold, and a value with a newline, are both refused. The file
// bytes and the value read back stay as they were.
TEST_F(ProfileTest, AFailedWriteChangesNothing) {
    const QByteArray original = cp1250(u("[A]\r\nKlucz=żółw\r\n"));
    writeBytes(file("w.ini"), original);

    IniFile p = at(file("w.ini"), "A", "Klucz");
    EXPECT_FALSE(p.setText(u("日本")));  // no place in code page 1250
    EXPECT_FALSE(p.setText("a\nb"));     // would break the line structure
    EXPECT_EQ(readBytes(file("w.ini")), original);
    EXPECT_EQ(p.text(), u("żółw"));

    // A write into a missing folder fails without creating the folder or the file.
    IniFile q = at(file("no/such/dir/x.ini"), "A", "Klucz");
    EXPECT_FALSE(q.setText("v"));
    EXPECT_FALSE(QFileInfo::exists(file("no/such/dir/x.ini")));
    EXPECT_EQ(q.text(), "");

    IniFile d = at(tmp.path(), "A", "Klucz");  // a folder, not a file
    EXPECT_FALSE(d.setText("v"));
}

TEST_F(ProfileTest, BareFileNameIsInTheWindowsDirectory) {
    // Wine keeps its WIN.INI as win.ini.
    writeBytes(windir() + "/win.ini", "[MIRTANO]\r\nOrvel=C:\\Orvel\\Orvel.ini\r\n");
    IniFile p(windir());
    p.setSection("MIRTANO");
    p.setEntry("Orvel");
    // The bare name WIN.INI resolves to win.ini in the windows folder.
    EXPECT_EQ(p.resolvedFileName(), windir() + "/win.ini");
    EXPECT_EQ(p.text(), "C:\\Orvel\\Orvel.ini");
}

// C: maps to the drive_c folder above the windows folder, and letter case is folded to the
// existing Orvel/orvel.ini.
TEST_F(ProfileTest, WindowsPathFileNameGoesThroughTheWinePrefix) {
    writeBytes(tmp.path() + "/drive_c/Orvel/orvel.ini", "[Config]\r\nDBHost=localhost\r\n");
    IniFile p = at("C:\\ORVEL\\Orvel.ini", "Config", "DBHost");
    EXPECT_EQ(p.text(), "localhost");
    EXPECT_TRUE(p.fileReadable());
}

// The reader takes its windows folder from setCommandLineWindowsDir at the time of use, not at
// construction. The setting is global, so it is cleared at the end and the reader then points
// elsewhere.
TEST_F(ProfileTest, DefaultWindowsDirectoryFollowsTheCommandLineSetLater) {
    writeBytes(windir() + "/WIN.INI", "[MIRTANO]\r\nTALBIS=C:\\Talbis\\talbis.ini\r\n");
    IniFile p;  // created before the program has read its arguments
    p.setSection("MIRTANO");
    p.setEntry("TALBIS");
    setCommandLineWindowsDir(windir());
    EXPECT_EQ(p.windowsDir(), windir());
    EXPECT_EQ(p.text(), "C:\\Talbis\\talbis.ini");
    setCommandLineWindowsDir(QString());
    EXPECT_NE(p.windowsDir(), windir());
}
