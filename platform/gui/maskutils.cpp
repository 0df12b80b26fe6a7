/*
 * Classifies the characters of an edit mask, fits text to the mask and edits that text as keys and
 * pastes arrive. MaskGetCharType is the base: the offset converters, the formatting functions and
 * TMaskEngine ask it what each mask position is. Mask offsets are 1-based, while the engine's
 * caret and text offsets are 0-based. SetEditMask derives the text length, save flag and blank,
 * and then refits the text. SetEditText stores text as the unmodified baseline; typing, deleting
 * and pasting go through ChangeText, which marks it modified so that Reset can restore the
 * baseline and ValidateEdit has something to check.
 */
#include "platform/gui/maskutils.h"

#include "platform/rtl/formatsettings.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>

namespace {

// The character at a 1-based index, or #0 outside the string.
Char At(const String& s, int i) { return (i >= 1 && i <= s.size()) ? s[i - 1] : Char(); }

bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }

}  // namespace

String SMaskEditErr() { return QStringLiteral("Invalid input value.  Use escape key to abandon changes"); }
String SMaskErr() { return QStringLiteral("Invalid input value"); }

// The order of the checks decides the type. The escape test comes first, so an escaped separator,
// directive or mask character is a plain literal. What no check claims is a literal too.
TMaskCharType MaskGetCharType(const String& EditMask, int MaskOffset) {
    const int len = static_cast<int>(EditMask.size());
    if (MaskOffset < 1 || MaskOffset > len) return mcNone;
    const Char c = EditMask[MaskOffset - 1];
    // Escaped by a backslash that is not itself escaped.
    if (MaskOffset > 1 && At(EditMask, MaskOffset - 1) == mDirLiteral &&
        !(MaskOffset > 2 && At(EditMask, MaskOffset - 2) == mDirLiteral))
        return mcLiteral;
    // Separators count only among the last four characters: in a 13-character mask, positions 10
    // to 13. An earlier one goes on to the checks below. This test precedes the field test, so of
    // two adjacent separators the second is still a separator, which leaves the field between them
    // empty.
    if (c == MaskFieldSeparator && len >= 4 && MaskOffset > len - 4) return mcFieldSeparator;
    if (len >= 4 && MaskOffset > len - 4 && MaskOffset > 1 && At(EditMask, MaskOffset - 1) == MaskFieldSeparator &&
        !(MaskOffset > 2 && At(EditMask, MaskOffset - 2) == mDirLiteral))
        return mcField;
    if (c == mMskTimeSeparator || c == mMskDateSeparator) return mcIntlLiteral;
    if (c == mDirReverse || c == mDirUpperCase || c == mDirLowerCase || c == mDirLiteral) return mcDirective;
    if (c == mMskAlphaOpt || c == mMskAlphaNumOpt || c == mMskAsciiOpt || c == mMskNumSymOpt || c == mMskNumericOpt)
        return mcMaskOpt;
    if (c == mMskAlpha || c == mMskAlphaNum || c == mMskAscii || c == mMskNumeric) return mcMask;
    return mcLiteral;
}

// Reversal holds for the whole mask wherever its directive stands, but a case directive acts only
// on the positions after it. Callers that pass offset 1 therefore learn about reversal and never
// see a case directive.
TMaskDirectives MaskGetCurrentDirectives(const String& EditMask, int MaskOffset) {
    TMaskDirectives result;
    const int len = static_cast<int>(EditMask.size());
    for (int i = 1; i <= len; ++i) {
        const Char c = EditMask[i - 1];
        // An escaped '!', '>' or '<' is a literal, not a directive.
        if (c != mDirReverse && c != mDirUpperCase && c != mDirLowerCase) continue;
        if (MaskGetCharType(EditMask, i) != mcDirective) continue;
        if (c == mDirReverse) {
            result.Include(mdReverseDir);
        } else if (c == mDirUpperCase && i < MaskOffset) {
            result.Exclude(mdLowerCase);
            // '>' directly after '<' ends the forced case: lower case has just been excluded and
            // upper case is not included, so later letters keep the case they were typed in.
            if (!(i > 1 && At(EditMask, i - 1) == mDirLowerCase)) result.Include(mdUpperCase);
        } else if (c == mDirLowerCase && i < MaskOffset) {
            result.Exclude(mdUpperCase);
            result.Include(mdLowerCase);
        }
    }
    if (MaskGetCharType(EditMask, MaskOffset) == mcLiteral) result.Include(mdLiteralChar);
    return result;
}

