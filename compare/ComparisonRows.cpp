#include "compare/ComparisonRows.h"
#include "data/FieldNames.h"

namespace wertal {

bool ClassFilter::accepts(const ComparisonRow& row) const { return accepts(row.cls, row.par); }

QString classCaption(ComparisonClass c) {
    switch (c) {
        case ComparisonClass::Equal:
            return QStringLiteral("Zgodne");
        case ComparisonClass::Different:
            return QStringLiteral("Niezgodne");
        case ComparisonClass::NoPlan:
            return QStringLiteral("Brak pozycji Orvel");
        case ComparisonClass::NoReport:
            return QStringLiteral("Brak pozycji Olmara");
        case ComparisonClass::None:
            break;
    }
    return {};
}

QVector<ComparisonRow> shownRows(data::MemTable& t, const QString& section, bool perUnit) {
    QVector<ComparisonRow> out;
    appendShownRows(t, section, perUnit, out);
    return out;
}

void appendShownRows(data::MemTable& t, const QString& section, bool perUnit, QVector<ComparisonRow>& out) {
    out.reserve(out.size() + t.visibleCount());
    const auto f = [&](const char* n) { return t.fieldIndex(QString::fromLatin1(n)); };
    const int dz = f("DZIAL"), rz = f("ROZDZIAL"), par = f("PAR"), par4 = f("PAR4"), plan = f("PLANPOZ"),
              val = f("WARTOSC"), diff = f("POROWNANIE"), isPlan = f("isPlan"), isJst = f("isJST"),
              unit = f("ID_JBJst"), name = f("NAZWAJst");
    const auto amount = [](const QVariant& v) -> std::optional<Decimal> {
        if (!v.isValid() || v.isNull()) return std::nullopt;
        return data::convertValue(v, data::FieldType::Decimal).value<Decimal>();
    };
    for (int i = 0; i < t.visibleCount(); ++i) {
        ComparisonRow r;
        r.section = section;
        if (perUnit && unit >= 0) {
            const QVariant u = t.valueAt(i, unit);
            if (u.isValid() && !u.isNull()) r.unitId = u.toInt();
            r.unitName = t.valueAt(i, name).toString();
        }
        r.dzial = t.valueAt(i, dz).toString();
        r.rozdzial = t.valueAt(i, rz).toString();
        r.par = t.valueAt(i, par).toString();
        r.par4 = t.valueAt(i, par4).toString();
        r.plan = amount(t.valueAt(i, plan));
        r.value = amount(t.valueAt(i, val));
        r.difference = amount(t.valueAt(i, diff)).value_or(Decimal());
        r.cls = classify(t.valueAt(i, isPlan).toBool(), t.valueAt(i, isJst).toBool(), r.difference);
        out << r;
    }
}

namespace {
QString csvField(const QString& s) {
    if (s.contains(QLatin1Char(';')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n')))
        return QLatin1Char('"') + QString(s).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return s;
}
QString plainAmount(const std::optional<Decimal>& d) {
    if (!d) return {};
    const std::int64_t cents = d->toScaled(2);
    const std::uint64_t a = cents < 0 ? std::uint64_t(-(cents + 1)) + 1 : std::uint64_t(cents);
    return (cents < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 100) + QLatin1Char(',') +
           QString::number(a % 100).rightJustified(2, QLatin1Char('0'));
}
}  // namespace

QString comparisonCsv(const QVector<ComparisonRow>& rows, bool perUnit) {
    QStringList titles = {QStringLiteral("Sekcja")};
    if (perUnit) titles << QStringLiteral("Nazwa jednostki");
    titles << QStringLiteral("DZIAŁ") << QStringLiteral("ROZDZIAŁ") << field::PAR << field::PAR4
           << QStringLiteral("Wartość planu Orvel") << QStringLiteral("Plan Olmara") << QStringLiteral("Różnica planów")
           << QStringLiteral("Klasa");
    QString out = titles.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    for (const ComparisonRow& r : rows) {
        QStringList f = {r.section};
        if (perUnit) f << csvField(r.unitName);
        f << csvField(r.dzial) << csvField(r.rozdzial) << csvField(r.par) << csvField(r.par4) << plainAmount(r.plan)
          << plainAmount(r.value) << plainAmount(r.difference) << classCaption(r.cls);
        out += f.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    }
    return out;
}

}  // namespace wertal
