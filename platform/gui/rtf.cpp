/*
 * Converts a QTextDocument to RTF bytes and back, and lays out or draws a range of one for
 * printing. Writing takes two passes over the document: one collects fonts and colours for the
 * header tables, the next emits the text. Reading goes the other way in two stages: a parser turns
 * the bytes into a list of paragraphs with formatted runs, and a builder replays that list into
 * the document. Both directions share the character state and the scale between document units and
 * twips. The range functions work on a clone laid out at the printer's resolution and return the
 * position where the next page starts.
 */
#include "platform/gui/rtf.h"

#include "platform/gui/canvas.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// ---- code pages --------------------------------------------------------------------------------

namespace {

// Which page applies is decided per byte by RtfReader::CurrentCodePage, so one text may mix
// several.
QChar ByteToChar(unsigned char b, int CodePage) { return CodePageByteToChar(b, CodePage); }
bool CharToByte(QChar c, int CodePage, unsigned char& b) { return CharToCodePageByte(c, CodePage, b); }

// A result of 0 means the font does not settle the page, and CurrentCodePage then falls back on
// the page of the document. A font entry without a charset holds -1 and ends up there too.
int CharsetToCodePage(int Charset) {
    switch (Charset) {
        case 204: return 1251;
        case 0: return 1252;
        default: return 0;  // the document's page
    }
}

}  // namespace

// Just the first characters are compared, so an RTF text with a space or line end before its brace
// counts as plain text.
bool IsRtf(const QByteArray& Text) { return Text.startsWith("{\\rtf") || Text.startsWith("{urtf"); }
bool IsRtf(const String& Text) { return Text.startsWith(u"{\\rtf") || Text.startsWith(u"{urtf"); }

// ---- writer ------------------------------------------------------------------------------------

namespace {

// RTF measures in twips, 1440 to the inch, and 1440 / 96 = 15. An indent of 48 units is written as
// 720.
constexpr double TwipsPerUnit = 15.0;  // document units are pixels at 96 per inch
// Must agree with the \ansicpg1251 and \fcharset204 that Write puts in the header: a reader
// decodes the \'hh bytes made by Escape by those words.
constexpr int WriteCodePage = 1251;

int ToTwips(double Units) { return static_cast<int>(std::lround(Units * TwipsPerUnit)); }

// Shared by writer and reader. The defaults are what \plain restores in the reader, apart from the
// font, and Color 0 stands for text without a colour of its own.
struct CharState {
    int Font = 0;
    int HalfPoints = 24;
    int Color = 0;
    bool Bold = false, Italic = false, Underline = false, Strike = false;
};

// Formats are written as differences: `state` holds what has been written so far, and
// WriteCharState adds the control words that lead from it to the next run. It carries over from
// one paragraph to the next, because \pard resets paragraph properties and leaves character ones
// alone.
class RtfWriter {
public:
    explicit RtfWriter(const QTextDocument& Doc) : doc(Doc) {}

    QByteArray Write() {
        defaultFamily = doc.defaultFont().family();
        defaultHalfPoints = HalfPointsOf(doc.defaultFont().pointSizeF());
        // Registered before anything else so that the default font gets index 0, the one \deff0 in
        // the header names.
        FontIndex(defaultFamily);
        // First pass: tables.
        bool anyBullet = false;
        // RTF wants the font and colour tables ahead of the text, so the fragments are walked once
        // just to fill them.
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            if (b.textList()) anyBullet = true;
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                FontIndex(FamilyOf(f));
                if (HasColor(f)) ColorIndex(f.foreground().color());
            }
        }
        // Added when there is a list, since the bullet groups in WriteParagraph refer to it by
        // number. Without one symbolFont stays -1 and matches no index in the loop below.
        if (anyBullet) symbolFont = FontIndex(QStringLiteral("Symbol"));

        QByteArray out = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl";
        for (int i = 0; i < fonts.size(); ++i) {
            const bool symbol = i == symbolFont;
            out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset" + (symbol ? "2" : "204") + ' ';
            out += Escape(fonts.at(i)) + ";}";
        }
        out += "}\r\n";
        if (!colors.isEmpty()) {
            // The lone semicolon is entry 0, the automatic colour. Real colours therefore start at
            // 1, which is why ColorIndex returns i + 1.
            out += "{\\colortbl ;";
            for (const QColor& c : colors)
                out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
                       QByteArray::number(c.blue()) + ';';
            out += "}\r\n";
        }
        out += "\\viewkind4\\uc1";
        state = CharState{};
        state.HalfPoints = -1;  // forces \f and \fs on the first run
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            // The mark stands between paragraphs and not after the last: three paragraphs give two
            // \par. One more would come back from the reader as an extra empty paragraph.
            if (b != doc.begin()) out += "\\par\r\n";
            WriteParagraph(out, b);
        }
        out += "}\r\n";
        return out;
    }

