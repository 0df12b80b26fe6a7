/*
 * Computes a record card's price and texts and checks its input, working on plain values and
 * keeping no state between calls. DigitKeyAccepted sees single keystrokes, while RecordCardFilled
 * and RecordCardNumberError judge whole texts. Both of these ask IsPaintOperation whether the
 * colour is required.
 */
#include "app/recordcard.h"

#include "platform/rtl/rtlmath.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>

// The factors multiply: a Cena of 100 on a weekend gives 240 in shift 3 and 300 in shift 4; other
// shifts add no factor.
double PickedPrice(double Cena, bool Weekend, int Shift) {
    double price = Cena;
    if (Weekend) price *= 2;
    if (Shift == 3)
        price *= 1.2;
    else if (Shift == 4)
        price *= 1.5;
    return price;
}

String OperationText(const String& Mark, const String& Kind, int Naimen) {
    return Trim(Mark) + QStringLiteral("; ") + Trim(Kind) + QStringLiteral("; ") +
           (Naimen == 0 ? QStringLiteral("Готовая продукция") : QStringLiteral("Заготовки"));
}

bool IsPaintOperation(const String& OperationText) { return OperationText.toUpper().contains(QStringLiteral("КРАСКА")); }

bool EditingShortcutKey(Char Key) {
    // Ctrl with a letter arrives as the letter's place in the alphabet: A is 1, V is 22.
    const auto ctrl = [](char Letter) { return Char(static_cast<char16_t>(Letter - 'A' + 1)); };
    return Key == ctrl('A') || Key == ctrl('C') || Key == ctrl('V') || Key == ctrl('X') || Key == ctrl('Z');
}

bool DigitKeyAccepted(Char Key) {
    return EditingShortcutKey(Key) || Key == Char(8) || (Key >= u'0' && Key <= u'9') || Key == u',' || Key == u'.';
}

String CardNumberText(double Value) { return FloatToStr(RoundTo(Value, -4)); }

bool TypedNumber(const String& Text, double& Value) {
    String t = Trim(Text);
    t.replace(u'.', FormatSettings.DecimalSeparator);
    t.replace(u',', FormatSettings.DecimalSeparator);
    // Tested after the replacements, so a point or comma has already become the decimal separator
    // and counts as a thousands mark no more. Value stays untouched on every false return.
    if (t.isEmpty() || t.contains(FormatSettings.ThousandSeparator)) return false;
    Extended v = 0;
    if (!TextToFloat(t, v)) return false;
    Value = static_cast<double>(v);
    return true;
}

String RecordCardNumberError(const String& Operation, const String& Quantity, const String& Defects,
                             const String& Colour, const String& Hours) {
    // The order of the rows decides which error is reported first, and the quantity and defects
    // check below relies on indexes 0 and 1.
    struct TField {
        const char* Caption;
        const String& Text;
        Integer Max;  // defects go to a small-integer column; hours are those of one shift
        bool Checked;
    } const fields[] = {{"Кол-во", Quantity, 2147483647, true},
                        {"Брак", Defects, 32767, true},
                        // the colour of any operation once typed: the entry stage leaves the field open
                        {"Цвет", Colour, 2147483647, IsPaintOperation(Operation) || !Trim(Colour).isEmpty()},
                        {"Время", Hours, 24, true}};
    Integer values[4] = {};
    for (int i = 0; i < 4; ++i) {
        const TField& f = fields[i];
        if (!f.Checked) continue;
        const String t = Trim(f.Text);
        // Digits alone are let through, so a sign or a hexadecimal form that TryStrToInt might
        // take is refused, and no value can be negative.
        const bool digits = !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        // TryStrToInt fails on digits too long for an Integer, such as 99999999999, before the
        // comparison with Max.
        if (!digits || !TryStrToInt(t, values[i]) || values[i] > f.Max)
            return QStringLiteral("В поле «%1» должно быть целое число от 0 до %2!").arg(QString::fromUtf8(f.Caption)).arg(f.Max);
    }
    // Both numbers have passed the loop by now; defects equal to the quantity are accepted.
    if (values[1] > values[0]) return DefectsOverQuantityMessage;
    return String();
}

bool RecordCardFilled(const String& Worker, const String& Operation, const String& Quantity, const String& Defects,
                      const String& Colour, const String& Hours) {
    if (Trim(Worker).isEmpty() || Trim(Operation).isEmpty() || Trim(Quantity).isEmpty() || Trim(Defects).isEmpty())
        return false;
    if (IsPaintOperation(Operation) && Trim(Colour).isEmpty()) return false;
    return !Trim(Hours).isEmpty();
}