// Reads FormatSettings at each call, so text formatted before a settings change keeps its old
// separator until it is formatted again.
Char MaskIntlLiteralToChar(Char IChar) {
    if (IChar == mMskTimeSeparator) return FormatSettings.TimeSeparator;
    if (IChar == mMskDateSeparator) return FormatSettings.DateSeparator;
    return IChar;
}

// Gives the character a literal position shows in the text. An escaped character is returned
// untouched, so an escaped date or time separator is not replaced by the one in FormatSettings.
Char MaskLiteralChar(const String& EditMask, int MaskOffset) {
    const Char c = At(EditMask, MaskOffset);
    const bool escaped = MaskOffset > 1 && At(EditMask, MaskOffset - 1) == mDirLiteral &&
                         MaskGetCharType(EditMask, MaskOffset - 1) == mcDirective;
    if (escaped) return c;
    if (c == mMskBlank) return u' ';
    return MaskIntlLiteralToChar(c);
}

// Returns the 1-based place of the first field separator, or -1. The scan may start at offset 0
// when the mask has four characters; MaskGetCharType answers mcNone there.
int MaskGetFldSeparator(const String& EditMask) {
    const int len = static_cast<int>(EditMask.size());
    if (len < 4) return -1;
    for (int i = len - 4; i <= len; ++i)
        if (MaskGetCharType(EditMask, i) == mcFieldSeparator) return i;
    return -1;
}

// True when the literals belong to the saved text, which is also the answer when the mask has no
// save field.
bool MaskGetMaskSave(const String& EditMask) {
    const int len = static_cast<int>(EditMask.size());
    if (len < 4) return true;
    int sep1 = -1, sep2 = -1;
    int i = len;
    // Walks back from the end for up to two separators; the save field follows the left one. With
    // separators at 12 and 10 of 13 characters, sep1 is 12, sep2 is 10 and character 11 decides. A
    // lone separator introduces the save field itself.
    while (sep2 < 0) {
        if (MaskGetCharType(EditMask, i) == mcFieldSeparator) {
            if (sep1 < 0)
                sep1 = i;
            else
                sep2 = i;
        }
        --i;
        if (i <= 0 || i < len - 4) break;
    }
    if (sep2 < 0) sep2 = sep1;
    // A separator that ends the mask has an empty field behind it, so the default holds.
    if (sep2 > 0 && sep2 != len) return At(EditMask, sep2 + 1) != MaskNoSave;
    return true;
}

Char MaskGetMaskBlank(const String& EditMask) {
    const int len = static_cast<int>(EditMask.size());
    if (len < 4) return DefaultBlank;
    // The blank field counts only after a save field.
    if (MaskGetCharType(EditMask, len - 1) == mcFieldSeparator &&
        (MaskGetCharType(EditMask, len - 2) == mcFieldSeparator || MaskGetCharType(EditMask, len - 3) == mcFieldSeparator))
        return EditMask[len - 1];
    return DefaultBlank;
}

// Counts the text positions that the mask uses up to and including MaskOffset; directives,
// separators and fields take none. For a position that shows in the text this is its 1-based text
// index, and for the whole mask it is the text length.
int MaskOffsetToOffset(const String& EditMask, int MaskOffset) {
    int result = 0;
    const int last = std::min<int>(MaskOffset, static_cast<int>(EditMask.size()));
    for (int i = 1; i <= last; ++i) {
        const TMaskCharType t = MaskGetCharType(EditMask, i);
        if (t != mcDirective && t != mcField && t != mcFieldSeparator) ++result;
    }
    return result;
}

// Turns a 0-based text offset into a 1-based mask offset, or -1 when it is out of range. In a
// directive followed by two input characters, text offset 0 gives mask offset 2.
int OffsetToMaskOffset(const String& EditMask, int Offset) {
    const int maxChars = MaskOffsetToOffset(EditMask, static_cast<int>(EditMask.size()));
    // Offset equal to the text length is allowed, since the caret may stand there. It yields the
    // first field separator, or the last mask character when the mask has no fields.
    if (Offset > maxChars || Offset < 0) return -1;
    int result = 0;
    int count = Offset;
    for (int i = 1; i <= EditMask.size(); ++i) {
        ++result;
        if (MaskGetCharType(EditMask, i) != mcDirective) {
            --count;
            if (count < 0) return result;
        }
    }
    return result;
}

