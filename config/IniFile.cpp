/*
 * Reads and writes single entries of Windows-style INI files, keeping the file's encoding, line
 * endings and final newline so that a write changes only the one line it touches. parseIni picks
 * the encoding from a BOM or from UTF-8 validity and splits the text into lines. findSection and
 * findEntry then locate a key without regard to case. setText edits, inserts or appends that line,
 * and encodeIni rebuilds the bytes, which QSaveFile writes over the file as a whole. value and
 * state both read through text(), which falls back to the default text when the file, section or
 * entry is absent.
 */
#include "config/IniFile.h"

#include "config/WindowsPaths.h"
#include "data/codepage.h"
#include "platform/FileKind.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <optional>

namespace wertal {
namespace {

// An INI file of the sibling programs is a few kilobytes; a FIFO, a device or a file of this
// size is not one, and reading it would block or never end.
constexpr qint64 kMaxIniFileBytes = 4 << 20;

// Only a regular file of at most kMaxIniFileBytes (4 MiB) passes, and callers test this before
// opening the path.
bool plainAndSmall(const QString& path) {
    return platform::readableFileKind(path, kMaxIniFileBytes) == platform::ReadableFile::Plain;
}

enum class IniEncoding { Cp1250, Utf8, Utf8Bom, Utf16Le };

// An INI file as lines of text, with what is needed to write it back the way it was.
struct IniDocument {
    // A path that does not exist yet keeps these defaults in setText, so a new file is written in
    // code page 1250 with CRLF and a final newline.
    IniEncoding encoding = IniEncoding::Cp1250;
    QStringList lines;
    QString eol = QStringLiteral("\r\n");  // Windows programs write CRLF
    bool endsWithNewline = true;
};

bool hasNonAscii(const QByteArray& bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

IniDocument parseIni(const QByteArray& bytes) {
    IniDocument doc;
    QString text;
    // Both BOMs are tested before the plain UTF-8 case, so a UTF-8 BOM file is never taken for
    // code page 1250.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        doc.encoding = IniEncoding::Utf8Bom;
        text = QString::fromUtf8(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE")) {
        doc.encoding = IniEncoding::Utf16Le;
        QStringDecoder dec(QStringDecoder::Utf16LE);
        text = dec(bytes.mid(2));
    } else {
        QStringDecoder dec(QStringDecoder::Utf8);
        const QString asUtf8 = dec(bytes);
        // Plain ASCII is both; such a file stays in the ANSI code page the Windows side uses.
        if (!dec.hasError() && hasNonAscii(bytes)) {
            doc.encoding = IniEncoding::Utf8;
            text = asUtf8;
        } else {
            doc.encoding = IniEncoding::Cp1250;
            text = codepage::decode(bytes, 1250);
        }
    }
    if (!text.isEmpty()) {
        // CRLF wins if any line uses it or no LF exists at all: "a\nb\r\n" gives CRLF, while
        // "a\nb" gives LF.
        doc.eol = text.contains(QLatin1String("\r\n")) || !text.contains(QLatin1Char('\n')) ? QStringLiteral("\r\n")
                                                                                            : QStringLiteral("\n");
        doc.endsWithNewline = text.endsWith(QLatin1Char('\n'));
        doc.lines = text.split(QLatin1Char('\n'));
        // Splitting "x\n" yields ["x", ""]; dropping the empty tail keeps lines to real lines, and
        // encodeIni adds the newline back.
        if (doc.endsWithNewline) doc.lines.removeLast();
        for (QString& l : doc.lines)
            if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    }
    return doc;
}

std::optional<QByteArray> encodeIni(const IniDocument& doc) {
    QString text = doc.lines.join(doc.eol);
    // An empty document encodes to no bytes at all, even when endsWithNewline is set.
    if (doc.endsWithNewline && !doc.lines.isEmpty()) text += doc.eol;
    switch (doc.encoding) {
        case IniEncoding::Utf8:
            return text.toUtf8();
        case IniEncoding::Utf8Bom:
            return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        case IniEncoding::Utf16Le: {
            QStringEncoder enc(QStringEncoder::Utf16LE);
            QByteArray out = enc(text);
            return QByteArray("\xFF\xFE") + out;
        }
        case IniEncoding::Cp1250:
            return codepage::encode(text, 1250);
    }
    // Reached only for an encoding outside the enum; setText then refuses to write.
    return std::nullopt;
}

// Section name of a "[name]" line, nullopt for any other line.
std::optional<QString> sectionOf(const QString& line) {
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('['))) return std::nullopt;
    const int close = t.indexOf(QLatin1Char(']'));
    // A "[name" without ']' still counts as a header, so it also ends the section before it.
    if (close < 0) return t.mid(1).trimmed();
    return t.mid(1, close - 1).trimmed();
}

// Key and raw value of a "key=value" line; nullopt for comments and lines without '='.
std::optional<std::pair<QString, QString>> entryOf(const QString& line) {
    const QString t = line.trimmed();
    // Only ';' marks a comment here, so a commented "; key=x" never matches the key.
    if (t.startsWith(QLatin1Char(';'))) return std::nullopt;
    const int eq = t.indexOf(QLatin1Char('='));
    if (eq < 0) return std::nullopt;
    // The split is at the first '=': "a=b=c" gives key "a" and value "b=c".
    return std::make_pair(t.left(eq).trimmed(), t.mid(eq + 1).trimmed());
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Lines [begin, end) of the first section named `section`; begin = -1 when there is none.
std::pair<int, int> findSection(const IniDocument& doc, const QString& section) {
    const QString wanted = section.trimmed();
    for (int i = 0; i < doc.lines.size(); ++i) {
        const auto name = sectionOf(doc.lines.at(i));
        if (!name || !sameName(*name, wanted)) continue;
        int end = i + 1;
        while (end < doc.lines.size() && !sectionOf(doc.lines.at(end))) ++end;
        // The range excludes the header line, and only the first section with a matching name is
        // used.
        return {i + 1, end};
    }
    return {-1, -1};
}

int findEntry(const IniDocument& doc, std::pair<int, int> range, const QString& entry) {
    const QString wanted = entry.trimmed();
    // The i >= 0 test turns the {-1, -1} range of a missing section into an immediate -1.
    for (int i = range.first; i >= 0 && i < range.second; ++i) {
        const auto e = entryOf(doc.lines.at(i));
        if (e && sameName(e->first, wanted)) return i;
    }
    return -1;
}

// The profile functions drop one pair of enclosing quotes, so values may keep edge blanks.
QString unquote(const QString& v) {
    // A lone quote character stays as it is, and mismatched quotes such as "x' are kept.
    if (v.size() >= 2) {
        const QChar q = v.front();
        if ((q == QLatin1Char('"') || q == QLatin1Char('\'')) && v.back() == q) return v.mid(1, v.size() - 2);
    }
    return v;
}

}  // namespace

IniFile::IniFile() = default;

IniFile::IniFile(const QString& windowsDir) : m_windowsDir(windowsDir), m_fixedWindowsDir(true) {}

// m_fixedWindowsDir is set only by the constructor that takes a directory.
QString IniFile::windowsDir() const { return m_fixedWindowsDir ? m_windowsDir : windowsDirectory(); }

QString IniFile::resolvedFileName() const {
    if (m_fileName.isEmpty()) return QString();
    const QString windir = windowsDir();
    if (isWindowsPath(m_fileName)) return resolveWindowsPath(m_fileName, windir);
    // A bare file name is looked up in the Windows directory with its case matched, while a path
    // containing '/' is used as given.
    if (!m_fileName.contains(QLatin1Char('/')))
        return windir.isEmpty() ? m_fileName : appendMatchingCase(windir, {m_fileName});
    return m_fileName;
}

bool IniFile::fileReadable() const {
    const QString path = resolvedFileName();
    if (path.isEmpty() || !plainAndSmall(path)) return false;
    QFile f(path);
    return f.open(QIODevice::ReadOnly);
}

QString IniFile::text() const {
    if (m_fileName.isEmpty() || m_section.isEmpty() || m_entry.isEmpty()) return QString();
    QString value = m_defaultText;
    QFile f(resolvedFileName());
    if (plainAndSmall(f.fileName()) && f.open(QIODevice::ReadOnly)) {
        const IniDocument doc = parseIni(f.readAll());
        const int line = findEntry(doc, findSection(doc, m_section), m_entry);
        if (line >= 0) value = unquote(entryOf(doc.lines.at(line))->second);
    }
    // The length cap also applies to the default text.
    return value.left(kMaxTextLength);
}

bool IniFile::setText(const QString& text) {
    if (m_fileName.isEmpty() || m_section.isEmpty() || m_entry.isEmpty()) return false;
    // A line break would split the entry into two lines and corrupt the file.
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) return false;
    const QString path = resolvedFileName();
    const QFileInfo info(path);