private:
    // RTF sizes are in half points, so 10.5 points become 21. A font sized in pixels reports a
    // negative point size and falls back to 24, that is 12 points.
    static int HalfPointsOf(double Points) { return Points > 0 ? static_cast<int>(std::lround(Points * 2)) : 24; }
    static bool HasColor(const QTextCharFormat& f) {
        return f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush;
    }
    // The first family of the format stands for the whole list; a format that names none uses the
    // document's default font.
    String FamilyOf(const QTextCharFormat& f) const {
        const QStringList families = f.fontFamilies().toStringList();
        if (!families.isEmpty() && !families.first().isEmpty()) return families.first();
        return defaultFamily;
    }
    // Finds or adds, ignoring case, so "Arial" and "ARIAL" share an entry. The index returned is
    // the N of \fN.
    int FontIndex(const String& Family) {
        for (int i = 0; i < fonts.size(); ++i)
            if (fonts.at(i).compare(Family, Qt::CaseInsensitive) == 0) return i;
        fonts.append(Family);
        return static_cast<int>(fonts.size()) - 1;
    }
    // Finds or adds by red, green and blue. Transparency has no place in the table, so colours
    // that differ in alpha alone share an entry.
    int ColorIndex(const QColor& c) {
        const QColor rgb = c.toRgb();
        for (int i = 0; i < colors.size(); ++i)
            if (colors.at(i).rgb() == rgb.rgb()) return i + 1;
        colors.append(rgb);
        return static_cast<int>(colors.size());
    }

    // Text of the document as RTF characters.
    static QByteArray Escape(const String& Text) {
        QByteArray out;
        for (QChar c : Text) {
            const char16_t u = c.unicode();
            // These three are RTF syntax and would open a group or a control word if written bare.
            if (u == u'\\' || u == u'{' || u == u'}') {
                out += '\\';
                out += static_cast<char>(u);
            } else if (u == u'\t') {
                // The trailing space is the delimiter, which a reader swallows. Without it a
                // following "le" would turn \tab into the word \table.
                out += "\\tab ";
            } else if (u == 0x2028 || u == u'\n' || u == 0x2029) {
                out += "\\line ";
            } else if (u == 0x00A0) {
                out += "\\~";
            } else if (u == 0xFFFC || u == u'\r') {
                // embedded objects are not part of the text subset
            } else if (u < 0x80) {
                out += static_cast<char>(u);
            } else {
                unsigned char b = 0;
                if (CharToByte(c, WriteCodePage, b)) {
                    out += "\\'" + QByteArray::number(b, 16).rightJustified(2, '0');
                } else {
                    out += "\\u" + QByteArray::number(static_cast<int>(static_cast<std::int16_t>(u))) + '?';
                }
            }
        }
        return out;
    }

    void WriteParagraph(QByteArray& out, const QTextBlock& b) {
        const QTextBlockFormat bf = b.blockFormat();
        // Clears the properties of the paragraph before, the bullet included, so below just the
        // values that differ from the defaults need writing.
        out += "\\pard";
        QTextList* list = b.textList();
        if (list) {
            // \pntext holds a literal bullet for programs that do not know \pn; RtfReader skips it
            // and takes the bullet from \pnlvlblt in the second group.
            out += "{\\pntext\\f" + QByteArray::number(symbolFont) + "\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf" +
                   QByteArray::number(symbolFont) + "\\pnindent0{\\pntxtb\\'B7}}";
        }
        const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            out += "\\qc";
        else if (a & Qt::AlignRight)
            out += "\\qr";
        else if (a & Qt::AlignJustify)
            out += "\\qj";
        // RTF has one left indent, so the margin, the block's indent levels and the list's are
        // summed. With an indent width of 40, a list at level 1 and no margin gives 40 units, or
        // \li600. BuildDocument makes its lists at level 0, so the indent is not added again on
        // the next save.
        double left = bf.leftMargin() + bf.indent() * doc.indentWidth();
        if (list) left += list->format().indent() * doc.indentWidth();
        if (left != 0) out += "\\li" + QByteArray::number(ToTwips(left));
        if (bf.rightMargin() != 0) out += "\\ri" + QByteArray::number(ToTwips(bf.rightMargin()));
        // A negative value is a hanging indent: -24 units become \fi-360.
        if (bf.textIndent() != 0) out += "\\fi" + QByteArray::number(ToTwips(bf.textIndent()));
        if (bf.topMargin() != 0) out += "\\sb" + QByteArray::number(ToTwips(bf.topMargin()));
        if (bf.bottomMargin() != 0) out += "\\sa" + QByteArray::number(ToTwips(bf.bottomMargin()));
        bool first = true;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            WriteCharState(out, frag.charFormat(), first);
            first = false;
            out += Escape(frag.text());
        }
        // An empty paragraph has no fragment to carry a format, so its own is written. The reader
        // keeps it as the paragraph's EndFormat.
        if (first) WriteCharState(out, b.charFormat(), true);
    }

    // Appends the words that change `state` into the format f, then makes f the new state.
    // ForceSeparator is set for the first run of a paragraph, where the output may still end in an
    // open control word.
    void WriteCharState(QByteArray& out, const QTextCharFormat& f, bool ForceSeparator) {
        CharState s;
        s.Font = FontIndex(FamilyOf(f));
        // Formats without a point size take the size of the document's default font.
        s.HalfPoints = f.fontPointSize() > 0 ? HalfPointsOf(f.fontPointSize()) : defaultHalfPoints;
        s.Color = HasColor(f) ? ColorIndex(f.foreground().color()) : 0;
        // RTF knows bold or not bold, so weights above Medium, DemiBold among them, count as bold.
        s.Bold = f.fontWeight() > QFont::Medium;
        s.Italic = f.fontItalic();
        s.Underline = f.fontUnderline();
        s.Strike = f.fontStrikeOut();
        QByteArray w;
        // HalfPoints is negative just before the first run. The font is then written even if its
        // index is 0 and equals the blank state.
        if (s.Font != state.Font || state.HalfPoints < 0) w += "\\f" + QByteArray::number(s.Font);
        if (s.HalfPoints != state.HalfPoints) w += "\\fs" + QByteArray::number(s.HalfPoints);
        if (s.Color != state.Color) w += "\\cf" + QByteArray::number(s.Color);
        if (s.Bold != state.Bold) w += s.Bold ? "\\b" : "\\b0";
        if (s.Italic != state.Italic) w += s.Italic ? "\\i" : "\\i0";
        if (s.Underline != state.Underline) w += s.Underline ? "\\ul" : "\\ulnone";
        if (s.Strike != state.Strike) w += s.Strike ? "\\strike" : "\\strike0";
        state = s;
        // The paragraph's control words end with a space before the text.
        if (!w.isEmpty() || ForceSeparator) out += w + ' ';
    }

    const QTextDocument& doc;
    QStringList fonts;
    QList<QColor> colors;
    String defaultFamily;
    int defaultHalfPoints = 24;
    int symbolFont = -1;
    CharState state;
};

}  // namespace

