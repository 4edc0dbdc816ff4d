// Fuzz target: the input is an INI file as the Windows side may leave it (UTF-8 with or
// without BOM, UTF-16, Windows-1250, any line ends). Reads sections and keys named in the file
// and a few fixed ones, then writes on a copy and reads the written value back.
#include "config/IniFile.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

namespace {

// Up to four "[name]" and four "name=" spellings as raw bytes: names the file really has,
// without parsing it the way the reader does.
void collectNames(const QByteArray& bytes, QStringList& sections, QStringList& entries) {
    int lineStart = 0;
    for (int i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\n') continue;
        const QByteArray line = bytes.mid(lineStart, i - lineStart).trimmed();
        lineStart = i + 1;
        if (line.startsWith('[') && sections.size() < 4) {
            sections << QString::fromLatin1(line.mid(1, line.indexOf(']') - 1));
        } else if (const int eq = int(line.indexOf('=')); eq > 0 && entries.size() < 4) {
            entries << QString::fromUtf8(line.left(eq));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace wertal;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    fuzz::clearScratch();
    const QDir dir(fuzz::scratchDir());
    const QString path = dir.filePath(QStringLiteral("WERTAL.INI"));
    fuzz::writeFile(path, bytes);

    QStringList sections = {QStringLiteral("Wertal"), QStringLiteral("Ścieżki")};
    QStringList entries = {QStringLiteral("DBPath"), QStringLiteral("Zażółć")};
    collectNames(bytes, sections, entries);

    IniFile p(dir.path());
    p.setFileName(path);
    p.setDefaultText(QStringLiteral("brak"));
    for (const QString& s : sections) {
        p.setSection(s);
        for (const QString& e : entries) {
            p.setEntry(e);
            if (p.text().size() > IniFile::kMaxTextLength) std::abort();
            (void)p.value();
            (void)p.state();
        }
    }

    // Writing on a copy: what was written reads back, and the rest stays readable.
    const QString copy = dir.filePath(QStringLiteral("COPY.INI"));
    fuzz::writeFile(copy, bytes);
    IniFile w(dir.path());
    w.setFileName(copy);
    w.setSection(QStringLiteral("Wertal"));
    w.setEntry(QStringLiteral("Ścieżka"));
    const QString text = QStringLiteral("C:\\Dane\\Łódź 2024");
    if (w.setText(text) && w.text() != text) std::abort();
    if (w.setValue(-17) && w.value() != -17) std::abort();
    // A name the file spells itself, unless it could not stand in a key line of its own.
    const QString section = sections.last().trimmed(), entry = entries.last().trimmed();
    const bool plain = !section.contains(QLatin1Char(']')) && !entry.startsWith(QLatin1Char(';')) &&
                       !entry.startsWith(QLatin1Char('['));
    if (plain) {
        w.setSection(section);
        w.setEntry(entry);
        if (w.setState(true) && !w.state()) std::abort();
    }
    return 0;
}
