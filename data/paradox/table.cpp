#include "data/paradox/format.h"
#include "data/paradox/files.h"
#include "data/paradox/store.h"

#include "data/codepage.h"

#include <QDir>
#include <QFileInfo>

namespace wertal::paradox {

using namespace detail;

namespace detail {

QString siblingFile(const QString& dbPath, const QString& ext) {
  QFileInfo fi(dbPath);
  const QString want = fi.completeBaseName() + QLatin1Char('.') + ext;
  const QDir dir = fi.absoluteDir();
  if (QFileInfo::exists(dir.filePath(want))) return dir.filePath(want);
  for (const QString& name : dir.entryList(QDir::Files))
    if (name.compare(want, Qt::CaseInsensitive) == 0) return dir.filePath(name);
  return QString();
}

QList<QPair<QString, QString>> secondaryIndexFiles(const QString& dbPath) {
  QFileInfo fi(dbPath);
  const QString base = fi.completeBaseName();
  QList<QPair<QString, QString>> out;
  const QDir dir = fi.absoluteDir();
  QStringList names = dir.entryList(QDir::Files, QDir::Name);
  for (const QString& name : names) {
    QFileInfo n(name);
    if (n.completeBaseName().compare(base, Qt::CaseInsensitive) != 0) continue;
    const QString ext = n.suffix().toUpper();
    if (ext.size() != 3 || ext[0] != QLatin1Char('X')) continue;
    const bool isG = ext[1] == QLatin1Char('G');
    bool ok = false;
    if (isG) ext.mid(2).toInt(&ok, 16); else ext.mid(1).toInt(&ok, 16);
    if (!ok) continue;
    QString y = QStringLiteral("Y") + ext.mid(1);
    out.append({dir.filePath(name), siblingFile(dbPath, y)});
  }
  return out;
}

}  // namespace detail

struct Table::Impl {
  BlockFile db;
  MbFile mb;
  int cp = 0;
  QVector<int> chainBlocks;
  QVector<int> offsets;  // of each field in the record
};

Table::Table(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
Table::~Table() = default;

void loadMb(MbFile& mb, const QString& dbPath, quint32 key) {
  mb.path = siblingFile(dbPath, QStringLiteral("MB"));
  mb.present = !mb.path.isEmpty();
  mb.key = key;
  if (!mb.present) return;
  mb.bytes = readWholeFile(mb.path);
  if (key) decryptMb(mb.bytes.data(), int(mb.bytes.size() & ~qint64(255)), key);
  if (mb.bytes.size() < 4096 || mb.bytes[0] != 0)
    corrupt(mb.path, QStringLiteral("nieprawidłowy nagłówek pliku memo"));
}

int effectiveCodePage(const Header& h, const OpenOptions& o) {
  if (o.codePageOverride) return o.codePageOverride;
  if (codepage::isSupported(h.codePage)) return h.codePage;
  return 1252;
}

std::unique_ptr<Table> Table::open(const QString& dbPath, const OpenOptions& options) {
  recoverDirectory(QFileInfo(dbPath).absolutePath());
  auto impl = std::make_unique<Impl>();
  const QByteArray pw = options.password.toLatin1();
  impl->db.load(dbPath, &pw, true);
  if (impl->db.h.fileType != 0 && impl->db.h.fileType != 2)
    corrupt(dbPath, QStringLiteral("to nie jest plik danych tabeli"));
  impl->cp = effectiveCodePage(impl->db.h, options);
  bool hasBlob = false;
  for (const Field& f : impl->db.h.fields) hasBlob |= isBlobType(f.type);
  if (hasBlob) loadMb(impl->mb, dbPath, impl->db.key);
  impl->chainBlocks = impl->db.chain();
  int pos = 0;
  for (const Field& f : impl->db.h.fields) {
    impl->offsets.append(pos);
    pos += fieldBytes(f);
  }
  for (int b : impl->chainBlocks) impl->db.count(b);  // validates the record counts
  return std::make_unique<Table>(std::move(impl));
}

const QVector<Field>& Table::fields() const { return d->db.h.fields; }
int Table::keyFieldCount() const { return d->db.h.fileType == 0 ? d->db.h.keyFields : 0; }
int Table::codePage() const { return d->cp; }
int Table::fileVersion() const { return d->db.h.version; }
int Table::blockSize() const { return d->db.blockSize; }
bool Table::isEncrypted() const { return d->db.key != 0; }
QString Table::name() const { return QFileInfo(d->db.path).completeBaseName(); }
QString Table::path() const { return d->db.path; }

int Table::recordCount() const {
  int n = 0;
  for (int b : d->chainBlocks) n += d->db.count(b);
  return n;
}

void Table::scan(const std::function<bool(int, const QVector<QVariant>&)>& fn) const {
  const auto& fields = d->db.h.fields;
  QVector<int> offsets;
  int pos = 0;
  for (const Field& f : fields) {
    offsets.append(pos);
    pos += fieldBytes(f);
  }
  const MbFile* mb = d->mb.present ? &d->mb : nullptr;
  QVector<QVariant> values(fields.size());
  int recno = 0;
  for (int b : d->chainBlocks) {
    const int n = d->db.count(b);
    for (int i = 0; i < n; ++i) {
      const char* r = d->db.rec(b, i);
      for (int f = 0; f < fields.size(); ++f)
        values[f] = decodeValue(fields[f], r + offsets[f], d->cp, mb, d->db.path);
      if (!fn(recno++, values)) return;
    }
  }
}

QVariant Table::Record::value(int field) const {
  const Impl& d = *m_table->d;
  if (field < 0 || field >= d.offsets.size()) return QVariant();
  return decodeValue(d.db.h.fields[field], m_bytes + d.offsets[field], d.cp,
                     d.mb.present ? &d.mb : nullptr, d.db.path);
}

void Table::scanRecords(const std::function<bool(const Record&)>& fn) const {
  Record r;
  r.m_table = this;
  for (int b : d->chainBlocks) {
    const int n = d->db.count(b);
    for (int i = 0; i < n; ++i) {
      r.m_bytes = d->db.rec(b, i);
      if (!fn(r)) return;
      ++r.m_recno;
    }
  }
}

QVector<QVector<QVariant>> Table::readAll() const {
  QVector<QVector<QVariant>> rows;
  scan([&](int, const QVector<QVariant>& v) {
    rows.append(v);
    return true;
  });
  return rows;
}

// ---------------------------------------------------------------- Database

Database::Database(const QString& dirPath, const OpenOptions& options)
    : m_dir(QDir(dirPath).absolutePath()), m_options(options) {
  if (!QFileInfo(m_dir).isDir())
    throw Error(QStringLiteral("Katalog %1 nie istnieje.").arg(QDir::toNativeSeparators(m_dir)));
}

QStringList Database::tableNames() const {
  QStringList out;
  for (const QString& n : QDir(m_dir).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
    QFileInfo fi(n);
    if (fi.suffix().compare(QLatin1String("db"), Qt::CaseInsensitive) == 0)
      out.append(fi.completeBaseName());
  }
  return out;
}

QString Database::resolve(const QString& table) const {
  QString want = table;
  if (!want.endsWith(QLatin1String(".db"), Qt::CaseInsensitive)) want += QStringLiteral(".DB");
  const QDir dir(m_dir);
  if (QFileInfo::exists(dir.filePath(want))) return dir.filePath(want);
  for (const QString& n : dir.entryList(QDir::Files))
    if (n.compare(want, Qt::CaseInsensitive) == 0) return dir.filePath(n);
  throw Error(QStringLiteral("Tabela %1 nie istnieje w katalogu %2.")
                  .arg(table, QDir::toNativeSeparators(m_dir)));
}

bool Database::hasTable(const QString& table) const {
  try {
    resolve(table);
    return true;
  } catch (const Error&) {
    return false;
  }
}

std::unique_ptr<Table> Database::openTable(const QString& table) const {
  return Table::open(resolve(table), m_options);
}

std::unique_ptr<Transaction> Database::begin() const {
  return std::make_unique<Transaction>(m_dir, m_options);
}

}  // namespace wertal::paradox