QByteArray DocumentToRtf(const QTextDocument& Doc) { return RtfWriter(Doc).Write(); }

// ---- reader ------------------------------------------------------------------------------------

namespace {

// Where the characters and words of a group go. Skip drops them, and Pn is the numbering
// description of a paragraph, from which just the bullet is taken.
enum class Dest { Text, Skip, FontTable, ColorTable, Pn };

struct ParaState {
    Qt::Alignment Align = Qt::AlignLeft;
    int Li = 0, Ri = 0, Fi = 0, Sb = 0, Sa = 0;  // twips
    bool Bullet = false;
};

// What an opening brace saves and the matching closing brace restores. Anything that must end with
// its group belongs here and not in the fields of RtfReader.
struct GroupState {
    Dest D = Dest::Text;
    CharState C;
    ParaState P;
    int Uc = 1;
};

struct Run {
    String Text;
    QTextCharFormat Format;
};

// EndFormat matters when Runs is empty: it gives a blank line its font and height.
struct Paragraph {
    ParaState P;
    std::vector<Run> Runs;
    QTextCharFormat EndFormat;
};

struct FontEntry {
    String Name;
    int Charset = -1;
};

// A single pass over the bytes, meant for one call of Read. Characters gather in `pending` and
// become a run when the format may change, so code that alters st.C or st.D has to call CloseText
// first. `data` is a reference, so the bytes must outlive the reader.
class RtfReader {
public:
    explicit RtfReader(const QByteArray& Data) : data(Data) {}

    std::vector<Paragraph> Read() {
        // There is an open paragraph from the start, so paragraphs.back() is valid throughout and
        // empty input gives one empty paragraph.
        paragraphs.emplace_back();
        while (pos < data.size()) {
            const char ch = data[pos];
            if (ch == '{') {
                ++pos;
                CloseText();
                skipChars = 0;
                // Past a depth no document reaches, braces only count: the state stays that of
                // the last group kept, so a run of braces costs no memory.
                if (stack.size() < MaxGroupDepth) stack.push_back(st);
                else ++uncounted;
                // Lets ControlSymbol accept \* directly after the brace. The flag is cleared after
                // ControlWord returns and not before, as \* is itself read there.
                afterGroupStart = true;
                continue;
            }
            if (ch == '}') {
                ++pos;
                EndGroup();
                continue;
            }
            if (ch == '\\') {
                ++pos;
                ControlWord();
                afterGroupStart = false;
                continue;
            }
            ++pos;
            afterGroupStart = false;
            // Raw line ends are layout of the file and not text, so the writer can break lines
            // after \par freely.
            if (ch == '\r' || ch == '\n') continue;
            Byte(static_cast<unsigned char>(ch));
        }
        // Keeps the last text of input that stops before its groups are closed.
        CloseText();
        return std::move(paragraphs);
    }

    std::vector<FontEntry> fonts;

private:
    void EndGroup() {
        // Must come before `st` is restored, or the last text of the group would get the format of
        // the outer one.
        CloseText();
        skipChars = 0;
        if (st.D == Dest::FontTable && fontEntry >= 0) {
            // an entry in a group of its own ends here
            fontEntry = -1;
        }
        // The groups that were not saved are the innermost, so they close first and leave the
        // stack alone.
        if (uncounted > 0) {
            --uncounted;
            return;
        }
        if (stack.empty()) return;  // unbalanced: ignore the extra brace
        // Remembered before the restore, as the test below needs both the group that ends and the
        // one it returns to. The bullet goes into st.P for the paragraphs to come and into the
        // open paragraph, since no paragraph word need follow.
        const Dest inner = st.D;
        st = stack.back();
        stack.pop_back();
        if (inner == Dest::Pn && st.D == Dest::Text && pnBullet) {
            st.P.Bullet = true;
            paragraphs.back().P.Bullet = true;
        }
    }

    // Text bytes of the current destination.
    void Byte(unsigned char b) {
        if (skipChars > 0) {
            --skipChars;
            return;
        }
        AddChar(ByteToChar(b, CurrentCodePage()));
    }

