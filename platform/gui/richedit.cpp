/*
 * Keeps formatted text in a QTextDocument that the control owns for its whole life, while the
 * QTextEdit showing it comes and goes with the window. Text attributes, paragraph attributes and
 * the line list hold no text of their own: they read and change that document through the
 * control's cursor, which is the widget's while there is one and FCursor otherwise. Format setters
 * send a message to the control with a pointer to the change, and Dispatch carries it out. Any
 * edit of the document raises contentsChanged and so Change, unless FSyncing is above zero; code
 * that raises the counter must lower it again and report the change itself.
 */
#include "platform/gui/richedit.h"
#include "platform/gui/qthost.h"

#include "platform/gui/forms.h"
#include "platform/gui/printers.h"
#include "platform/gui/rtf.h"
#include "platform/rtl/streams.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>

#include <cmath>
#include <functional>

namespace {

// Document units are pixels at 96 per inch; paragraph measures are points.
constexpr double PointsPerUnit = 0.75;
// Rounding to the nearest point makes a stored measure read back as it was set: 36 points are kept
// as 48 units, and 48 units give 36 points again.
int UnitsToPoints(double Units) { return static_cast<int>(std::lround(Units * PointsPerUnit)); }
double PointsToUnits(int Points) { return Points / PointsPerUnit; }

// Qt separates paragraphs with U+2029 and lines inside a paragraph with U+2028; both become CR LF
// here, so the result no longer tells them apart.
String ToCrLf(String S) {
    S.replace(QChar(0x2029), QStringLiteral("\r\n"));
    S.replace(QChar(0x2028), QStringLiteral("\r\n"));
    return S;
}

// The pairs must go first: with the single CR replaced before them, "a\r\nb" would become "a\n\nb"
// and gain an empty paragraph.
String FromCrLf(String S) {
    S.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    S.replace(QChar('\r'), QChar('\n'));
    return S;
}

// Runs Fn on the block format of every paragraph the cursor's selection touches.
void ForEachBlock(QTextCursor C, const std::function<void(QTextBlockFormat&)>& Fn) {
    // The paragraph holding the selection's end is included even when the selection stops at its
    // very start; without a selection both ends are the same paragraph and Fn runs once.
    QTextDocument* doc = C.document();
    QTextBlock first = doc->findBlock(C.selectionStart());
    QTextBlock last = doc->findBlock(C.selectionEnd());
    QTextCursor e(doc);
    // The edit block makes the whole run one undo step, however many paragraphs it changes.
    e.beginEditBlock();
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        QTextBlockFormat f = b.blockFormat();
        Fn(f);
        e.setPosition(b.position());
        e.setBlockFormat(f);
        // Tested after the work, so that the last paragraph is formatted too. Changing a block
        // format moves no text, which keeps first and last valid throughout.
        if (b == last) break;
    }
    e.endEditBlock();
}

// The lines of a paragraph once laid out (one before).
int BlockLines(const QTextBlock& B) {
    // Counting one line for a paragraph without a layout keeps the line sums from skipping it.
    QTextLayout* l = B.layout();
    return l && l->lineCount() > 0 ? l->lineCount() : 1;
}

// The host widget, with the viewport margins that the formatting rectangle sets.
class TRichHost : public TQtHost<QTextEdit> {
public:
    // The using line below makes a protected member of QAbstractScrollArea public, so that
    // ApplyFormatRect can call it from outside the class.
    TRichHost(TWinControl* C, QWidget* Parent) : TQtHost<QTextEdit>(C, Parent) {}
    using QAbstractScrollArea::setViewportMargins;
};

}  // namespace

// ================================================================================================
// TTextAttributes

QTextCharFormat TTextAttributes::Format() const {
    // Gathers the format the getters read: for the defaults it is built from the document's font
    // and FDefColor, otherwise it comes from the selection or the caret. A selection with mixed
    // formats answers with that of its first character.
    QTextDocument* doc = FRichEdit->Document();
    QTextCharFormat f;
    if (FType == atDefaultText) {
        f.setFont(doc->defaultFont());
        f.setForeground(ColorToQColor(FRichEdit->FDefColor));
        return f;
    }
    QTextCursor c = FRichEdit->Cursor();
    if (c.hasSelection()) {
        QTextCursor r(doc);
        r.setPosition(c.selectionStart() + 1);  // the format of the character before: the first selected
        f = r.charFormat();
    } else if (QTextEdit* e = FRichEdit->Edit()) {
        // Without a selection the widget's current format also holds what was set for the text
        // typed next, which the document does not contain yet.
        f = e->currentCharFormat();
    } else {
        f = c.charFormat();
    }
    return f;
}

// Fmt travels as a bare pointer in LParam and is used by ApplyFormat while Perform is still
// running, so it can live on the caller's stack.
void TTextAttributes::Apply(const QTextCharFormat& Fmt) {
    FRichEdit->Perform(EM_SETCHARFORMAT, FType == atSelected ? SCF_SELECTION : SCF_DEFAULT,
                       reinterpret_cast<LPARAM>(&Fmt));
}