    IniDocument doc;
    if (info.exists()) {
        // An existing file that is not a writable plain file is left alone, and a new path starts
        // from an empty document.
        if (!plainAndSmall(path) || !info.isWritable()) return false;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return false;
        doc = parseIni(f.readAll());
    }

    const QString line = m_entry.trimmed() + QLatin1Char('=') + text;
    const auto range = findSection(doc, m_section);
    if (range.first < 0) {
        // A blank line separates the new section from the one before, unless the file is empty or
        // already ends blank.
        if (!doc.lines.isEmpty() && !doc.lines.last().trimmed().isEmpty()) doc.lines << QString();
        doc.lines << QLatin1Char('[') + m_section.trimmed() + QLatin1Char(']') << line;
        doc.endsWithNewline = true;
    } else if (const int at = findEntry(doc, range, m_entry); at >= 0) {
        // Keep the key as the file spells it.
        doc.lines[at] = entryOf(doc.lines.at(at))->first + QLatin1Char('=') + text;
    } else {
        int insertAt = range.second;
        while (insertAt > range.first && doc.lines.at(insertAt - 1).trimmed().isEmpty()) --insertAt;
        doc.lines.insert(insertAt, line);
        // When the key becomes the document's last line, the file must end with a newline so the
        // key does not run into whatever follows.
        if (insertAt == doc.lines.size() - 1) doc.endsWithNewline = true;
    }

    const auto bytes = encodeIni(doc);
    if (!bytes) return false;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    // On a short write the temporary file is discarded and the original stays untouched.
    if (out.write(*bytes) != bytes->size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

int IniFile::value() const {
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = text();
    // The pattern rules out "12abc" or " 12"; toInt can still fail on overflow, such as
    // "99999999999", which then falls to state() and gives 0.
    if (decimal.match(t).hasMatch()) {
        bool ok = false;
        const int v = t.toInt(&ok);
        if (ok) return v;
    }
    return state() ? 1 : 0;
}

bool IniFile::setValue(int value) { return setText(QString::number(value)); }

bool IniFile::state() const {
    const QString t = text();
    return sameName(t, QStringLiteral("TRUE")) || sameName(t, QStringLiteral("YES")) || t == QLatin1String("1");
}

// Writes "True" or "False", which state() reads back; value() turns them into 1 or 0 through
// state().
bool IniFile::setState(bool state) { return setText(state ? QStringLiteral("True") : QStringLiteral("False")); }

}  // namespace wertal