    // The charset of the current font goes before \ansicpg. The byte C0 is a Cyrillic letter in a
    // font with charset 204, and an accented Latin A in one with charset 0.
    int CurrentCodePage() const {
        const int fi = FontSlot(st.C.Font);
        if (fi >= 0) {
            const int cp = CharsetToCodePage(fonts[fi].Charset);
            if (cp) return cp;
        }
        return codePage;
    }

    void AddChar(QChar c) {
        switch (st.D) {
            case Dest::Text: pending += c; break;
            case Dest::FontTable:
                if (fontEntry >= 0) {
                    // The semicolon ends the name. Characters after it are ignored until the next
                    // \f opens another entry.
                    if (c == u';')
                        fontNameDone = true;
                    else if (!fontNameDone)
                        fonts[fontEntry].Name += c;
                }
                break;
            case Dest::ColorTable:
                if (c == u';') {
                    // An entry without components stays an invalid QColor, which Format treats as
                    // no colour. A table that starts with a bare semicolon thus has its first real
                    // colour at index 1.
                    colors.push_back(colorSet ? QColor(red, green, blue) : QColor());
                    red = green = blue = 0;
                    colorSet = false;
                }
                break;
            default: break;
        }
    }

    // Flushes the pending text as a run with the current character format.
    void CloseText() {
        if (pending.isEmpty()) return;
        paragraphs.back().Runs.push_back({pending, Format(st.C)});
        pending.clear();
    }