// The receiving end of Apply. Just the properties present in Fmt are changed, so setting the size
// leaves name, style and colour alone. FSyncing keeps the edit from raising OnChange, which is why
// FModified is set by hand below.
void TTextAttributes::ApplyFormat(const QTextCharFormat& Fmt) {
    QTextDocument* doc = FRichEdit->Document();
    ++FRichEdit->FSyncing;
    if (FType == atDefaultText) {
        QFont font = doc->defaultFont();
        if (Fmt.hasProperty(QTextFormat::FontFamilies)) font.setFamilies(Fmt.fontFamilies().toStringList());
        if (Fmt.hasProperty(QTextFormat::FontPointSize)) font.setPointSizeF(Fmt.fontPointSize());
        if (Fmt.hasProperty(QTextFormat::FontWeight)) font.setWeight(static_cast<QFont::Weight>(Fmt.fontWeight()));
        if (Fmt.hasProperty(QTextFormat::FontItalic)) font.setItalic(Fmt.fontItalic());
        if (Fmt.hasProperty(QTextFormat::TextUnderlineStyle)) font.setUnderline(Fmt.fontUnderline());
        if (Fmt.hasProperty(QTextFormat::FontStrikeOut)) font.setStrikeOut(Fmt.fontStrikeOut());
        doc->setDefaultFont(font);
        if (Fmt.hasProperty(QTextFormat::ForegroundBrush)) {
            FRichEdit->FDefColor = QColorToColor(Fmt.foreground().color());
            // Text without a colour of its own is drawn in the palette's text colour, so the
            // widget has to learn the new default as well. Without a widget, InitWidget does this
            // later from FDefColor.
            if (QTextEdit* e = FRichEdit->Edit()) {
                QPalette pal = e->palette();
                pal.setColor(QPalette::Text, Fmt.foreground().color());
                e->setPalette(pal);
            }
        }
    } else if (QTextEdit* e = FRichEdit->Edit()) {
        // With no selection the merge touches just the format for further typing, so the text does
        // not count as modified.
        if (e->textCursor().hasSelection()) FRichEdit->FModified = true;
        e->mergeCurrentCharFormat(Fmt);
    } else {
        if (FRichEdit->FCursor->hasSelection()) FRichEdit->FModified = true;
        FRichEdit->FCursor->mergeCharFormat(Fmt);
    }
    --FRichEdit->FSyncing;
}

String TTextAttributes::Name() const {
    // A format may leave the family out, for instance in text that was never given a font; the
    // document's default font then supplies the name.
    const QStringList families = Format().fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty()) return families.first();
    return FRichEdit->Document()->defaultFont().family();
}

void TTextAttributes::SetName(const String& Value) {
    QTextCharFormat f;
    f.setFontFamilies(QStringList{Value});
    Apply(f);
}

int TTextAttributes::Size() const {
    double pt = Format().fontPointSize();
    // The default font may itself have no point size (pointSizeF is then negative), and 10 is the
    // last resort.
    if (pt <= 0) pt = FRichEdit->Document()->defaultFont().pointSizeF();
    return pt > 0 ? static_cast<int>(std::lround(pt)) : 10;
}

void TTextAttributes::SetSize(int Value) {
    // Zero and negative sizes are ignored, leaving the old size in place.
    if (Value <= 0) return;
    QTextCharFormat f;
    f.setFontPointSize(Value);
    Apply(f);
}

// Height is the size in pixels at 96 per inch: 12 points give 16.
int TTextAttributes::Height() const { return static_cast<int>(std::lround(Size() * 96.0 / 72.0)); }

// The sign is dropped, so -16 and 16 both mean 12 points. Rounding to whole points means a height
// may read back differently: 15 becomes 11 points, which is a height of 15 again, but 14 becomes
// 11 points too.
void TTextAttributes::SetHeight(int Value) { SetSize(static_cast<int>(std::lround(std::abs(Value) * 72.0 / 96.0))); }

// Each attribute missing from the format is taken from the default font, because an absent
// property reads as off and would hide a default that is bold or italic.
TFontStyles TTextAttributes::Style() const {
    QTextCharFormat f = Format();
    QFont def = FRichEdit->Document()->defaultFont();
    TFontStyles s;
    int weight = f.hasProperty(QTextFormat::FontWeight) ? f.fontWeight() : def.weight();
    // The limit lies above Medium, so DemiBold counts as bold as well.
    if (weight > QFont::Medium) s.Include(fsBold);
    if (f.hasProperty(QTextFormat::FontItalic) ? f.fontItalic() : def.italic()) s.Include(fsItalic);
    if (f.hasProperty(QTextFormat::TextUnderlineStyle) ? f.fontUnderline() : def.underline()) s.Include(fsUnderline);
    if (f.hasProperty(QTextFormat::FontStrikeOut) ? f.fontStrikeOut() : def.strikeOut()) s.Include(fsStrikeOut);
    return s;
}

// All four properties are written, the switched-off ones too; leaving them out would let the merge
// keep an old bold or italic that Value no longer contains. A selection with mixed styles becomes
// uniform.
void TTextAttributes::SetStyle(TFontStyles Value) {
    QTextCharFormat f;
    f.setFontWeight(Value.Contains(fsBold) ? QFont::Bold : QFont::Normal);
    f.setFontItalic(Value.Contains(fsItalic));
    f.setFontUnderline(Value.Contains(fsUnderline));
    f.setFontStrikeOut(Value.Contains(fsStrikeOut));
    Apply(f);
}

TColor TTextAttributes::Color() const {
    QTextCharFormat f = Format();
    // A brush that is set but has the style NoBrush carries no usable colour and is treated like a
    // missing one.
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        return QColorToColor(f.foreground().color());
    return FRichEdit->FDefColor;
}

void TTextAttributes::SetColor(TColor Value) {
    QTextCharFormat f;
    f.setForeground(ColorToQColor(Value));
    Apply(f);
}

// Collects everything in one format and applies it once, so that the target receives one message
// and one merge instead of one for each attribute.
void TTextAttributes::Assign(TPersistent* Source) {
    if (auto* font = dynamic_cast<TFont*>(Source)) {
        QTextCharFormat f;
        f.setFontFamilies(QStringList{font->Name()});
        f.setFontPointSize(font->Size());
        TFontStyles s = font->Style();
        f.setFontWeight(s.Contains(fsBold) ? QFont::Bold : QFont::Normal);
        f.setFontItalic(s.Contains(fsItalic));
        f.setFontUnderline(s.Contains(fsUnderline));
        f.setFontStrikeOut(s.Contains(fsStrikeOut));
        f.setForeground(ColorToQColor(font->Color()));
        Apply(f);
        return;
    }
    if (auto* ta = dynamic_cast<TTextAttributes*>(Source)) {
        QTextCharFormat f;
        // The values come through the getters, so anything the source leaves to its document's
        // defaults is written out explicitly here.
        f.setFontFamilies(QStringList{ta->Name()});
        f.setFontPointSize(ta->Size());
        TFontStyles s = ta->Style();
        f.setFontWeight(s.Contains(fsBold) ? QFont::Bold : QFont::Normal);
        f.setFontItalic(s.Contains(fsItalic));
        f.setFontUnderline(s.Contains(fsUnderline));
        f.setFontStrikeOut(s.Contains(fsStrikeOut));
        f.setForeground(ColorToQColor(ta->Color()));
        Apply(f);
        return;
    }
    TPersistent::Assign(Source);
}

