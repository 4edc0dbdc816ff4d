#pragma once
#include <vector>
// Engine for the Paradox tables of the reporting programs (Borland desktop engine formats,
// table levels 3.5, 4, 5 and 7). Reads every field type, writes keyed and unkeyed tables
// keeping the primary index (.PX), the secondary indexes (.Xnn/.Ynn, .XGn/.YGn), the memo
// file (.MB), header counters and encryption as the original engine leaves them, and
// commits changes to several tables atomically.
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <stdexcept>

class QTextStream;

namespace wertal::paradox {

// Every failure of the engine; the message is Polish, UTF-8, and names the file.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

enum class FieldType : quint8 {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Money = 0x05,
    Number = 0x06,
    Logical = 0x09,
    Memo = 0x0C,
    Blob = 0x0D,
    FmtMemo = 0x0E,
    Ole = 0x0F,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    AutoInc = 0x16,
    Bcd = 0x17,
    Bytes = 0x18
};

// size: bytes in the record for fixed types; for Alpha/Bytes the width; for the memo and
// blob types the leader length plus 10; for Bcd the number of decimals (the record holds 17).
struct Field {
    QString name;
    FieldType type = FieldType::Alpha;
    int size = 0;
};

// One-letter type code as the reporting programs show it ("A", "N", "$", "+", "#", ...).
QString typeLetter(FieldType t);

struct OpenOptions {
    QString password;          // the table password (the program's SessionPassword)
    int codePageOverride = 0;  // used instead of the header's code page when non-zero
};

// Read side of one table. The files are read once at open; values are decoded on demand.
class Table {
public:
    ~Table();
    // Opens "X.DB" (its .MB is found beside it). Throws Error.
    static std::unique_ptr<Table> open(const QString& dbPath, const OpenOptions& options = {});

    const QVector<Field>& fields() const;
    int keyFieldCount() const;
    int codePage() const;     // effective code page (override or header)
    int recordCount() const;  // as counted in the blocks
    int fileVersion() const;  // header byte 0x39 (3..12)
    int blockSize() const;    // data block size in bytes
    bool isEncrypted() const;
    QString name() const;  // file base name, e.g. "ORDERS"
    QString path() const;
    // Bytes the file's last block lacks on disk: real tables are written only up to the
    // last record of that block. They are read whole; a commit writes the block in full.
    int shortLastBlockBytes() const;
    // What reading could not do as the table's files ask, as Polish sentences naming the file:
    // text in a code page Wertal cannot decode, a memo file missing or unreadable (its values
    // read as null). Empty for a table read exactly.
    const QStringList& remarks() const;
    // Fields (0-based) of each secondary index, in the index's order.
    QVector<QVector<int>> secondaryIndexFields() const;

    // Records in logical order (block chain, so key order for keyed tables); recno counts
    // from 0 in that order. Return false from fn to stop.
    void scan(const std::function<bool(int recno, const QVector<QVariant>& values)>& fn) const;
    QVector<QVector<QVariant>> readAll() const;

    // One record during scanRecords: values are decoded only when asked for.
    class Record {
    public:
        int recno() const { return m_recno; }
        QVariant value(int field) const;  // throws Error on damaged memo pointers
    private:
        friend class Table;
        const Table* m_table = nullptr;
        const char* m_bytes = nullptr;
        int m_recno = 0;
    };
    // Like scan, but decodes lazily: the fast way to read a few fields of a large table.
    void scanRecords(const std::function<bool(const Record&)>& fn) const;

    struct Impl;
    explicit Table(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> d;
};

// What a table holds, read from the headers of its files alone (the password is checked).
struct TableLayout {
    QVector<Field> fields;
    int keyFieldCount = 0;
    int recordCount = 0;  // as the header counts them
    QVector<QVector<int>> secondaryIndexFields;
    // What reading will not do as the files ask (see Table::remarks), known from the headers:
    // an undecodable code page, a missing memo file.
    QStringList remarks;
};
TableLayout readLayout(const QString& dbPath, const OpenOptions& options = {});

// A keyed table read through its primary index (.PX) instead of whole: the index gives the
// first key and the record count of every data block in key order, and a data block is read
// from the .DB only when asked for, so a statement that wants a few keys reads their blocks.
class KeyedReader {
public:
    ~KeyedReader();
    // nullptr when the table has no key, no .PX, or an index that does not agree with the
    // table's header: such a table is read whole. Throws Error when the table cannot be read.
    static std::unique_ptr<KeyedReader> open(const QString& dbPath, const OpenOptions& options = {});