    // Looks up fonts and colours when a run is closed, so the tables have to come before the text
    // that uses them. Numbers that lead nowhere leave the family or colour unset, and the
    // document's defaults show through.
    QTextCharFormat Format(const CharState& c) const {
        QTextCharFormat f;
        const int fi = FontSlot(c.Font);
        if (fi >= 0 && !fonts[fi].Name.trimmed().isEmpty()) f.setFontFamilies({fonts[fi].Name.trimmed()});
        f.setFontPointSize(c.HalfPoints / 2.0);
        f.setFontWeight(c.Bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(c.Italic);
        f.setFontUnderline(c.Underline);
        f.setFontStrikeOut(c.Strike);
        if (c.Color > 0 && c.Color < static_cast<int>(colors.size()) && colors[c.Color].isValid())
            f.setForeground(colors[c.Color]);
        return f;
    }

    // Font numbers in RTF may have gaps, so \fN goes through fontNumbers to an index in `fonts`.
    // If the first entry is \f3, fontNumbers is {-1, -1, -1, 0}: number 3 gives slot 0 and number
    // 1 gives -1.
    int FontSlot(int Number) const {
        if (Number < 0 || Number >= static_cast<int>(fontNumbers.size())) return -1;
        const int slot = fontNumbers[Number];
        return slot >= 0 && slot < static_cast<int>(fonts.size()) ? slot : -1;
    }

    // The paragraph being closed takes the properties in force at its end. The new one starts with
    // the same, because RTF keeps them until \pard.
    void NewParagraph() {
        CloseText();
        paragraphs.back().P = st.P;
        paragraphs.back().EndFormat = Format(st.C);
        paragraphs.emplace_back();
        paragraphs.back().P = st.P;
    }

    void ControlWord() {
        if (pos >= data.size()) return;
        const char ch = data[pos];
        if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))) {
            ++pos;
            ControlSymbol(ch);
            return;
        }
        // A word is letters, then an optional signed number, then an optional space: "\fi-360 x"
        // gives fi, -360 and the text "x".
        const qsizetype start = pos;
        while (pos < data.size() && ((data[pos] >= 'a' && data[pos] <= 'z') || (data[pos] >= 'A' && data[pos] <= 'Z'))) ++pos;
        const QByteArray word = data.mid(start, pos - start);
        bool hasParam = false;
        long param = 0;
        bool negative = false;
        // A minus counts as a sign when a digit follows; otherwise it stays in the input as text.
        if (pos < data.size() && data[pos] == '-' && pos + 1 < data.size() && data[pos + 1] >= '0' && data[pos + 1] <= '9') {
            negative = true;
            ++pos;
        }
        while (pos < data.size() && data[pos] >= '0' && data[pos] <= '9') {
            hasParam = true;
            // Further digits are read past but not added. The value stays at or below 999999999
            // and fits an int.
            if (param < 100000000) param = param * 10 + (data[pos] - '0');
            ++pos;
        }
        if (negative) param = -param;
        // One space is taken. A second one is text.
        if (pos < data.size() && data[pos] == ' ') ++pos;  // the delimiter belongs to the word
        Word(word, hasParam, static_cast<int>(param));
    }

    void ControlSymbol(char ch) {
        switch (ch) {
            case '\'': {
                if (pos + 2 > data.size()) return;
                bool ok = false;
                // Both digits are consumed even when they are not hexadecimal, in which case
                // nothing is added. A valid byte goes through Byte, so it is decoded by code page
                // and can serve as a fallback character.
                const int b = data.mid(pos, 2).toInt(&ok, 16);
                pos += 2;
                if (ok) Byte(static_cast<unsigned char>(b));
                return;
            }
            case '*':
                if (afterGroupStart) ignorable = true;
                return;
            case '\\': case '{': case '}': Text(QChar(ch)); return;
            case '~': Text(QChar(0x00A0)); return;
            case '_': Text(QChar(u'-')); return;
            case '-': return;  // optional hyphen
            // A backslash before a line end means \par. With CR LF the CR makes the paragraph and
            // the LF is then dropped as a raw line end, so the pair counts once.
            case '\r': case '\n': Par(); return;
            case '\t': Text(QChar(u'\t')); return;
            default: return;
        }
    }

    void Text(QChar c) {
        // A symbol or special character counts as one fallback character, as a plain byte does in
        // Byte.
        if (skipChars > 0) {
            --skipChars;
            return;
        }
        AddChar(c);
    }

    void Par() {
        if (st.D == Dest::Text) NewParagraph();
    }

    // Affects the current group alone: its closing brace brings the old destination back.
    void StartDestination(Dest d) {
        CloseText();
        st.D = d;
    }

    // The order of the tests matters: skipped groups first, then words that open a destination,
    // then the words of the tables and Pn, and last those that act on text.
    void Word(const QByteArray& w, bool hasParam, int param) {
        // Taken and cleared at once, so \* applies to just the next word.
        const bool wasIgnorable = ignorable;
        ignorable = false;
        // The fallback of a \uN is characters; a control word ends it.
        if (w != "u") skipChars = 0;
        // A nested group copies `st` and so is skipped as well; the brace that ends the outer
        // group ends the skipping.
        if (st.D == Dest::Skip) return;
        // Toggles such as \b switch on without a number and off with 0.
        const int on = hasParam ? param : 1;

        // destinations
        if (w == "fonttbl") return StartDestination(Dest::FontTable);
        if (w == "colortbl") {
            StartDestination(Dest::ColorTable);
            colors.clear();
            return;
        }
        if (w == "pn" && st.D == Dest::Text) {
            StartDestination(Dest::Pn);
            pnBullet = false;
            return;
        }
        if (w == "pntext" || w == "listtext" || w == "stylesheet" || w == "info" || w == "pict" || w == "object" ||
            w == "header" || w == "headerl" || w == "headerr" || w == "headerf" || w == "footer" || w == "footerl" ||
            w == "footerr" || w == "footerf" || w == "fldinst" || w == "footnote" || w == "author" || w == "title" ||
            w == "operator" || w == "xe" || w == "tc" || w == "bkmkstart" || w == "bkmkend" || w == "filetbl" ||
            w == "revtbl" || w == "rsidtbl" || w == "listtable" || w == "listoverridetable" || w == "themedata" ||
            w == "colorschememapping" || w == "latentstyles" || w == "datastore" || w == "generator" ||
            w == "pntxta" || w == "pntxtb")
            return StartDestination(Dest::Skip);
        // A group marked \* whose word was not recognised above is dropped whole. This has to
        // follow the tests for known destinations, or {\*\pn would be lost and with it the
        // bullets.
        if (wasIgnorable && st.D != Dest::Pn) return StartDestination(Dest::Skip);

        if (st.D == Dest::FontTable) {
            if (w == "f") {
                // Opens an entry under this number. If a number comes twice, the later entry wins,
                // and one of 4096 or more is stored but cannot be found by FontSlot, which keeps
                // the map small.
                fontEntry = static_cast<int>(fonts.size());
                fonts.push_back({String(), -1});
                if (param >= 0) {
                    if (param >= static_cast<int>(fontNumbers.size()) && param < 4096) fontNumbers.resize(param + 1, -1);
                    if (param < 4096) fontNumbers[param] = fontEntry;
                }
                fontNameDone = false;
            } else if (w == "fcharset" && fontEntry >= 0) {
                fonts[fontEntry].Charset = param;
            }
            return;
        }
        if (st.D == Dest::ColorTable) {
            if (w == "red") red = std::clamp(param, 0, 255), colorSet = true;
            else if (w == "green") green = std::clamp(param, 0, 255), colorSet = true;
            else if (w == "blue") blue = std::clamp(param, 0, 255), colorSet = true;
            return;
        }
        if (st.D == Dest::Pn) {
            if (w == "pnlvlblt") pnBullet = true;
            return;
        }

        // header words
        if (w == "ansicpg") {
            codePage = param;
            return;
        }
        if (w == "deff") {
            // Kept for \plain as well as applied now. The font table usually follows this word,
            // which does no harm because the number is looked up later, in Format.
            defaultFont = param;
            st.C.Font = param;
            return;
        }
        if (w == "uc") {
            st.Uc = std::max(0, param);
            return;
        }
        if (w == "u") {
            int c = param;
            // Undoes the signed form: -255 becomes 65281, that is U+FF01.
            if (c < 0) c += 65536;
            Text(QChar(static_cast<char16_t>(c)));
            // Set after the character has been added, or Text would count that character as its
            // own fallback.
            skipChars = st.Uc;
            return;
        }

        // special characters
        if (w == "par" || w == "row") return Par();
        if (w == "line") return Text(QChar(0x2028));
        if (w == "tab" || w == "cell") return Text(QChar(u'\t'));
        if (w == "bullet") return Text(QChar(0x2022));
        if (w == "emdash") return Text(QChar(0x2014));
        if (w == "endash") return Text(QChar(0x2013));
        if (w == "lquote") return Text(QChar(0x2018));
        if (w == "rquote") return Text(QChar(0x2019));
        if (w == "ldblquote") return Text(QChar(0x201C));
        if (w == "rdblquote") return Text(QChar(0x201D));
        if (w == "emspace" || w == "enspace") return Text(QChar(u' '));

        // character formatting
        auto charWord = [&](auto fn) {
            CloseText();
            fn();
        };
        if (w == "plain") return charWord([&] {
            st.C = CharState{};
            st.C.Font = defaultFont;
        });
        if (w == "f") return charWord([&] { st.C.Font = param; });
        // A missing, zero or negative size means 24 half points.
        if (w == "fs") return charWord([&] { st.C.HalfPoints = hasParam && param > 0 ? param : 24; });
        if (w == "b") return charWord([&] { st.C.Bold = on != 0; });
        if (w == "i") return charWord([&] { st.C.Italic = on != 0; });
        if (w == "strike") return charWord([&] { st.C.Strike = on != 0; });
        if (w == "ulnone") return charWord([&] { st.C.Underline = false; });
        if (w == "ul" || w == "uld" || w == "uldb" || w == "uldash" || w == "ulw" || w == "ulth" || w == "ulwave")
            return charWord([&] { st.C.Underline = on != 0; });
        if (w == "cf") return charWord([&] { st.C.Color = param; });

        // paragraph formatting
        if (w == "pard") {
            st.P = ParaState{};
            paragraphs.back().P = st.P;
            return;
        }
        if (w == "ql") st.P.Align = Qt::AlignLeft;
        else if (w == "qc") st.P.Align = Qt::AlignHCenter;
        else if (w == "qr") st.P.Align = Qt::AlignRight;
        else if (w == "qj") st.P.Align = Qt::AlignJustify;
        else if (w == "li") st.P.Li = param;
        else if (w == "ri") st.P.Ri = param;
        else if (w == "fi") st.P.Fi = param;
        else if (w == "sb") st.P.Sb = param;
        else if (w == "sa") st.P.Sa = param;
        else if (w == "ls") st.P.Bullet = true;
        else return;
        // A paragraph takes the properties in force at its end; keep the open one current.
        paragraphs.back().P = st.P;
    }

    // The caller's bytes, not a copy.
    const QByteArray& data;
    qsizetype pos = 0;
    GroupState st;
    std::vector<GroupState> stack;
    static constexpr size_t MaxGroupDepth = 256;
    long long uncounted = 0;  // groups opened beyond MaxGroupDepth
    std::vector<Paragraph> paragraphs;
    // Index in `fonts` by RTF font number, -1 where the number is not defined.
    std::vector<int> fontNumbers;
    std::vector<QColor> colors;
    String pending;
    int codePage = 1252;
    int defaultFont = 0;
    int skipChars = 0;
    int fontEntry = -1;
    bool fontNameDone = false;
    bool ignorable = false;
    bool afterGroupStart = false;
    // Set by \pnlvlblt inside a \pn group and used by EndGroup when that group closes.
    bool pnBullet = false;
    int red = 0, green = 0, blue = 0;
    bool colorSet = false;
};

