/*
 * Holds the process-wide FormatSettings and builds the invariant variant of it. The Russian
 * defaults are the member initializers of the struct, so a default-constructed object is already
 * complete and Invariant only overwrites what differs.
 */
#include "platform/rtl/formatsettings.h"

TFormatSettings::TFormatSettings() = default;
TFormatSettings::TFormatSettings(const TFormatSettings&) = default;
TFormatSettings::TFormatSettings(TFormatSettings&&) noexcept = default;
TFormatSettings& TFormatSettings::operator=(const TFormatSettings&) = default;
TFormatSettings& TFormatSettings::operator=(TFormatSettings&&) noexcept = default;
TFormatSettings::~TFormatSettings() = default;

// Constructed during static initialization, so initializers of globals in other source files can't
// count on it being ready.
TFormatSettings FormatSettings;

TFormatSettings TFormatSettings::Invariant() {
    // Starts from the Russian defaults; fields not assigned below, such as TimeAMString,
    // TimePMString and FirstDayOfWeek, keep them.
    TFormatSettings s;
    s.CurrencyFormat = 0;
    s.NegCurrFormat = 0;
    s.ThousandSeparator = u',';
    s.DecimalSeparator = u'.';
    s.CurrencyDecimals = 2;
    s.DateSeparator = u'/';
    s.TimeSeparator = u':';
    s.ListSeparator = u',';
    s.CurrencyString = QStringLiteral("\u00A4");
    s.ShortDateFormat = QStringLiteral("MM/dd/yyyy");
    s.LongDateFormat = QStringLiteral("dddd, dd MMMMM yyyy HH:mm:ss");
    s.ShortTimeFormat = QStringLiteral("HH:mm");
    s.LongTimeFormat = QStringLiteral("HH:mm:ss");
    const char* sm[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* lm[12] = {"January", "February", "March",     "April",   "May",      "June",
                          "July",    "August",   "September", "October", "November", "December"};
    // Index 0 is Sunday, the same order as the default day names.
    const char* sd[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const char* ld[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 12; ++i) {
        s.ShortMonthNames[i] = QString::fromLatin1(sm[i]);
        s.LongMonthNames[i] = QString::fromLatin1(lm[i]);
    }
    for (int i = 0; i < 7; ++i) {
        s.ShortDayNames[i] = QString::fromLatin1(sd[i]);
        s.LongDayNames[i] = QString::fromLatin1(ld[i]);
    }
    s.TwoDigitYearCenturyWindow = 50;
    return s;
}