void TTextAttributes::AssignTo(TPersistent* Dest) {
    if (auto* font = dynamic_cast<TFont*>(Dest)) {
        font->SetName(Name());
        font->SetSize(Size());
        font->SetStyle(Style());
        font->SetColor(Color());
        return;
    }
    if (auto* ta = dynamic_cast<TTextAttributes*>(Dest)) {
        // Turns the call round: Assign of the target handles a TTextAttributes source directly, so
        // the two do not call each other endlessly.
        ta->Assign(this);
        return;
    }
    TPersistent::AssignTo(Dest);
}

// ================================================================================================
// TParaAttributes

namespace {
// Paragraph getters answer for the first paragraph of the selection, although the setters change
// every paragraph it touches.
QTextBlockFormat FirstBlockFormat(TCustomRichEdit* RE) {
    QTextCursor c = RE->Cursor();
    return RE->Document()->findBlock(c.selectionStart()).blockFormat();
}
}  // namespace

// Packs the change into a function and sends its address with EM_SETPARAFORMAT. Dispatch runs it
// before Perform returns, which is what allows Fn and the callers' lambdas to capture locals by
// reference.
void TParaAttributes::Modify(const std::function<void(QTextBlockFormat&)>& Fn) {
    // A change of formatting marks the text modified but is not a change of the text.
    const std::function<void()> change = [&] {
        ++FRichEdit->FSyncing;
        try {
            ForEachBlock(FRichEdit->Cursor(), Fn);
        } catch (...) {
            // A counter left raised by an exception would keep the contentsChanged handler silent
            // from then on.
            --FRichEdit->FSyncing;
            throw;
        }
        --FRichEdit->FSyncing;
        FRichEdit->FModified = true;
    };
    FRichEdit->Perform(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&change));
}

TAlignment TParaAttributes::Alignment() const {
    // Anything that is neither centred nor right, justified text included, reads as left.
    Qt::Alignment a = FirstBlockFormat(FRichEdit).alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignHCenter) return taCenter;
    if (a & Qt::AlignRight) return taRightJustify;
    return taLeftJustify;
}

void TParaAttributes::SetAlignment(TAlignment Value) {
    Qt::Alignment a = Value == taCenter ? Qt::AlignHCenter : Value == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
    Modify([&](QTextBlockFormat& f) { f.setAlignment(a); });
}

// Qt stores a left margin for the whole paragraph and a text indent that the first line adds to
// it. FirstIndent is their sum, and LeftIndent is how far the other lines stand to the right of
// the first. A first indent of 36 points and a left indent of 18 are kept as margin 72 and text
// indent -24 units: 72 - 24 = 48 units, or 36 points.
int TParaAttributes::FirstIndent() const {
    QTextBlockFormat f = FirstBlockFormat(FRichEdit);
    return UnitsToPoints(f.leftMargin() + f.textIndent());
}

// Moves the paragraph as a whole. From margin 72 and text indent -24, a value of 18 points (24
// units) gives margin 24 + 24 = 48 with the text indent still -24.
void TParaAttributes::SetFirstIndent(int Value) {
    Modify([&](QTextBlockFormat& f) {
        double left = -f.textIndent();  // the other lines relative to the first, kept
        f.setLeftMargin(PointsToUnits(Value) + left);
        f.setTextIndent(-left);
    });
}

int TParaAttributes::LeftIndent() const { return UnitsToPoints(-FirstBlockFormat(FRichEdit).textIndent()); }

void TParaAttributes::SetLeftIndent(int Value) {
    Modify([&](QTextBlockFormat& f) {
        // Must be computed before the margin changes. From margin 72 and text indent -24 the first
        // line stands at 48; a value of 0 then gives margin 48 and text indent 0, and the first
        // line has not moved.
        double first = f.leftMargin() + f.textIndent();  // the first line's indent, kept
        f.setLeftMargin(first + PointsToUnits(Value));
        f.setTextIndent(-PointsToUnits(Value));
    });
}

int TParaAttributes::RightIndent() const { return UnitsToPoints(FirstBlockFormat(FRichEdit).rightMargin()); }

void TParaAttributes::SetRightIndent(int Value) {
    Modify([&](QTextBlockFormat& f) { f.setRightMargin(PointsToUnits(Value)); });
}

TNumberingStyle TParaAttributes::Numbering() const {
    QTextCursor c = FRichEdit->Cursor();
    // Membership in any list counts as a bullet, a numbered list included.
    return FRichEdit->Document()->findBlock(c.selectionStart()).textList() ? nsBullet : nsNone;
}

// Follows the same message route as Modify, but with its own function, since joining or leaving a
// list works on the document's list objects and not on a block format alone.
void TParaAttributes::SetNumbering(TNumberingStyle Value) {
    const std::function<void()> change = [&] {
        ++FRichEdit->FSyncing;
        try {
            ApplyNumbering(Value);
        } catch (...) {
            --FRichEdit->FSyncing;
            throw;
        }
        --FRichEdit->FSyncing;
        FRichEdit->FModified = true;
    };
    FRichEdit->Perform(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&change));
}