void BuildDocument(const std::vector<Paragraph>& Paras, QTextDocument& Doc) {
    Doc.clear();
    QTextCursor cursor(&Doc);
    QTextList* list = nullptr;
    bool first = true;
    for (const Paragraph& p : Paras) {
        QTextBlockFormat bf;
        bf.setAlignment(p.P.Align);
        bf.setLeftMargin(p.P.Li / TwipsPerUnit);
        bf.setRightMargin(p.P.Ri / TwipsPerUnit);
        bf.setTextIndent(p.P.Fi / TwipsPerUnit);
        bf.setTopMargin(p.P.Sb / TwipsPerUnit);
        bf.setBottomMargin(p.P.Sa / TwipsPerUnit);
        // A paragraph with text ends in the format of its last run, and an empty one uses the
        // format recorded at its mark.
        const QTextCharFormat endFormat = p.Runs.empty() ? p.EndFormat : p.Runs.back().Format;
        // A cleared document still has one empty block. The first paragraph fills it, since
        // inserting a block would leave a blank line at the top.
        if (first) {
            cursor.setBlockFormat(bf);
            cursor.setBlockCharFormat(endFormat);
            first = false;
        } else {
            cursor.insertBlock(bf, endFormat);
        }
        if (p.P.Bullet) {
            // Neighbouring bullet paragraphs share one list; a paragraph without a bullet ends it,
            // and the next bullet starts another.
            if (list) {
                list->add(cursor.block());
            } else {
                QTextListFormat lf;
                lf.setStyle(QTextListFormat::ListDisc);
                // The indent comes from the paragraph's own margins. A list level would add to it,
                // and WriteParagraph would then save the sum.
                lf.setIndent(0);
                list = cursor.createList(lf);
            }
            // The paragraph keeps its own margins and stays in the list.
            QTextBlockFormat lbf = bf;
            // setBlockFormat replaces the whole format, the link to the list included, so the
            // list's index has to be put back.
            lbf.setObjectIndex(list->objectIndex());
            cursor.setBlockFormat(lbf);
        } else {
            list = nullptr;
        }
        for (const Run& r : p.Runs) cursor.insertText(r.Text, r.Format);
    }
}

}  // namespace

void RtfToDocument(const QByteArray& Rtf, QTextDocument& Doc) {
    RtfReader reader(Rtf);
    std::vector<Paragraph> paras = reader.Read();
    // A final paragraph mark leaves an empty last paragraph, as a rich edit shows it.
    BuildDocument(paras, Doc);
}