bool IsLiteralChar(const String& EditMask, int Offset) {
    const int maskOffset = OffsetToMaskOffset(EditMask, Offset);
    if (maskOffset < 0) return false;
    const TMaskCharType t = MaskGetCharType(EditMask, maskOffset);
    return t == mcLiteral || t == mcIntlLiteral;
}

// Value must hold the input characters alone, without literals. Text that is too long is not cut
// here; SetEditText does that for the engine.
String MaskDoFormatText(const String& EditMask, const String& Value, Char Blank) {
    String result = Value;
    const int maskLen = static_cast<int>(EditMask.size());
    if (!MaskGetCurrentDirectives(EditMask, 1).Contains(mdReverseDir)) {
        // From the start: literals go in, blanks pad the end.
        int offset = 1;
        // offset is the 1-based text position being filled. With two input characters, '/', two
        // more and blank '_', "12" becomes "12/" at the literal and then "12/__".
        for (int m = 1; m <= maskLen; ++m) {
            const TMaskCharType t = MaskGetCharType(EditMask, m);
            if (t == mcLiteral || t == mcIntlLiteral) {
                result.insert(std::min<int>(offset - 1, static_cast<int>(result.size())), MaskLiteralChar(EditMask, m));
                ++offset;
            } else if (t == mcMask || t == mcMaskOpt) {
                if (offset > result.size()) result += Blank;
                ++offset;
            }
        }
    } else {
        // From the end: literals go in, blanks pad the start.
        int offset = static_cast<int>(result.size());
        // offset counts the characters of Value still to the left of the insertion point. The same
        // mask reversed takes "12" to "/12" and then "__/12"; once offset is 0, both literals and
        // blanks go to the front.
        for (int m = maskLen; m >= 1; --m) {
            const TMaskCharType t = MaskGetCharType(EditMask, m);
            if (t == mcLiteral || t == mcIntlLiteral) {
                result.insert(std::max(offset, 0), MaskLiteralChar(EditMask, m));
            } else if (t == mcMask || t == mcMaskOpt) {
                if (offset < 1)
                    result.prepend(Blank);
                else
                    --offset;
            }
        }
    }
    return result;
}

namespace {

// Pads or cuts the sub-field Value[StartFld .. StopFld-1] to Len characters.
String PadSubField(const String& EditMask, const String& Value, int StartFld, int StopFld, int Len, Char Blank) {
    const bool reverse = MaskGetCurrentDirectives(EditMask, 1).Contains(mdReverseDir);
    if (StopFld - StartFld < Len) {
        // Blanks go in just before the closing literal, or in a reversed mask at the start of the
        // sub-field. For "1/2" with Len 2 and blank '_', the first sub-field gives "1_/2", or
        // reversed "_1/2".
        const int startPad = reverse ? StartFld - 1 : StopFld - 1;
        return Copy(Value, 1, startPad) + String(Len - (StopFld - StartFld), Blank) + Copy(Value, startPad + 1);
    }
    if (StopFld - StartFld > Len) {
        // Cutting keeps the end of the sub-field when reversed and its beginning otherwise:
        // "123/4" with Len 2 becomes "23/4" or "12/4".
        if (reverse) return Copy(Value, 1, StartFld - 1) + Copy(Value, StopFld - Len);
        return Copy(Value, 1, StartFld + Len - 1) + Copy(Value, StopFld);
    }
    return Value;
}

}  // namespace