void TParaAttributes::ApplyNumbering(TNumberingStyle Value) {
    QTextCursor c = FRichEdit->Cursor();
    QTextDocument* doc = FRichEdit->Document();
    QTextBlock first = doc->findBlock(c.selectionStart());
    QTextBlock last = doc->findBlock(c.selectionEnd());
    if (Value == nsBullet) {
        // Nothing to do when both ends of the selection are in one list; the paragraphs between
        // them are not looked at.
        if (first.textList() && first.textList() == last.textList()) return;
        QTextListFormat lf;
        lf.setStyle(QTextListFormat::ListDisc);
        lf.setIndent(0);  // the paragraph's own indents place it, as the RTF reader makes lists
        c.createList(lf);
        return;
    }
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        if (QTextList* l = b.textList()) {
            // Leaving the list adds the list's own indent to the paragraph, hence the reset to 0
            // below.
            l->remove(b);
            QTextCursor e(b);
            // Read after the removal: a format fetched earlier would still name the list, and
            // setting it would put the paragraph back in.
            QTextBlockFormat f = b.blockFormat();
            f.setIndent(0);
            e.setBlockFormat(f);
        }
        if (b == last) break;
    }
}

int TParaAttributes::TabCount() const { return static_cast<int>(FirstBlockFormat(FRichEdit).tabPositions().size()); }

// Surplus stops are dropped from the end, and each new one is placed 36 points after the one
// before it. A paragraph with a single stop at 36 points and Value 3 ends up with stops at 36, 72
// and 108. A negative Value removes them all.
void TParaAttributes::SetTabCount(int Value) {
    Value = std::max(0, Value);
    Modify([&](QTextBlockFormat& f) {
        QList<QTextOption::Tab> tabs = f.tabPositions();
        while (tabs.size() > Value) tabs.removeLast();
        while (tabs.size() < Value) {
            double last = tabs.isEmpty() ? 0 : tabs.last().position;
            tabs.append(QTextOption::Tab(last + PointsToUnits(36), QTextOption::LeftTab));
        }
        f.setTabPositions(tabs);
    });
}

int TParaAttributes::Tab(int Index) const {
    QList<QTextOption::Tab> tabs = FirstBlockFormat(FRichEdit).tabPositions();
    // A stop that does not exist reads as 0 instead of raising an error.
    if (Index < 0 || Index >= tabs.size()) return 0;
    return UnitsToPoints(tabs.at(Index).position);
}

void TParaAttributes::SetTab(int Index, int Value) {
    if (Index < 0) return;
    Modify([&](QTextBlockFormat& f) {
        QList<QTextOption::Tab> tabs = f.tabPositions();
        // Selected paragraphs can have different numbers of stops; those with too few are left as
        // they are.
        if (Index >= tabs.size()) return;
        tabs[Index].position = PointsToUnits(Value);
        f.setTabPositions(tabs);
    });
}

void TParaAttributes::Assign(TPersistent* Source) {
    if (auto* p = dynamic_cast<TParaAttributes*>(Source)) {
        SetAlignment(p->Alignment());
        SetFirstIndent(p->FirstIndent());
        SetLeftIndent(p->LeftIndent());
        SetRightIndent(p->RightIndent());
        SetNumbering(p->Numbering());
        // The count has to come before the positions, because SetTab ignores an index that has no
        // stop yet. The two indents may be set in either order, as each setter keeps the other
        // value.
        SetTabCount(p->TabCount());
        for (int i = 0; i < p->TabCount(); ++i) SetTab(i, p->Tab(i));
        return;
    }
    TPersistent::Assign(Source);
}

// ================================================================================================
// TRichEditStrings

int TRichEditStrings::GetCount() const {
    // Lines here are paragraphs, not the wrapped lines that LineCount counts. A paragraph's length
    // includes its separator, so an empty one has length 1. An empty document gives 0, and "a",
    // "b" and a final empty paragraph give 2.
    QTextDocument* doc = FRichEdit->Document();
    int n = doc->blockCount();
    if (doc->lastBlock().length() <= 1) --n;  // a final empty paragraph is not a line
    return std::max(0, n);
}

String TRichEditStrings::Get(int Index) const {
    if (Index < 0 || Index >= GetCount()) Error(QStringLiteral("List index out of bounds (%d)"), Index);
    return ToCrLf(FRichEdit->Document()->findBlockByNumber(Index).text());
}

void TRichEditStrings::Put(int Index, const String& S) {
    if (Index < 0 || Index >= GetCount()) Error(QStringLiteral("List index out of bounds (%d)"), Index);
    QTextBlock b = FRichEdit->Document()->findBlockByNumber(Index);
    QTextCursor c(b);
    // Stops before the separator, so the paragraph keeps its place and does not merge with the
    // next. A line break inside S splits it into more lines.
    c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
    c.insertText(FromCrLf(S));
}

void TRichEditStrings::Insert(int Index, const String& S) {
    // An Index equal to the count appends. An empty document has one empty paragraph and a count
    // of 0, so its first line fills that paragraph and no blank line is left above it.
    int count = GetCount();
    if (Index < 0 || Index > count) Error(QStringLiteral("List index out of bounds (%d)"), Index);
    QTextDocument* doc = FRichEdit->Document();
    String text = FromCrLf(S);
    if (Index == count) {
        QTextBlock last = doc->lastBlock();
        QTextCursor c(doc);
        if (last.length() <= 1 && doc->blockCount() > count) {
            // The final empty paragraph takes the line.
            c.setPosition(last.position());
            c.insertText(text);
        } else {
            // The last paragraph holds text, so a new one is opened after it to take the line.
            c.movePosition(QTextCursor::End);
            c.insertBlock();
            c.insertText(text);
        }
        return;
    }
    // The text goes in at the start of the paragraph, and the break after it pushes the old
    // content down to become the next line.
    QTextCursor c(doc->findBlockByNumber(Index));
    c.insertText(text);
    c.insertBlock();
}