void RtfToDocument(const String& Rtf, QTextDocument& Doc) {
    // Characters beyond ASCII are taken as they are: write them as \u escapes for the reader.
    QByteArray bytes;
    bytes.reserve(Rtf.size());
    for (QChar c : Rtf) {
        if (c.unicode() < 0x80)
            bytes.append(static_cast<char>(c.unicode()));
        else
            bytes += "{\\uc0\\u" + QByteArray::number(static_cast<int>(static_cast<std::int16_t>(c.unicode()))) + "}";
    }
    RtfToDocument(bytes, Doc);
}

// Line breaks inside a paragraph and paragraph ends both come out as CR LF, and embedded objects
// are left out. Indexes into the result therefore do not match document positions, where such an
// end counts as one.
String DocumentPlainText(const QTextDocument& Doc) {
    String out;
    for (QTextBlock b = Doc.begin(); b.isValid(); b = b.next()) {
        if (b != Doc.begin()) out += QStringLiteral("\r\n");
        String t = b.text();
        t.replace(QChar(0x2028), QStringLiteral("\r\n"));
        t.remove(QChar(0xFFFC));
        out += t;
    }
    return out;
}

String RtfToPlainText(const QByteArray& Rtf) {
    QTextDocument doc;
    RtfToDocument(Rtf, doc);
    return DocumentPlainText(doc);
}

// Qt counts the end of the last paragraph too, so an empty document reports 1 and gives 0 here.
// "ab" and "c" as two paragraphs report 5 and give 4.
int DocumentTextLength(const QTextDocument& Doc) { return std::max(0, Doc.characterCount() - 1); }

// ---- ranges ------------------------------------------------------------------------------------

namespace {

// A document range laid out at a width: the copy of the document that was laid out, the lines
// that fit a height (block and line number), their top and bottom in layout units, and the first
// character that does not fit.
struct TRangeLayout {
    // Owns what the blocks in Lines refer to, so it must live as long as they are used. It is null
    // when the range is empty.
    std::unique_ptr<QTextDocument> Doc;
    std::vector<std::pair<QTextBlock, int>> Lines;
    double Top = 0;
    double Bottom = 0;
    int Next = 0;
};

// Works in whole lines: the first is the one that contains CharFrom, even if that falls in its
// middle. Width and Height are in pixels of a device with the given resolution.
TRangeLayout LayOutRange(const QTextDocument& Doc, int CharFrom, int CharTo, int Width, int Height, int DpiX,
                         int DpiY) {
    TRangeLayout R;
    const int length = DocumentTextLength(Doc);
    // A negative CharTo, or one past the end, means the end of the document.
    const int end = (CharTo < 0 || CharTo > length) ? length : CharTo;
    CharFrom = std::max(0, CharFrom);
    R.Next = end;
    if (CharFrom >= end) return R;

    // Lay a copy out on a device of the requested resolution.
    R.Doc.reset(Doc.clone());
    // The layout keeps a pointer to this device, which therefore has to outlive the function.
    static thread_local QImage device(1, 1, QImage::Format_ARGB32);
    // QImage takes its resolution in dots per metre: 96 per inch is 96 / 0.0254, rounded to 3780.
    device.setDotsPerMeterX(static_cast<int>(std::lround(DpiX / 0.0254)));
    device.setDotsPerMeterY(static_cast<int>(std::lround(DpiY / 0.0254)));
    R.Doc->documentLayout()->setPaintDevice(&device);
    R.Doc->setDocumentMargin(0);
    R.Doc->setTextWidth(Width);
    R.Doc->documentLayout()->documentSize();  // completes the layout

    QTextBlock block = R.Doc->findBlock(CharFrom);
    if (!block.isValid()) return R;
    QTextLayout* layout = block.layout();
    QTextLine line = layout->lineForTextPosition(CharFrom - block.position());
    if (!line.isValid()) return R;
    // Heights are measured from the top of the first line, not from the top of the document.
    R.Top = layout->position().y() + line.y();
    R.Bottom = R.Top;
    int next = CharFrom;
    int lineNo = line.lineNumber();
    bool fitsAll = true;
    while (block.isValid() && next < end) {
        layout = block.layout();
        for (; lineNo < layout->lineCount(); ++lineNo) {
            const QTextLine l = layout->lineAt(lineNo);
            const double lineBottom = layout->position().y() + l.y() + l.height();
            // The small allowance keeps rounding in the summed heights from pushing out a line
            // that just fits. If even the first line is too tall, Lines is empty and Next equals
            // CharFrom, so a caller that loops over pages must be ready for no progress.
            if (lineBottom - R.Top > Height + 0.01) {
                fitsAll = false;
                break;
            }
            R.Bottom = lineBottom;
            R.Lines.emplace_back(block, lineNo);
            next = block.position() + l.textStart() + l.textLength();
            // block.length() includes the paragraph end. A block at 10 with five characters has
            // length 6, so the next range starts at 16, the first character of the next paragraph.
            if (lineNo == layout->lineCount() - 1) next = block.position() + block.length();  // past the paragraph end
            if (next >= end) break;
        }
        if (!fitsAll) break;
        block = block.next();
        lineNo = 0;
    }
    // After the last paragraph the position is one beyond the text length, hence the limit.
    R.Next = std::min(next, end);
    return R;
}

}  // namespace