// Value here already contains literals, unlike in MaskDoFormatText. They mark where each sub-field
// ends, so a short one is padded in its own place instead of drawing characters from the next.
String PadInputLiterals(const String& EditMask, const String& Value, Char Blank) {
    int lastLiteral = 0;
    String result = Value;
    const int maskLen = static_cast<int>(EditMask.size());
    for (int m = 1; m <= maskLen; ++m) {
        const TMaskCharType t = MaskGetCharType(EditMask, m);
        if (t == mcLiteral || t == mcIntlLiteral) {
            const int offset = MaskOffsetToOffset(EditMask, m);
            const Char lit = MaskLiteralChar(EditMask, m);
            int endSubFld = static_cast<int>(result.size()) + 1;
            for (int j = lastLiteral + 1; j <= result.size(); ++j) {
                if (result[j - 1] == lit) {
                    endSubFld = j;
                    break;
                }
            }
            // A sub-field without its closing literal gets one.
            if (endSubFld > result.size()) result += lit;
            // Once the sub-field has its exact length, the literal stands at offset, which is why
            // lastLiteral can be set to it. "1/2" on a 2+2 mask becomes "1_/2" here with
            // lastLiteral 3, and the step after the loop completes it to "1_/2_".
            result = PadSubField(EditMask, result, lastLiteral + 1, endSubFld, offset - (lastLiteral + 1), Blank);
            lastLiteral = offset;
        } else if (t == mcFieldSeparator || t == mcField) {
            break;
        }
    }
    const int maxChars = MaskOffsetToOffset(EditMask, maskLen);
    // Everything up to lastLiteral already has its final length, so a difference in size can only
    // come from the last sub-field.
    if (result.size() != maxChars)
        result = PadSubField(EditMask, result, lastLiteral + 1, static_cast<int>(result.size()) + 1, maxChars - lastLiteral,
                             Blank);
    // Spaces in positions that take input show the blank; literal spaces stay.
    for (int j = 0; j < result.size(); ++j)
        if (result[j] == u' ' && !IsLiteralChar(EditMask, j)) result[j] = Blank;
    return result;
}

String FormatMaskText(const String& EditMask, const String& Value) {
    // The save flag tells which form Value has: with literals, to be aligned on them, or bare
    // input characters that still need them.
    if (MaskGetMaskSave(EditMask)) return PadInputLiterals(EditMask, Value, u' ');
    return MaskDoFormatText(EditMask, Value, u' ');
}

// ---- TMaskEngine -------------------------------------------------------------------------------

void TMaskEngine::SetEditMask(const String& Value) {
    if (Value == FEditMask) return;
    // Must run before the mask and blank change, because the literals and blanks to strip are
    // those of the old mask.
    const String oldText = RemoveEditFormat(FEditText);
    FEditMask = Value;
    FMaxChars = MaskOffsetToOffset(FEditMask, static_cast<int>(FEditMask.size()));
    FMaskSave = MaskGetMaskSave(FEditMask);
    FMaskBlank = MaskGetMaskBlank(FEditMask);
    SetEditText(AddEditFormat(oldText, true));
}

void TMaskEngine::SetEditText(const String& Value) {
    String v = Value;
    if (IsMasked()) {
        // A masked text always has one character per position: cut, or complete with blanks and
        // the literals of the missing positions.
        if (v.size() > FMaxChars) v.truncate(FMaxChars);
        for (int i = static_cast<int>(v.size()); i < FMaxChars; ++i) {
            // i is below FMaxChars, so the conversion cannot fail.
            const int m = OffsetToMaskOffset(FEditMask, i);
            const TMaskCharType t = MaskGetCharType(FEditMask, m);
            v += (t == mcLiteral || t == mcIntlLiteral) ? MaskLiteralChar(FEditMask, m) : FMaskBlank;
        }
    }
    const bool changed = v != FEditText;
    FEditText = v;
    // The new text becomes the baseline that Reset returns to, so text set by code counts as
    // unmodified.
    FOldValue = v;
    FModified = false;
    if (IsMasked())
        SetCursor(0);
    else
        SetSel(static_cast<int>(v.size()), 0);
    // Fired last, when text, baseline, flag and caret already agree, and only if the text differs.
    if (changed && OnChange) OnChange();
}

// The shown blanks never leave the engine as such. "12/__" is stripped to "12"; that is the result
// when literals are not saved, otherwise it is formatted again with spaces to "12/" and two
// spaces.
String TMaskEngine::Text() const {
    if (!IsMasked()) return FEditText;
    String result = RemoveEditFormat(FEditText);
    if (FMaskSave) result = AddEditFormat(result, false);
    return result;
}

void TMaskEngine::SetText(const String& Value) {
    if (!IsMasked()) {
        SetEditText(Value);
        return;
    }
    // Mirrors Text: with saved literals the value is aligned on them, without them they are
    // inserted.
    SetEditText(FMaskSave ? PadInputLiterals(FEditMask, Value, FMaskBlank) : AddEditFormat(Value, true));
}

