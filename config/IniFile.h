#pragma once
#include <QString>

// INI file access as the Windows profile functions give it (GetPrivateProfileString and
// WritePrivateProfileString): sections and keys match in any letter case, values are trimmed
// and unquoted, a missing file or key reads as defaultText(), nothing ever throws.
namespace wertal {

class IniFile {
public:
    // The Windows directory comes from windowsDirectory() (--windir, WERTAL_WINDIR, Wine prefix),
    // asked each time it is needed, so --windir may be set after this object exists.
    IniFile();
    explicit IniFile(const QString& windowsDir);

    // Longest value handed out by text(), as the 256-byte buffer of the Windows call allows.
    static constexpr int kMaxTextLength = 255;

    const QString& fileName() const { return m_fileName; }
    void setFileName(const QString& v) {
        if (v != m_fileName) m_fileName = v;
    }
    const QString& section() const { return m_section; }
    void setSection(const QString& v) {
        if (v != m_section) m_section = v;
    }
    const QString& entry() const { return m_entry; }
    void setEntry(const QString& v) {
        if (v != m_entry) m_entry = v;
    }
    const QString& defaultText() const { return m_defaultText; }
    void setDefaultText(const QString& v) {
        if (v != m_defaultText) m_defaultText = v;
    }

    // The value of entry() in section() of fileName(), or defaultText() when the key is missing
    // (or the file cannot be read), cut to 255 characters; empty unless the three are all set.
    QString text() const;
    // Writes entry()=text into the file (created when missing, through a save file so a failed write
    // leaves the old file). The file keeps its encoding: UTF-8 (with or without BOM) or UTF-16
    // when it is that, Windows-1250 otherwise, new files included. Returns false and changes
    // nothing when fileName(), section() or entry() is empty, the text has a line break or does not fit
    // the file's encoding, or the file cannot be written.
    bool setText(const QString& text);

    // text() as a decimal integer; when it is not one: 1 if state(), else 0.
    int value() const;
    bool setValue(int value);  // writes the decimal form
    // text() is "TRUE" or "YES" in any letter case, or exactly "1".
    bool state() const;
    bool setState(bool state);  // writes "True" or "False"

    // Windows directory that a fileName() without a directory refers to.
    QString windowsDir() const;
    void setWindowsDir(const QString& dir) {
        m_windowsDir = dir;
        m_fixedWindowsDir = true;
    }

    // Where fileName() is on this machine: a bare name in the Windows directory, a Windows path
    // through the Wine prefix (see resolveWindowsPath), a Unix path as it is.
    QString resolvedFileName() const;
    // True when the resolved file exists, is a file and opens for reading.
    bool fileReadable() const;

private:
    QString m_fileName = QStringLiteral("WIN.INI");
    QString m_section;
    QString m_entry;
    QString m_defaultText;
    QString m_windowsDir;
    bool m_fixedWindowsDir = false;
};

}  // namespace wertal
