#pragma once
#include <QMetaType>
#include <QString>
#include <cstdint>
#include <optional>

namespace wertal {

// An amount held exactly to four decimal places, like the currency type of the report
// databases: sums of plan positions must not drift, because the comparison tests a
// difference for exactly zero.
class Decimal {
public:
    static constexpr int kScale = 4;
    static constexpr std::int64_t kOne = 10000;

    constexpr Decimal() = default;
    static constexpr Decimal fromUnits(std::int64_t units) {
        Decimal d;
        d.m_units = units;
        return d;
    }
    static Decimal fromInt(std::int64_t v) { return fromUnits(v * kOne); }
    // Rounds half away from zero at the fourth decimal place.
    static Decimal fromDouble(double v);
    // Scaled integer as a database delivers it: value * 10^scale (scale <= 0 as Firebird gives it).
    static Decimal fromScaled(std::int64_t value, int scale);
    // "-1234.5", "1 234,50" (blanks and a decimal comma accepted); nullopt when not a number.
    static std::optional<Decimal> parse(const QString& text);

    constexpr std::int64_t units() const { return m_units; }
    double toDouble() const { return double(m_units) / double(kOne); }
    // Value scaled to 10^-scale, rounding half away from zero when digits are dropped.
    std::int64_t toScaled(int scale) const;
    // Nearest whole number, a half going to the even neighbour.
    std::int64_t roundHalfEven() const;
    bool isZero() const { return m_units == 0; }

    // Plain text with a dot and no grouping, trailing zeros dropped ("1234.5", "-0.0001", "0").
    QString toString() const;
    // toString's text written into `out` (at least kMaxChars long); gives its length. For the
    // writers of hundreds of thousands of amounts, who need no string of their own per amount.
    static constexpr int kMaxChars = 32;
    int toChars(char* out) const;
    // The display format "### ### ### ##0.00": blanks group thousands, two decimals, a decimal comma.
    QString toDisplay() const;
    // toDisplay's text written into `out` (at least kMaxChars long); gives its length.
    int toDisplayChars(char* out) const;

    friend constexpr Decimal operator+(Decimal a, Decimal b) { return fromUnits(a.m_units + b.m_units); }
    friend constexpr Decimal operator-(Decimal a, Decimal b) { return fromUnits(a.m_units - b.m_units); }
    constexpr Decimal operator-() const { return fromUnits(-m_units); }
    Decimal& operator+=(Decimal o) {
        m_units += o.m_units;
        return *this;
    }
    friend constexpr bool operator==(Decimal a, Decimal b) { return a.m_units == b.m_units; }
    friend constexpr bool operator!=(Decimal a, Decimal b) { return a.m_units != b.m_units; }
    friend constexpr bool operator<(Decimal a, Decimal b) { return a.m_units < b.m_units; }
    friend constexpr bool operator>(Decimal a, Decimal b) { return a.m_units > b.m_units; }

private:
    std::int64_t m_units = 0;
};

}  // namespace wertal

Q_DECLARE_METATYPE(wertal::Decimal)