String TMaskEngine::RemoveEditFormat(const String& Value) const {
    String result = Value;
    int offset = 1;
    for (int m = 1; m <= FEditMask.size(); ++m) {
        const TMaskCharType t = MaskGetCharType(FEditMask, m);
        // offset stays put after a deletion, because the next character has moved into its place.
        if (t == mcLiteral || t == mcIntlLiteral) Delete(result, offset, 1);
        if (t == mcMask || t == mcMaskOpt) ++offset;
    }
    // Blanks are stripped from the side that formatting pads. This must precede the change of
    // blanks to spaces below: with blank '_', a typed trailing space survives, and inner blanks
    // become spaces, so "1_2_" gives "1 2".
    if (MaskGetCurrentDirectives(FEditMask, 1).Contains(mdReverseDir)) {
        int n = 0;
        while (n < result.size() && result[n] == FMaskBlank) ++n;
        result.remove(0, n);
    } else {
        while (!result.isEmpty() && result.back() == FMaskBlank) result.chop(1);
    }
    if (FMaskBlank != u' ') result.replace(FMaskBlank, u' ');
    return result;
}

String TMaskEngine::AddEditFormat(const String& Value, bool Active) const {
    return MaskDoFormatText(FEditMask, Value, Active ? FMaskBlank : Char(u' '));
}

void TMaskEngine::SetSel(int AStart, int ALength) {
    const int len = static_cast<int>(FEditText.size());
    // The start is clamped first, since the room left for the length depends on it.
    AStart = std::clamp(AStart, 0, len);
    ALength = std::clamp(ALength, 0, len - AStart);
    FSelStart = AStart;
    FSelLength = ALength;
}

void TMaskEngine::SetCursor(int Pos) {
    if (!IsMasked()) {
        SetSel(Pos, 0);
        return;
    }
    // In a masked text the caret is a selection of one character, so that typing replaces it; past
    // the last position it is an empty selection.
    int start = std::max(Pos, 0);
    if (start >= FMaxChars)
        SetSel(FMaxChars, 0);
    else
        SetSel(start, 1);
}

void TMaskEngine::SetModified(bool Value) {
    FModified = Value;
    // Clearing the flag also accepts the current text as what Reset restores.
    if (!Value) FOldValue = FEditText;
}

// The search includes Offset itself and gives FMaxChars when only literals follow.
int TMaskEngine::GetNextEditChar(int Offset) const {
    int result = Offset;
    while (result < FMaxChars && IsLiteralChar(FEditMask, result)) ++result;
    return result;
}

int TMaskEngine::GetPriorEditChar(int Offset) const {
    int result = Offset;
    while (result >= 0 && IsLiteralChar(FEditMask, result)) --result;
    // Only literals, or nothing, lie to the left, so the first input position is taken instead.
    // After an opening literal, moving left from position 1 leads back to 1.
    if (result < 0) result = GetNextEditChar(result + 1);
    return result;
}

void TMaskEngine::CursorInc(int CursorPos, int Incr) {
    int nuPos = GetNextEditChar(CursorPos + Incr);
    // No input position lies ahead, so the caret goes to CursorPos rather than past the closing
    // literals.
    if (IsLiteralChar(FEditMask, nuPos)) nuPos = CursorPos;
    SetCursor(nuPos);
}

void TMaskEngine::CursorDec(int CursorPos) { SetCursor(GetPriorEditChar(CursorPos - 1)); }

// The path for user edits: FOldValue stays as it was, so Reset can undo them. OnChange runs before
// the callers move the caret, so a handler still sees the old selection.
void TMaskEngine::ChangeText(const String& Value) {
    if (Value == FEditText) return;
    FEditText = Value;
    FModified = true;
    if (OnChange) OnChange();
}