    const QVector<Field>& fields() const;
    int keyFieldCount() const;
    int recordCount() const;
    int blockCount() const;  // data blocks holding records, in key order
    // The key fields of block i's first record (0 <= i < blockCount()).
    const QVector<QVariant>& firstKey(int i) const;
    int firstRecno(int i) const;  // that record's number in scan order
    // The records of block i, every field decoded, or only those `fields` marks (the others
    // read as null). False when the block no longer agrees with the index (the files changed
    // since open, or the index is stale): read the table whole.
    bool readBlock(int i, QVector<QVector<QVariant>>& rows, const std::vector<bool>* fields = nullptr) const;
    // Closes the table file until the next readBlock, so that it is not held between statements.
    void release() const;

    struct Impl;
    explicit KeyedReader(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> d;
};

// Definition of a new table (level 7). Key fields are the first keyFieldCount fields.
struct TableSpec {
    QVector<Field> fields;
    int keyFieldCount = 0;
    int codePage = 1250;
    int blockSizeKb = 4;                // 1..32
    QString password;                   // empty: not encrypted
    QVector<int> secondaryIndexFields;  // 0-based field numbers, one single-field index each
};
// Writes X.DB (and .PX, .MB, .Xnn/.Ynn as needed) for an empty table. Fails if X.DB exists.
void createTable(const QString& dbPath, const TableSpec& layout);

class Transaction;

// A directory of tables. Names resolve without regard to case and with or without ".DB".
class Database {
public:
    explicit Database(const QString& dirPath, const OpenOptions& options = {});
    QString dirPath() const { return m_dir; }
    const OpenOptions& options() const { return m_options; }
    QStringList tableNames() const;               // base names as on disk, sorted
    QString resolve(const QString& table) const;  // full path of the .DB file; throws when absent
    bool hasTable(const QString& table) const;
    std::unique_ptr<Table> openTable(const QString& table) const;
    std::unique_ptr<Transaction> begin() const;

private:
    QString m_dir;
    OpenOptions m_options;
};

// Changes to several tables of one directory, written all at once by commit().
// recno is the record's position in the table's scan order when the transaction first
// touched the table; inserted records get the numbers that follow.
class Transaction {
public:
    Transaction(const QString& dirPath, const OpenOptions& options);
    ~Transaction();  // rolls back when not committed
    int insert(const QString& table, const QVector<QVariant>& values);
    void update(const QString& table, int recno, const QVector<QVariant>& values);
    // recno of the record whose primary key fields equal key, -1 when none (keyed tables).
    int find(const QString& table, const QVector<QVariant>& key);
    // Current values of a record inside the transaction (after its own changes).
    QVector<QVariant> values(const QString& table, int recno);
    int recordCount(const QString& table);
    void commit();
    void rollback();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// Whole file images put in place of files of one directory, all or none, under the same
// journal as a commit (a table copied aside is put back byte for byte). Each file's present
// bytes must still have the SHA-256 in expectedSha256 (empty: the file must not exist), else
// nothing is written and Error is thrown. Refused like a commit while the reporting program
// holds a table.
struct FileImage {
    QString name;  // file name inside the directory, e.g. "D2.DB"
    QByteArray bytes;
    QByteArray expectedSha256;
};
void replaceFiles(const QString& dirPath, const QVector<FileImage>& files);

// Test hook: called with a running step number before every file write and rename of a
// commit; throwing from it simulates a crash at that point. Pass nullptr to remove.
void setCommitStepHook(std::function<void(int step)> hook);

// Commits flush every new file and the directory to disk (on by default). Tests and
// generators of throw-away directories may switch it off for speed.
void setSyncWrites(bool on);

// Finishes or undoes a commit that was interrupted in dirPath (done on every open too).
void recoverDirectory(const QString& dirPath);

// What the check of a table found.
struct TableCheck {
    QString problem;  // the first inconsistency ("D2.PX: ..."); empty when the table is consistent
    QString file;     // full path of the file at fault (also of a missing one)
    QString fault;    // the fault in plain words ("indeks główny tabeli nie zgadza się z jej danymi")
    // What is no fault but worth telling, as Polish sentences naming the file: a last block
    // short on disk, text in a code page Wertal cannot decode.
    QStringList remarks;
};
// Verifies blocks, record count, key order, the primary index (a keyed table without its .PX
// is damaged), every secondary index, the memo file and every value.
TableCheck inspectTable(const QString& dbPath, const OpenOptions& options = {});
// inspectTable's problem: empty when consistent, otherwise the first inconsistency.
QString checkTable(const QString& dbPath, const OpenOptions& options = {});

// `wertal table FILE [--password P] [--check]`: fields and rows as UTF-8 CSV, what reading
// and the check remark on standard error. defaults: the session's options (the configured
// code page); --password replaces their password.
int runTableCommand(const QStringList& args, QTextStream& out, QTextStream& err, const OpenOptions& defaults = {});

}  // namespace wertal::paradox