void TRichEditStrings::Delete(int Index) {
    if (Index < 0 || Index >= GetCount()) Error(QStringLiteral("List index out of bounds (%d)"), Index);
    QTextDocument* doc = FRichEdit->Document();
    QTextBlock b = doc->findBlockByNumber(Index);
    QTextCursor c(doc);
    // The separator after the line goes with it, so the next line moves up.
    if (b.next().isValid()) {
        c.setPosition(b.position());
        c.setPosition(b.next().position(), QTextCursor::KeepAnchor);
    } else if (b.previous().isValid()) {
        // The last line has no following separator to take, so the one before it is removed
        // instead. With "ab" and "cd" the paragraphs start at 0 and 3; deleting the second removes
        // positions 2 to 5, and no empty paragraph stays behind.
        c.setPosition(b.previous().position() + b.previous().length() - 1);
        c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
    } else {
        // A document keeps at least one paragraph, so the sole line is just emptied.
        c.setPosition(b.position());
        c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
    }
    c.removeSelectedText();
}

void TRichEditStrings::Clear() { FRichEdit->Clear(); }

String TRichEditStrings::GetTextStr() const { return TStrings::GetTextStr(); }

// Going through LoadText means that a value holding RTF is read as formatted text, unless
// PlainText is on.
void TRichEditStrings::SetTextStr(const String& Value) { FRichEdit->LoadText(Value); }

void TRichEditStrings::LoadFromStream(TStream* Stream) {
    // Loading starts at the stream's current position, not at its beginning, and this is also
    // where the plain-text path returns to.
    Int64 start = Stream->Position();
    Int64 size = Stream->Size() - start;
    QByteArray bytes(static_cast<qsizetype>(std::max<Int64>(0, size)), '\0');
    if (size > 0) Stream->ReadBuffer(bytes.data(), static_cast<Integer>(size));
    if (!FRichEdit->PlainText() && IsRtf(bytes)) {
        // Building the document raises many change signals; they are held back, and one Change
        // follows when the text is complete.
        ++FRichEdit->FSyncing;
        RtfToDocument(bytes, *FRichEdit->Document());
        --FRichEdit->FSyncing;
        FRichEdit->SetCursor(QTextCursor(FRichEdit->Document()));
        FRichEdit->Change();
        return;
    }
    // The test for RTF has consumed the bytes, so the stream is set back before the base class
    // reads them again as text.
    Stream->SetPosition(start);
    TStrings::LoadFromStream(Stream);
}

void TRichEditStrings::SaveToStream(TStream* Stream) {
    if (FRichEdit->PlainText()) {
        TStrings::SaveToStream(Stream);
        return;
    }
    QByteArray rtf = DocumentToRtf(*FRichEdit->Document());
    if (!rtf.isEmpty()) Stream->WriteBuffer(rtf.constData(), static_cast<Integer>(rtf.size()));
}

// ================================================================================================
// TCustomRichEdit

TCustomRichEdit::TCustomRichEdit(TComponent* AOwner)
    : TWinControl(AOwner),
      FDoc(new QTextDocument),
      FLines(New<TRichEditStrings>(this)),
      FSelAttributes(New<TTextAttributes>(this, atSelected)),
      FDefAttributes(New<TTextAttributes>(this, atDefaultText)),
      FParagraph(New<TParaAttributes>(this)) {
    // Holds caret and selection while there is no widget. It needs the document, which the
    // initialiser list has already made.
    FCursor = std::make_unique<QTextCursor>(FDoc.get());
    FWidth = 185;
    FHeight = 89;
    FTabStop = true;
    FColor = clWindow;
    FParentColor = false;
    FDoc->setDocumentMargin(1);
    // contentsChanged fires for formatting as well as for text, so raising FSyncing is how a pure
    // format change is kept away from OnChange.
    QObject::connect(FDoc.get(), &QTextDocument::contentsChanged, FDoc.get(), [this] {
        if (FSyncing) return;
        GuardedCall(this, [this] { Change(); });
    });
    // Gives the document its default font and sets FDefColor before any attribute is read.
    FontChanged();
}

TCustomRichEdit::~TCustomRichEdit() {
    // Stops the document from signalling into a control that is already partly destroyed.
    if (FDoc) QObject::disconnect(FDoc.get(), nullptr, nullptr, nullptr);
}

void TCustomRichEdit::BeforeDestruction() {
    // The widget lets go of the document before the control (and the document) go.
    DestroyHandle();
    TWinControl::BeforeDestruction();
}

QTextEdit* TCustomRichEdit::Edit() const { return static_cast<QTextEdit*>(FHandle); }

// The document goes in before the cursor, because the cursor belongs to that document. The signals
// are connected last, so restoring the old selection is not reported as a change. One caret move
// can raise both signals; CheckSelectionChange drops the repeat.
QWidget* TCustomRichEdit::CreateWidget(QWidget* ParentWidget) {
    auto* e = new TRichHost(this, ParentWidget);
    e->setDocument(FDoc.get());
    e->setTextCursor(*FCursor);
    e->setAcceptRichText(true);
    QObject::connect(e, &QTextEdit::cursorPositionChanged, e, [this] {
        GuardedCall(this, [this] { CheckSelectionChange(); });
    });
    QObject::connect(e, &QTextEdit::selectionChanged, e, [this] {
        GuardedCall(this, [this] { CheckSelectionChange(); });
    });
    return e;
}

void TCustomRichEdit::InitWidget() {
    TWinControl::InitWidget();
    ApplyOptions();
    // Colour changes made while there was no widget reached FDefColor alone, so they are carried
    // into the palette here.
    if (FDefColor != clWindowText) {
        QPalette pal = Edit()->palette();
        pal.setColor(QPalette::Text, ColorToQColor(FDefColor));
        Edit()->setPalette(pal);
    }
}

void TCustomRichEdit::DestroyWnd() {
    // Caret and selection are saved in FCursor, from which CreateWidget restores them when the
    // window is made again.
    QTextEdit* e = Edit();
    *FCursor = e->textCursor();
    // Must come before the document is swapped: the empty replacement resets the caret, and that
    // would be reported as a change of selection.
    e->disconnect();
    e->setDocument(new QTextDocument(e));  // the widget must not keep ours
    TWinControl::DestroyWnd();
}