// Tells whether NewChar fits the mask position and adjusts its case. On a literal position it
// replaces NewChar with the literal and accepts, which Paste uses to notice a missing one.
// MaskOffset must lie within the mask.
bool TMaskEngine::DoInputChar(Char& NewChar, int MaskOffset) const {
    const TMaskCharType t = MaskGetCharType(FEditMask, MaskOffset);
    if (t == mcLiteral || t == mcIntlLiteral) {
        NewChar = MaskLiteralChar(FEditMask, MaskOffset);
        return true;
    }
    const TMaskDirectives dir = MaskGetCurrentDirectives(FEditMask, MaskOffset);
    auto applyCase = [&] {
        if (dir.Contains(mdUpperCase))
            NewChar = String(NewChar).toUpper().at(0);
        else if (dir.Contains(mdLowerCase))
            NewChar = String(NewChar).toLower().at(0);
    };
    const Char m = FEditMask[MaskOffset - 1];
    if (m == mMskNumeric || m == mMskNumericOpt) return IsDigit(NewChar);
    if (m == mMskNumSymOpt) return IsDigit(NewChar) || NewChar == u' ' || NewChar == u'+' || NewChar == u'-';
    if (m == mMskAscii || m == mMskAsciiOpt) {
        if (NewChar.isLetter()) applyCase();
        return true;
    }
    if (m == mMskAlpha || m == mMskAlphaOpt || m == mMskAlphaNum || m == mMskAlphaNumOpt) {
        // Only the alphanumeric kinds take something other than a letter, and it needs no case
        // change.
        if (!NewChar.isLetter()) return (m == mMskAlphaNum || m == mMskAlphaNumOpt) && NewChar.isLetterOrNumber();
        applyCase();
        return true;
    }
    return false;
}

// Only the first literal after MaskOffset decides: if it is not InChar, the search fails without
// looking at later ones. LiteralOffset is its 0-based text offset.
bool TMaskEngine::FindLiteralChar(int MaskOffset, Char InChar, int& LiteralOffset) const {
    while (MaskOffset < FEditMask.size()) {
        ++MaskOffset;
        const TMaskCharType t = MaskGetCharType(FEditMask, MaskOffset);
        if (t == mcLiteral || t == mcIntlLiteral) {
            LiteralOffset = MaskOffsetToOffset(FEditMask, MaskOffset) - 1;
            return MaskLiteralChar(FEditMask, MaskOffset) == InChar;
        }
        if (t == mcFieldSeparator) return false;
    }
    return false;
}

void TMaskEngine::BlankRange(String& Value, int Offset, int Len) const {
    for (int i = Offset; i < Offset + Len && i < Value.size(); ++i) {
        const int m = OffsetToMaskOffset(FEditMask, i);
        const TMaskCharType t = MaskGetCharType(FEditMask, m);
        // Literals inside the range stay, so the text keeps its length and each position its
        // meaning.
        if (t == mcMask || t == mcMaskOpt) Value[i] = FMaskBlank;
    }
}

bool TMaskEngine::InputChar(Char Ch) {
    if (FReadOnly) return false;
    // Control characters are keys, never text.
    if (Ch.unicode() < 0x20) return false;
    if (!IsMasked()) {
        String s = FEditText;
        s.replace(FSelStart, FSelLength, String(Ch));
        ChangeText(s);
        SetSel(FSelStart + 1, 0);
        return true;
    }
    if (FSelLength > 1) {
        const int start = FSelStart;
        // A wider selection is emptied before Ch is tested. The caret may then rest on a literal,
        // hence the move to the next input position.
        ClearSelection();
        SetSel(GetNextEditChar(start), 0);
    }
    int offset = FSelStart;
    if (offset >= FMaxChars) return false;
    int maskOffset = OffsetToMaskOffset(FEditMask, offset);
    TMaskCharType t = MaskGetCharType(FEditMask, maskOffset);
    if (t == mcLiteral || t == mcIntlLiteral) {
        // The caret rests on a literal: typing that literal steps over it, anything else goes
        // to the next position that takes input.
        if (MaskLiteralChar(FEditMask, maskOffset) == Ch) {
            CursorInc(offset, 1);
            return true;
        }
        offset = GetNextEditChar(offset);
        if (offset >= FMaxChars || IsLiteralChar(FEditMask, offset)) return false;
        maskOffset = OffsetToMaskOffset(FEditMask, offset);
    }
    Char c = Ch;
    if (!DoInputChar(c, maskOffset)) {
        int literalOffset = -1;
        if (FindLiteralChar(maskOffset, Ch, literalOffset)) {
            // The separator that ends this field: the rest of the field stays empty.
            String s = FEditText;
            // On "12/34" with the caret at 1, typing '/' finds the literal at 2, blanks the '2' to
            // give "1_/34" and moves the caret to 3.
            BlankRange(s, offset, literalOffset - offset);
            ChangeText(s);
            CursorInc(literalOffset, 1);
            return true;
        }
        return false;
    }
    String s = FEditText;
    s[offset] = c;
    ChangeText(s);
    // The step is in the first argument, so if only literals follow, the caret falls back to the
    // position after the typed character, not onto it.
    CursorInc(offset + 1, 0);
    return true;
}