// With no painter it just measures. The result is the CharFrom for the next page, and equals the
// end of the range when everything fitted.
int RichTextFormatRange(const QTextDocument& Doc, int CharFrom, int CharTo, const QRect& Rect, int DpiX, int DpiY,
                        QPainter* Painter) {
    TRangeLayout R = LayOutRange(Doc, CharFrom, CharTo, Rect.width(), Rect.height(), DpiX, DpiY);
    if (Painter && R.Bottom > R.Top) {
        Painter->save();
        // draw() is handed the whole document, so the clip cuts away the lines of the pages before
        // and after.
        Painter->setClipRect(QRectF(Rect.left(), Rect.top(), Rect.width(), R.Bottom - R.Top), Qt::IntersectClip);
        // Brings the first line of the range to the top of Rect: with R.Top at 300 and Rect.top()
        // at 50 the shift is -250.
        Painter->translate(Rect.left(), Rect.top() - R.Top);
        QAbstractTextDocumentLayout::PaintContext ctx;
        // The same strip in document coordinates, as the painter is now translated.
        ctx.clip = QRectF(0, R.Top, Rect.width(), R.Bottom - R.Top);
        ctx.palette.setColor(QPalette::Text, Qt::black);
        R.Doc->documentLayout()->draw(Painter, ctx);
        Painter->restore();
    }
    return R.Next;
}

int RichTextRangeHeight(const QTextDocument& Doc, int CharFrom, int CharTo, int Width, int DpiX, int DpiY) {
    const TRangeLayout R = LayOutRange(Doc, CharFrom, CharTo, Width, std::numeric_limits<int>::max(), DpiX, DpiY);
    // Rounds up so that the last line is not cut, while taking off the noise first: 40.004 gives
    // 40 and not 41. An empty range gives 0.
    return static_cast<int>(std::ceil(R.Bottom - R.Top - 0.01));
}

// Finds the lines as RichTextFormatRange does, but puts out each piece of uniform format as a text
// call of the device context instead of having the layout paint it.
int RichTextFormatRangeDC(const QTextDocument& Doc, int CharFrom, int CharTo, const TRect& Rect, TDeviceContext* DC) {
    const int DpiX = DC->LogPixelsX(), DpiY = DC->LogPixelsY();
    TRangeLayout R = LayOutRange(Doc, CharFrom, CharTo, Rect.Width(), Rect.Height(), DpiX, DpiY);
    if (R.Lines.empty()) return R.Next;
    const int Saved = DC->SaveDC();
    DC->SetBkMode(TRANSPARENT);
    // Pieces of different sizes on a line share the baseline computed below, so the y given to
    // ExtTextOut must be a baseline and not a top.
    DC->SetTextAlign(TA_LEFT | TA_BASELINE);
    for (const auto& [block, lineNo] : R.Lines) {
        const QTextLayout* layout = block.layout();
        const QTextLine l = layout->lineAt(lineNo);
        const int lineStart = l.textStart(), lineEnd = l.textStart() + l.textLength();
        const double baseline = layout->position().y() + l.y() + l.ascent() - R.Top;
        const String text = block.text();
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid()) continue;
            const int fs = frag.position() - block.position();
            const int from = std::max(fs, lineStart), to = std::min(fs + frag.length(), lineEnd);
            if (from >= to) continue;
            String piece = text.mid(from, to - from);
            // Separators are positions in the text and not glyphs, and trailing spaces would show
            // as underline beyond the last word.
            piece.remove(QChar::LineSeparator);
            piece.remove(QChar::ParagraphSeparator);
            while (piece.endsWith(QLatin1Char(' '))) piece.chop(1);
            if (piece.isEmpty()) continue;
            const QTextCharFormat fmt = frag.charFormat();
            const QFont f = fmt.font();
            TLogFont lf;
            lf.lfFaceName = f.family();
            // A point is 1/72 inch, so 12 points at 600 dots per inch are 100 pixels. The minus
            // sign below asks for that as character height, without internal leading.
            const int px = f.pixelSize() > 0 ? f.pixelSize() : int(std::lround(f.pointSizeF() * DpiY / 72.0));
            lf.lfHeight = -std::max(1, px);
            lf.lfWeight = f.bold() ? FW_BOLD : FW_NORMAL;
            lf.lfItalic = f.italic();
            lf.lfUnderline = f.underline();
            lf.lfStrikeOut = f.strikeOut();
            DC->SelectFont(lf);
            const QColor c = fmt.foreground().style() == Qt::NoBrush ? QColor(Qt::black) : fmt.foreground().color();
            // COLORREF keeps red in the lowest byte, the reverse of the usual RGB order: pure red
            // is 0x0000FF.
            DC->SetTextColor(COLORREF(c.red() | (c.green() << 8) | (c.blue() << 16)));
            // cursorToX takes an index in the block's text, so each piece starts where the layout
            // placed it, whatever width the device gave the piece before.
            const double x = layout->position().x() + l.cursorToX(from);
            DC->ExtTextOut(Rect.Left + int(std::lround(x)), Rect.Top + int(std::lround(baseline)), 0, nullptr, piece);
        }
    }
    // Gives the caller back its font, colours, background mode and text alignment.
    DC->RestoreDC(Saved);
    return R.Next;
}