// Without a widget the setters just store their values; InitWidget calls this again once there is
// one. Scroll bars are shown permanently or not at all, whatever the length of the text.
void TCustomRichEdit::ApplyOptions() {
    QTextEdit* e = Edit();
    if (!e) return;
    e->setReadOnly(FReadOnly);
    e->setTabChangesFocus(!FWantTabs);
    e->setFrameShape(FBorderStyle == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
    e->setFrameShadow(QFrame::Sunken);
    ApplyFormatRect();
    e->setLineWrapMode(FWordWrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    bool h = FScrollBars == ssHorizontal || FScrollBars == ssBoth;
    bool v = FScrollBars == ssVertical || FScrollBars == ssBoth;
    e->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    e->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TCustomRichEdit::SetReadOnly(bool Value) {
    FReadOnly = Value;
    ApplyOptions();
}

void TCustomRichEdit::SetWantTabs(bool Value) {
    FWantTabs = Value;
    ApplyOptions();
}

void TCustomRichEdit::SetBorderStyle(TFormBorderStyle Value) {
    // Any style other than bsNone is stored as bsSingle.
    FBorderStyle = Value == bsNone ? bsNone : bsSingle;
    ApplyOptions();
}

void TCustomRichEdit::SetAlignment(TAlignment Value) {
    FAlignment = Value;
    QTextCursor c(FDoc.get());
    c.select(QTextCursor::Document);
    Qt::Alignment a = Value == taCenter ? Qt::AlignHCenter : Value == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
    // Aligns every paragraph present without raising OnChange or setting FModified, unlike the
    // paragraph attribute, which does mark the text modified.
    ++FSyncing;
    ForEachBlock(c, [&](QTextBlockFormat& f) { f.setAlignment(a); });
    --FSyncing;
}

bool TCustomRichEdit::CanUndo() const { return FDoc->isUndoAvailable(); }

void TCustomRichEdit::Undo() {
    if (FDoc->isUndoAvailable()) FDoc->undo();
}

void TCustomRichEdit::ClearUndo() { FDoc->clearUndoRedoStacks(); }

void TCustomRichEdit::ApplyFormatRect() {
    auto* e = dynamic_cast<TRichHost*>(Edit());
    if (!e) return;
    if (!FFormatRectSet) {
        e->setViewportMargins(0, 0, 0, 0);
        return;
    }
    // Turns the rectangle into distances from the client edges: in a client area of 200 by 100, a
    // rectangle 10, 5, 190, 95 gives margins 10, 5, 10, 5. Sides that lie outside the area give 0.
    TRect cr = ClientRect();
    e->setViewportMargins(std::max(0, FFormatRect.Left), std::max(0, FFormatRect.Top),
                          std::max(0, cr.Right - FFormatRect.Right), std::max(0, cr.Bottom - FFormatRect.Bottom));
}

int TCustomRichEdit::LineFromChar(int Pos) const {
    FDoc->documentLayout()->documentSize();  // lays the text out
    // characterCount includes the final paragraph separator, so the last valid position is one
    // less; positions outside the text go to the nearest end.
    Pos = std::max(0, std::min(Pos, FDoc->characterCount() - 1));
    QTextBlock b = FDoc->findBlock(Pos);
    int line = 0;
    // Adds up the lines of the paragraphs before the one found, then the line within it. After a
    // paragraph of two lines, the second line of the next paragraph is 2 + 1 = 3, counting from 0.
    for (QTextBlock x = FDoc->begin(); x.isValid() && x != b; x = x.next()) line += BlockLines(x);
    if (QTextLayout* l = b.layout(); l && l->lineCount() > 0) {
        QTextLine tl = l->lineForTextPosition(Pos - b.position());
        if (tl.isValid()) line += tl.lineNumber();
    }
    return line;
}

int TCustomRichEdit::LineIndex(int Line) const {
    FDoc->documentLayout()->documentSize();
    // A negative number asks for the line where the selection starts.
    if (Line < 0) Line = LineFromChar(SelStart());
    for (QTextBlock b = FDoc->begin(); b.isValid(); b = b.next()) {
        int n = BlockLines(b);
        if (Line < n) {
            QTextLayout* l = b.layout();
            if (l && l->lineCount() > 0) return b.position() + l->lineAt(Line).textStart();
            return b.position();
        }
        Line -= n;
    }
    // A line past the end gives -1; EM_LINELENGTH relies on this when it asks for the line after
    // the last.
    return -1;
}

// Counts wrapped lines and a final empty paragraph too, so it can differ from the count of the
// line list.
int TCustomRichEdit::LineCount() const {
    FDoc->documentLayout()->documentSize();
    int n = 0;
    for (QTextBlock b = FDoc->begin(); b.isValid(); b = b.next()) n += BlockLines(b);
    return n;
}

void TCustomRichEdit::SetWordWrap(bool Value) {
    FWordWrap = Value;
    ApplyOptions();
}

void TCustomRichEdit::SetScrollBars(TScrollStyle Value) {
    FScrollBars = Value;
    ApplyOptions();
}

void TCustomRichEdit::FontChanged() {
    TWinControl::FontChanged();
    QFont f = FFont->QtFont(96);
    // The size is set in points because the attribute getters ask the default font for its point
    // size.
    f.setPointSizeF(FFont->Size());
    FDoc->setDefaultFont(f);
    FDefColor = FFont->Color();
}

void TCustomRichEdit::ColorChanged() { TWinControl::ColorChanged(); }

// Messages answered here return at once and do not reach the base class; the rest fall through to
// it. Clipboard calls and format setters also come this way, so a descendant that overrides
// Dispatch sees them as well.
void TCustomRichEdit::Dispatch(TMessage& Message) {
    LRESULT& r = Message.Result;
    switch (Message.Msg) {
    case WM_GETDLGCODE:
        r = DLGC_WANTARROWS | DLGC_WANTCHARS;
        if (FWantTabs) r |= DLGC_WANTTAB;
        return;
    case CM_WANTSPECIALKEY:
        // Enter makes a paragraph (unless WantReturns is off); Tab and Esc go to the form.
        r = Message.WParam == VK_RETURN && FWantReturns ? 1 : 0;
        return;
    case EM_GETSEL: {
        int s = SelStart(), e = s + SelLength();
        if (Message.WParam) *reinterpret_cast<int*>(Message.WParam) = s;
        if (Message.LParam) *reinterpret_cast<int*>(Message.LParam) = e;
        // The packed result has 16 bits for each end, so positions above 65535 are cut off; the
        // pointers receive the full values.
        r = (s & 0xFFFF) | ((e & 0xFFFF) << 16);
        return;
    }
    case EM_EXGETSEL:
        if (auto* cr = reinterpret_cast<TCharRange*>(Message.LParam)) {
            cr->cpMin = SelStart();
            cr->cpMax = SelStart() + SelLength();
        }
        r = 0;
        return;
    case EM_EXSETSEL:
        if (auto* cr = reinterpret_cast<const TCharRange*>(Message.LParam)) {
            // A negative cpMax means the end of the text, so 0 and -1 select everything. The start
            // is set first because SetSelLength extends from it; an end before the start, such as
            // 5 and 2, leaves an empty selection at 5.
            int end = cr->cpMax < 0 ? GetTextLen() : cr->cpMax;
            SetSelStart(cr->cpMin);
            SetSelLength(end - cr->cpMin);
        }
        r = SelStart() + SelLength();
        return;
    case EM_LINEFROMCHAR:
        r = LineFromChar(static_cast<int>(Message.WParam) == -1 ? SelStart() : static_cast<int>(Message.WParam));
        return;
    case EM_EXLINEFROMCHAR: r = LineFromChar(static_cast<int>(Message.LParam)); return;
    case EM_LINEINDEX: r = LineIndex(static_cast<int>(static_cast<LPARAM>(Message.WParam))); return;
    case EM_GETLINECOUNT: r = LineCount(); return;
    case EM_LINELENGTH: {
        int line = LineFromChar(static_cast<int>(static_cast<LPARAM>(Message.WParam)) < 0 ? SelStart()
                                                                                           : static_cast<int>(Message.WParam));
        int start = LineIndex(line), next = LineIndex(line + 1);
        QTextBlock b = FDoc->findBlock(start);
        int blockEnd = b.position() + b.length() - 1;
        // A line ends where the next begins, or at its paragraph's end, so separators are not
        // counted. For a paragraph at 10 with 8 characters, wrapped at 15, blockEnd is 18: the
        // first line has 15 - 10 = 5 characters, and the second has 18 - 15 = 3 because the next
        // line starts at 19.
        int end = next >= 0 && next <= blockEnd ? next : blockEnd;
        r = std::max(0, end - start);
        return;
    }
    case EM_GETTEXTLENGTHEX: r = GetTextLen(); return;
    case EM_CANUNDO: r = CanUndo() ? 1 : 0; return;
    case EM_UNDO:
        // Asked before the undo, which may use up the last step and change the answer.
        r = CanUndo() ? 1 : 0;
        Undo();
        return;
    case EM_EMPTYUNDOBUFFER: ClearUndo(); return;
    case EM_SCROLLCARET:
        if (QTextEdit* e = Edit()) e->ensureCursorVisible();
        r = 1;
        return;
    case EM_GETEVENTMASK: r = FEventMask; return;
    case EM_SETEVENTMASK:
        // The old mask is the result, so it is read before being overwritten; a caller can silence
        // events and then put the mask back.
        r = FEventMask;
        FEventMask = Message.LParam;
        return;
    case EM_GETRECT:
        if (auto* rc = reinterpret_cast<TRect*>(Message.LParam)) *rc = FFormatRectSet ? FFormatRect : ClientRect();
        return;
    case EM_SETRECT:
    case EM_SETRECTNP:
        if (auto* rc = reinterpret_cast<const TRect*>(Message.LParam)) {
            FFormatRect = *rc;
            FFormatRectSet = true;
        } else {
            // A null rectangle returns to the full client area.
            FFormatRectSet = false;
        }
        ApplyFormatRect();
        return;
    case EM_GETMARGINS: r = 0; return;
    case EM_SETCHARFORMAT:
        // LParam points to a QTextCharFormat here, and to a std::function for EM_SETPARAFORMAT,
        // not to the structures the Windows API defines for these messages. A sender must pass
        // exactly these types.
        if (auto* fmt = reinterpret_cast<const QTextCharFormat*>(Message.LParam))
            ((Message.WParam & SCF_SELECTION) ? FSelAttributes : FDefAttributes)->ApplyFormat(*fmt);
        r = 1;
        return;
    case EM_SETPARAFORMAT:
        if (auto* change = reinterpret_cast<const std::function<void()>*>(Message.LParam)) (*change)();
        r = 1;
        return;
    case WM_CUT:
        // A read-only text cannot lose its selection, so cutting only copies it.
        if (FReadOnly) {
            CopyToClipboard();
            return;
        }
        // The clipboard work is done by QTextEdit, so the widget has to exist first.
        HandleNeeded();
        Edit()->cut();
        return;
    case WM_PASTE:
        if (FReadOnly) return;
        HandleNeeded();
        Edit()->paste();
        return;
    case WM_CLEAR: SetSelText(String()); return;
    default: break;
    }
    TWinControl::Dispatch(Message);
}

// Returns a copy: moving it changes nothing on screen until SetCursor hands it back, whereas
// inserting text through it edits the document at once.
QTextCursor TCustomRichEdit::Cursor() const {
    if (QTextEdit* e = Edit()) return e->textCursor();
    return *FCursor;
}

void TCustomRichEdit::SetCursor(const QTextCursor& C) {
    if (QTextEdit* e = Edit()) e->setTextCursor(C);
    else *FCursor = C;
    // Without a widget no signal reports the move, so the check is made here. With one, the
    // signals may have reported it already, and the comparison makes this call do nothing.
    CheckSelectionChange();
}

void TCustomRichEdit::CheckSelectionChange() {
    QTextCursor c = Cursor();
    int s = c.selectionStart(), l = c.selectionEnd() - c.selectionStart();
    if (s == FLastSelStart && l == FLastSelLength) return;
    // Stored before the event runs, so a handler that sets the same selection again does not set
    // off another round.
    FLastSelStart = s;
    FLastSelLength = l;
    SelectionChange();
}

void TCustomRichEdit::Change() {
    // The text is marked modified even when the event mask keeps OnChange from running.
    FModified = true;
    if ((FEventMask & ENM_CHANGE) && OnChange) OnChange(this);
}

void TCustomRichEdit::SelectionChange() {
    if ((FEventMask & ENM_SELCHANGE) && OnSelectionChange) OnSelectionChange(this);
}

String TCustomRichEdit::GetText() const { return DocumentPlainText(*FDoc); }

void TCustomRichEdit::SetTextValue(const String& Value) { LoadText(Value); }

// Replaces the whole text, as RTF if it looks like it and PlainText is off. The caret goes to the
// start, and Change runs once for any load, so a freshly loaded or cleared text counts as
// modified.
void TCustomRichEdit::LoadText(const String& Value) {
    ++FSyncing;
    try {
        if (!FPlainText && IsRtf(Value)) {
            RtfToDocument(Value, *FDoc);
        } else {
            FDoc->setPlainText(FromCrLf(Value));
        }
    } catch (...) {
        --FSyncing;
        throw;
    }
    --FSyncing;
    SetCursor(QTextCursor(FDoc.get()));
    Change();
}

void TCustomRichEdit::Clear() { LoadText(String()); }

int TCustomRichEdit::GetTextLen() const { return DocumentTextLength(*FDoc); }

int TCustomRichEdit::SelStart() const { return Cursor().selectionStart(); }

int TCustomRichEdit::SelLength() const {
    QTextCursor c = Cursor();
    return c.selectionEnd() - c.selectionStart();
}

// Drops the selection and leaves the caret at the position, so a length has to be set afterwards.
void TCustomRichEdit::SetSelStart(int Value) {
    QTextCursor c = Cursor();
    c.setPosition(std::max(0, std::min(Value, FDoc->characterCount() - 1)));
    SetCursor(c);
}

// Keeps the start and puts the caret at the far end. A negative length gives an empty selection,
// and one that is too long stops at the end of the text.
void TCustomRichEdit::SetSelLength(int Value) {
    QTextCursor c = Cursor();
    int start = c.selectionStart();
    int end = std::max(0, std::min(start + std::max(0, Value), FDoc->characterCount() - 1));
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    SetCursor(c);
}

// A paragraph break is one position in the document but two characters here, so the string can be
// longer than SelLength.
String TCustomRichEdit::SelText() const { return ToCrLf(Cursor().selectedText()); }

void TCustomRichEdit::SetSelText(const String& Value) {
    QTextCursor c = Cursor();
    // Replaces the selection, if any, and leaves the caret after the new text. FSyncing is not
    // raised, so this counts as an edit and Change runs.
    c.insertText(FromCrLf(Value));
    SetCursor(c);
}

void TCustomRichEdit::SelectAll() {
    QTextCursor c = Cursor();
    c.select(QTextCursor::Document);
    SetCursor(c);
}

void TCustomRichEdit::CopyToClipboard() {
    HandleNeeded();
    Edit()->copy();
}

void TCustomRichEdit::CutToClipboard() { Perform(WM_CUT); }

void TCustomRichEdit::PasteFromClipboard() { Perform(WM_PASTE); }

int TCustomRichEdit::FindText(const String& SearchStr, int StartPos, int Length, TSearchTypes Options) const {
    if (SearchStr.isEmpty()) return -1;
    QTextDocument::FindFlags flags;
    if (Options.Contains(stMatchCase)) flags |= QTextDocument::FindCaseSensitively;
    if (Options.Contains(stWholeWord)) flags |= QTextDocument::FindWholeWords;
    QTextCursor from(FDoc.get());
    from.setPosition(std::max(0, std::min(StartPos, FDoc->characterCount() - 1)));
    QTextCursor found = FDoc->find(SearchStr, from, flags);
    if (found.isNull()) return -1;
    // The match must end within the range: from 10 with a length of 5, one at 12 to 15 counts and
    // one at 13 to 16 does not. Matches are found in order, so a later one could not fit either. A
    // negative Length sets no limit.
    if (Length >= 0 && found.selectionEnd() > StartPos + Length) return -1;
    return found.selectionStart();
}

void TCustomRichEdit::Print(const String& Caption) {
    TPrinter* p = Printer();
    p->SetTitle(Caption);
    p->BeginDoc();
    try {
        // An empty text skips the loop, and the print job is opened and closed without any text
        // drawn.
        const int length = DocumentTextLength(*FDoc);
        const TRect page(0, 0, p->PageWidth(), p->PageHeight());
        int from = 0;
        while (from < length) {
            const int next = RichTextFormatRangeDC(*FDoc, from, -1, page, p->Handle());
            // Without progress the loop would go on asking for the same position and never end.
            if (next <= from) break;  // not even one line fits a page
            from = next;
            // A new page is started just when text remains, so the job does not end with a blank
            // one.
            if (from < length) p->NewPage();
        }
    } catch (...) {
        // Cancels the job before passing the exception on; EndDoc is then not reached.
        p->Abort();
        throw;
    }
    p->EndDoc();
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TRichEdit::~TRichEdit() = default;