void TMaskEngine::ClearSelection() {
    if (FReadOnly || FSelLength < 1) return;
    const int start = FSelStart;
    String s = FEditText;
    if (IsMasked())
        BlankRange(s, start, FSelLength);
    else
        s.remove(start, FSelLength);
    ChangeText(s);
    if (IsMasked())
        SetCursor(start);
    else
        SetSel(start, 0);
}

void TMaskEngine::DeleteKeys(Word CharCode) {
    if (FReadOnly) return;
    if (FSelLength <= 1 && CharCode == VK_BACK) {
        const int before = FSelStart;
        // Backspace steps left first and then deletes what it lands on: from offset 3 in "12/3_"
        // it skips the literal, selects offset 1 and leaves "1_/3_". If the caret cannot move,
        // nothing is deleted.
        CursorDec(FSelStart);
        if (FSelStart == before) return;
    }
    if (FSelLength < 1) return;
    const int start = FSelStart;
    const int len = FSelLength;
    String s = FEditText;
    BlankRange(s, start, len);
    ChangeText(s);
    // A single deleted character leaves the caret where it was; after a wider one it goes to the
    // first input position.
    SetCursor(len != 1 ? GetNextEditChar(start) : start);
}

void TMaskEngine::ArrowKeys(Word CharCode, TShiftState Shift) {
    if (Shift.Contains(ssCtrl)) return;
    if (Shift.Contains(ssShift)) {
        // Right extends the selection at its end. Left takes it back down to one character and
        // only then takes in the character before it; SetSel keeps both within the text.
        if (CharCode == VK_RIGHT)
            SetSel(FSelStart, FSelLength + 1);
        else if (FSelLength > 1)
            SetSel(FSelStart, FSelLength - 1);
        else if (FSelStart > 0)
            SetSel(FSelStart - 1, FSelLength + 1);
        return;
    }
    if (FSelLength > 1) {
        // A wider selection collapses onto its first (Left) or last (Right) character.
        SetCursor(CharCode == VK_LEFT ? FSelStart : FSelStart + FSelLength - 1);
    } else if (CharCode == VK_LEFT) {
        CursorDec(FSelStart);
    } else if (FSelLength == 0) {
        // With nothing selected, Right first selects the character at the caret instead of
        // skipping it.
        SetCursor(FSelStart);
    } else {
        CursorInc(FSelStart, 1);
    }
}

// Returns true and clears Key when the key is used up. Ctrl with an arrow changes nothing and is
// left to the caller, as are keys without a mask or with Alt.
bool TMaskEngine::KeyDown(Word& Key, TShiftState Shift) {
    if (!IsMasked() || Key == 0 || Shift.Contains(ssAlt)) return false;
    if (Key == VK_LEFT || Key == VK_RIGHT) {
        ArrowKeys(Key, Shift);
        if (!Shift.Contains(ssCtrl)) {
            Key = 0;
            return true;
        }
        return false;
    }
    if (Key == VK_UP || Key == VK_DOWN) {
        Key = 0;
        return true;
    }
    if (Key == VK_HOME || Key == VK_END) {
        const bool home = Key == VK_HOME;
        if (Shift.Contains(ssShift)) {
            if (home)
                SetSel(0, FSelStart + std::max(FSelLength, 1));
            else
                SetSel(FSelStart, FMaxChars - FSelStart);
        } else {
            SetCursor(home ? 0 : FMaxChars);
        }
        Key = 0;
        return true;
    }
    // Delete with Shift or Ctrl is not taken here and stays with the caller; Backspace is taken
    // with either.
    if ((Key == VK_DELETE && !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl)) || Key == VK_BACK) {
        DeleteKeys(Key);
        Key = 0;
        return true;
    }
    return false;
}

bool TMaskEngine::KeyPress(Char& Key) {
    if (!IsMasked() || Key.isNull()) return false;
    const ushort k = Key.unicode();
    if (k == 3 || k == 22 || k == 24) return false;  // Ctrl+C, Ctrl+V, Ctrl+X: the clipboard's
    // Cleared before acting, so the key is used up even when ValidateEdit throws or InputChar
    // refuses the character.
    Key = Char();
    if (k == VK_ESCAPE) {
        Reset();
        return true;
    }
    // Backspace has already done its deleting in KeyDown; here its character is only swallowed.
    if (FReadOnly || k == VK_BACK) return true;
    if (k == VK_RETURN) {
        ValidateEdit();
        return true;
    }
    InputChar(Char(k));
    return true;
}

void TMaskEngine::Paste(const String& Value) {
    if (FReadOnly) return;
    if (!IsMasked()) {
        String s = FEditText;
        s.replace(FSelStart, FSelLength, Value);
        ChangeText(s);
        SetSel(FSelStart + static_cast<int>(Value.size()), 0);
        return;
    }
    const int offset = FSelStart;
    String str = FEditText;
    BlankRange(str, offset, FSelLength);
    if (Value.isEmpty() || offset >= FMaxChars) {
        ChangeText(str);
        SetCursor(offset);
        return;
    }
    // Fit the pasted characters position by position; a missing literal is supplied.
    String newVal = Value;
    int newOffset = 0;  // 0-based into newVal
    for (int m = OffsetToMaskOffset(FEditMask, offset); m <= FEditMask.size(); ++m) {
        const TMaskCharType t = MaskGetCharType(FEditMask, m);
        if (t == mcLiteral || t == mcIntlLiteral || t == mcMask || t == mcMaskOpt) {
            // newVal is not empty here, and the size check at the end of the loop keeps newOffset
            // inside it. On a 2+2 mask "1234" gets the '/' inserted and becomes "12/34", while in
            // "1a34" the unfit 'a' turns into a blank: "1_/34".
            const Char given = newVal[newOffset];
            Char c = given;
            if (!DoInputChar(c, m)) c = FMaskBlank;
            if ((t == mcLiteral || t == mcIntlLiteral) && c != given)
                newVal.insert(newOffset, c);
            else
                newVal[newOffset] = c;
            ++newOffset;
        }
        if (newOffset + offset >= FMaxChars) break;
        if (newOffset >= newVal.size()) break;
    }
    // Inserted literals or a long paste can exceed the room left. Cutting here keeps the joined
    // text at FMaxChars.
    if (newVal.size() > FMaxChars - offset) newVal.truncate(FMaxChars - offset);
    str = str.left(offset) + newVal + str.mid(offset + newVal.size());
    ChangeText(str);
    const int next = GetNextEditChar(offset + static_cast<int>(newVal.size()));
    SetCursor(next);
}

void TMaskEngine::Reset() {
    // Without user edits there is nothing to undo, and the caret stays where it is.
    if (!FModified) return;
    const bool changed = FEditText != FOldValue;
    FEditText = FOldValue;
    FModified = false;
    if (IsMasked())
        SetCursor(0);
    else
        SetSel(static_cast<int>(FEditText.size()), 0);
    if (changed && OnChange) OnChange();
}

// Checks only the required positions; optional ones may stay blank, and an empty Value passes. Pos
// is set only on failure, 0-based: "1_/34" with all positions required gives 1.
bool TMaskEngine::Validate(const String& Value, int& Pos) const {
    int offset = 1;
    for (int m = 1; m <= FEditMask.size(); ++m) {
        const TMaskCharType t = MaskGetCharType(FEditMask, m);
        if (t == mcLiteral || t == mcIntlLiteral || t == mcMaskOpt) {
            ++offset;
        } else if (t == mcMask && !Value.isEmpty()) {
            // A position past the end of a short text counts as blank.
            const Char c = At(Value, offset);
            // A space passes only where the mask takes mMskAscii characters, and even there not
            // when the blank is itself a space.
            if (c.isNull() || c == FMaskBlank || (c == u' ' && FEditMask[m - 1] != mMskAscii)) {
                Pos = offset - 1;
                return false;
            }
            ++offset;
        }
    }
    return true;
}

void TMaskEngine::ValidateEdit() {
    if (!IsMasked() || !FModified) return;
    int pos = 0;
    if (!Validate(FEditText, pos)) {
        // The caret moves before the throw, so the user lands on the position to fill in. Text set
        // by code is not checked, as it is unmodified.
        SetCursor(pos);
        throw EDBEditError(SMaskEditErr());
    }
}

SDELKA_EXCEPTION_DEFINE(EDBEditError)
