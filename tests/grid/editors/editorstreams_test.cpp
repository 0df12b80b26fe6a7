// The editors in a form stream: each writes what it was given (the data binding, the look, the
// number edit's format and limits, the date edit's kind or its own format, the check box's value
// texts) and reads it back; what stays at its default is not written.
#include "grid/editors/dbcheckboxvz.h"
#include "grid/editors/dbdateeditvz.h"
#include "grid/editors/dbeditvz.h"
#include "grid/editors/dbimagevz.h"
#include "grid/editors/dbricheditvz.h"
#include "grid/editors/dbnumbereditvz.h"
#include "grid/base/picturevz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/gui/forms.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/streams.h"

#include <gtest/gtest.h>

#include <QImage>

namespace editorstreams_test {

// A root that writes the editors it owns as its children.
class TEditorsRoot : public TComponent {
    SDELKA_CLASS(TEditorsRoot, TComponent)
protected:
    explicit TEditorsRoot(TComponent* AOwner) : TComponent(AOwner) {}
    ~TEditorsRoot() override = default;

public:
    void GetChildren(const TGetChildProc& Proc, TComponent*) override {
        for (int i = 0; i < ComponentCount(); ++i)
            if (!dynamic_cast<TDataSource*>(Components(i))) Proc(Components(i));
    }
};

template <class T>
T* Find(TComponent* Root, const char* Name) {
    return dynamic_cast<T*>(Root->FindComponent(String::fromLatin1(Name)));
}

// A copy of Root read back from its binary stream, or from Form, its text.
TOwned<TEditorsRoot> ReadBack(TComponent* Root, const String& Form, bool Binary) {
    TOwned<TEditorsRoot> copy = NewOwned<TEditorsRoot>(nullptr);
    if (Binary) {
        TMemoryStream s;
        WriteComponentToStream(&s, Root);
        s.SetPosition(0);
        ReadComponentFromStream(&s, copy.get());
    } else {
        TextToComponent(Form, copy.get());
    }
    return copy;
}

TEST(EditorStreams, EachEditorReadsBackWhatItWasGiven) {
    TOwned<TEditorsRoot> root = NewOwned<TEditorsRoot>(nullptr);
    root->SetName(u"Root"_S);
    TDataSource* src = New<TDataSource>(root.get());
    src->SetName(u"Src"_S);
    auto* bound = New<TDBEditVz>(root.get());
    bound->SetName(u"Bound"_S);
    bound->SetDataSource(src);
    bound->SetDataField(u"Name"_S);
    bound->SetFlat(true);
    bound->SetReadOnly(true);
    auto* own = New<TDBEditVz>(root.get());
    own->SetName(u"Own"_S);
    own->SetText(u"свой текст"_S);
    auto* number = New<TDBNumberEditVz>(root.get());
    number->SetName(u"Number"_S);
    number->SetDecimalPlaces(3);
    number->SetDisplayFormat(u"#,##0.000"_S);
    number->SetMinValue(1);
    number->SetMaxValue(99);
    number->SetIncrement(0.5);
    number->SetCurrency(true);
    auto* custom = New<TDBDateTimeEditVz>(root.get());
    custom->SetName(u"Custom"_S);
    custom->SetEditFormat(u"DD.MM.YYYY HH:NN"_S);
    auto* time = New<TDBDateTimeEditVz>(root.get());
    time->SetName(u"Time"_S);
    time->SetKind(dtkTimeVz);
    auto* check = New<TDBCheckBoxVz>(root.get());
    check->SetName(u"Check"_S);
    check->SetValueChecked(u"Да;да"_S);
    check->SetValueUnchecked(u"Нет"_S);
    check->SetAllowGrayed(true);
    auto* plain = New<TDBCheckBoxVz>(root.get());
    plain->SetName(u"Plain"_S);

    TMemoryStream s;
    WriteComponentToStream(&s, root.get());
    TMemoryStream text;
    s.SetPosition(0);
    ObjectBinaryToText(&s, &text);
    const String form = String::fromUtf8(static_cast<const char*>(text.Memory()), int(text.Size()));
    // The defaults stay out: one check box's texts, the edits' look, the number edit's places.
    EXPECT_EQ(form.count(u"ValueChecked"_S), 1) << form.toStdString();
    EXPECT_EQ(form.count(u"Flat = True"_S), 1) << form.toStdString();
    EXPECT_EQ(form.count(u"DecimalPlaces"_S), 1) << form.toStdString();
    EXPECT_FALSE(form.contains(u"dtkCustomVz"_S)) << form.toStdString();

    TOwned<TEditorsRoot> copy = NewOwned<TEditorsRoot>(nullptr);
    TDataSource* otherSrc = New<TDataSource>(copy.get());
    otherSrc->SetName(u"Src"_S);
    s.SetPosition(0);
    ReadComponentFromStream(&s, copy.get());

    auto* b = Find<TDBEditVz>(copy.get(), "Bound");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->DataSource(), otherSrc);
    EXPECT_EQ(b->DataField(), u"Name"_S);
    EXPECT_TRUE(b->Flat());
    EXPECT_TRUE(b->ReadOnly());
    auto* o = Find<TDBEditVz>(copy.get(), "Own");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Text(), u"свой текст"_S);
    EXPECT_FALSE(o->Flat());
    auto* n = Find<TDBNumberEditVz>(copy.get(), "Number");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->DecimalPlaces(), 3u);
    EXPECT_EQ(n->DisplayFormat(), u"#,##0.000"_S);
    EXPECT_EQ(n->MinValue(), 1);
    EXPECT_EQ(n->MaxValue(), 99);
    EXPECT_EQ(n->Increment(), 0.5);
    EXPECT_TRUE(n->Currency());
    auto* c = Find<TDBDateTimeEditVz>(copy.get(), "Custom");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Kind(), dtkCustomVz);
    EXPECT_EQ(c->EditFormat(), u"DD.MM.YYYY HH:NN"_S);
    auto* t = Find<TDBDateTimeEditVz>(copy.get(), "Time");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Kind(), dtkTimeVz);
    auto* ch = Find<TDBCheckBoxVz>(copy.get(), "Check");
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->ValueChecked(), u"Да;да"_S);
    EXPECT_EQ(ch->ValueUnchecked(), u"Нет"_S);
    EXPECT_TRUE(ch->AllowGrayed());
    auto* p = Find<TDBCheckBoxVz>(copy.get(), "Plain");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ValueChecked(), u"True"_S);
    EXPECT_EQ(p->ValueUnchecked(), u"False"_S);
}

// The image keeps a picture of its own in the stream while it is bound to no field; a bound one
// shows its field's and writes none.
TEST(EditorStreams, AnUnboundImageReadsBackItsPicture) {
    TOwned<TEditorsRoot> root = NewOwned<TEditorsRoot>(nullptr);
    root->SetName(u"Root"_S);
    QImage img(3, 2, QImage::Format_ARGB32);
    img.fill(qRgb(255, 255, 255));
    img.setPixel(0, 0, qRgb(200, 10, 10));
    img.setPixel(2, 1, qRgb(10, 10, 200));
    TOwned<TBitmap> bmp = NewOwned<TBitmap>();
    bmp->SetImage(img);
    auto* image = New<TDBImageVz>(root.get());
    image->SetName(u"Photo"_S);
    image->Picture()->SetGraphic(bmp.get());
    image->SetPicturePlacement(ipCenterCenterVz);
    auto* boundImage = New<TDBImageVz>(root.get());
    boundImage->SetName(u"BoundPhoto"_S);
    boundImage->SetDataField(u"Photo"_S);
    boundImage->Picture()->SetGraphic(bmp.get());
    auto* empty = New<TDBImageVz>(root.get());
    empty->SetName(u"Empty"_S);

    const String form = ComponentToText(root.get());
    EXPECT_EQ(form.count(u"Picture.Data"_S), 1) << form.toStdString();
    EXPECT_TRUE(form.contains(u"PicturePlacement = ipCenterCenterVz"_S)) << form.toStdString();

    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        TOwned<TEditorsRoot> copy = ReadBack(root.get(), form, binary);
        auto* i = Find<TDBImageVz>(copy.get(), "Photo");
        ASSERT_NE(i, nullptr);
        ASSERT_NE(i->Picture()->Graphic(), nullptr);
        EXPECT_TRUE(i->Picture()->Graphic()->Is<TBitmap>());
        const QImage got = i->Picture()->Graphic()->ToImage();
        ASSERT_EQ(got.size(), img.size());
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(got.pixel(x, y) & 0xFFFFFF, img.pixel(x, y) & 0xFFFFFF) << x << "," << y;
        EXPECT_EQ(i->PicturePlacement(), ipCenterCenterVz);
        auto* b = Find<TDBImageVz>(copy.get(), "BoundPhoto");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->DataField(), u"Photo"_S);
        EXPECT_EQ(b->Picture()->Graphic(), nullptr);
        auto* e = Find<TDBImageVz>(copy.get(), "Empty");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Picture()->Graphic(), nullptr);
        EXPECT_EQ(ComponentToText(copy.get()).toStdString(), form.toStdString());
    }
}

// An edit button's glyph goes through a stream, binary or text, pixel for pixel; a button without
// one writes none.
TEST(EditorStreams, AnEditButtonsGlyphReadsBack) {
    TOwned<TEditorsRoot> root = NewOwned<TEditorsRoot>(nullptr);
    root->SetName(u"Root"_S);
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(qRgb(255, 0, 255));
    img.setPixel(1, 1, qRgb(20, 120, 40));
    img.setPixel(3, 2, qRgb(0, 0, 0));
    auto* edit = New<TDBEditVz>(root.get());
    edit->SetName(u"Edit"_S);
    TEditButtonVz* glyph = edit->EditButtons()->Add();
    glyph->SetStyle(ebsGlyphVz);
    glyph->Glyph()->SetImage(img);
    edit->EditButtons()->Add()->SetStyle(ebsEllipsisVz);

    const String form = ComponentToText(root.get());
    EXPECT_EQ(form.count(u"Glyph.Data"_S), 1) << form.toStdString();

    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        TOwned<TEditorsRoot> copy = ReadBack(root.get(), form, binary);
        auto* e = Find<TDBEditVz>(copy.get(), "Edit");
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->EditButtons()->Count(), 2);
        TBitmap* g = e->EditButtons()->Items(0)->Glyph();
        EXPECT_TRUE(g->Transparent());  // a glyph's own setting, not the stream's
        const QImage got = g->Image();
        ASSERT_EQ(got.size(), img.size());
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) EXPECT_EQ(got.pixel(x, y) & 0xFFFFFF, img.pixel(x, y) & 0xFFFFFF) << x << "," << y;
        EXPECT_TRUE(e->EditButtons()->Items(1)->Glyph()->Empty());
        EXPECT_EQ(ComponentToText(copy.get()).toStdString(), form.toStdString());
    }
}

// The rich edit's own text, while it is bound to no field, keeps its formatting through a stream,
// binary or text: what the user sees at each place (font, size, bold, colour, alignment) reads
// back; a bound one shows its field's and writes none. A stream written before the text went as
// Rich Text Format, with plain lines, still reads.
TEST(EditorStreams, AnUnboundRichEditKeepsItsFormattingAndReadsOlderPlainLines) {
    TOwned<TEditorsRoot> root = NewOwned<TEditorsRoot>(nullptr);
    root->SetName(u"Root"_S);
    auto* rich = New<TDBRichEditVz>(root.get());
    rich->SetName(u"Note"_S);
    rich->Lines()->Add(u"Итого за смену"_S);
    rich->Lines()->Add(u"plain tail"_S);
    rich->SetSelStart(0);
    rich->SetSelLength(5);
    rich->SelAttributes()->SetStyle(TFontStyles{fsBold});
    rich->SelAttributes()->SetColor(clRed);
    rich->SelAttributes()->SetName(u"Courier New"_S);
    rich->SelAttributes()->SetSize(14);
    rich->Paragraph()->SetAlignment(taCenter);
    auto* boundRich = New<TDBRichEditVz>(root.get());
    boundRich->SetName(u"BoundNote"_S);
    boundRich->SetDataField(u"Memo"_S);

    struct Seen {
        String Text, Name;
        int Size;
        bool Bold;
        TColor Color;
        TAlignment Align;
    };
    auto at = [](TCustomRichEdit* r, int Pos) {
        r->SetSelStart(Pos);
        r->SetSelLength(1);
        return Seen{r->SelText(),
                    r->SelAttributes()->Name(),
                    r->SelAttributes()->Size(),
                    r->SelAttributes()->Style().Contains(fsBold),
                    r->SelAttributes()->Color(),
                    r->Paragraph()->Alignment()};
    };
    const int tail = 16;  // the "p" of the second paragraph
    const Seen head0 = at(rich, 0), tail0 = at(rich, tail);
    ASSERT_TRUE(head0.Bold);
    ASSERT_FALSE(tail0.Bold);

    const String form = ComponentToText(root.get());
    EXPECT_TRUE(form.contains(u"RtfText = '{\\rtf"_S)) << form.toStdString();
    EXPECT_EQ(form.count(u"RtfText"_S), 1) << form.toStdString();
    EXPECT_FALSE(form.contains(u"Lines.Strings"_S)) << form.toStdString();
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        TOwned<TEditorsRoot> copy = ReadBack(root.get(), form, binary);
        auto* r = Find<TDBRichEditVz>(copy.get(), "Note");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->Lines()->Text(), rich->Lines()->Text());
        for (auto [pos, want] : {std::pair{0, head0}, std::pair{tail, tail0}}) {
            SCOPED_TRACE(pos);
            const Seen got = at(r, pos);
            EXPECT_EQ(got.Text, want.Text);
            EXPECT_EQ(got.Name, want.Name);
            EXPECT_EQ(got.Size, want.Size);
            EXPECT_EQ(got.Bold, want.Bold);
            EXPECT_EQ(got.Color, want.Color);
            EXPECT_EQ(got.Align, want.Align);
        }
        auto* br = Find<TDBRichEditVz>(copy.get(), "BoundNote");
        ASSERT_NE(br, nullptr);
        EXPECT_EQ(br->DataField(), u"Memo"_S);
        EXPECT_EQ(ComponentToText(copy.get()).toStdString(), form.toStdString());
    }

    TOwned<TEditorsRoot> old = NewOwned<TEditorsRoot>(nullptr);
    TextToComponent(u"object Root: TEditorsRoot\n"
                    u"  object Note: TDBRichEditVz\n"
                    u"    Lines.Strings = (\n"
                    u"      'first'\n"
                    u"      '{\\rtf1 not read as rtf}')\n"
                    u"  end\n"
                    u"end\n"_S,
                    old.get());
    auto* r = Find<TDBRichEditVz>(old.get(), "Note");
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->Lines()->Count(), 2);
    EXPECT_EQ(r->Lines()->Strings(0), u"first"_S);
    EXPECT_EQ(r->Lines()->Strings(1), u"{\\rtf1 not read as rtf}"_S);
}

// An editor read from a form stream with its caption label shown: once the form is loaded the
// label stands on the editor's parent, visible, at its place by the editor; the same for the image
// and the rich edit.
TEST(EditorStreams, ACaptionLabelShownInTheStreamStandsByItsEditorOnceLoaded) {
    TOwned<TForm> root = NewOwned<TForm>(nullptr);
    root->SetName(u"Root"_S);
    auto* edit = New<TDBEditVz>(root.get());
    edit->SetName(u"Edit"_S);
    edit->SetParent(root.get());
    edit->SetBounds(100, 40, 150, 24);
    auto* image = New<TDBImageVz>(root.get());
    image->SetName(u"Photo"_S);
    image->SetParent(root.get());
    image->SetBounds(100, 100, 80, 80);
    auto* rich = New<TDBRichEditVz>(root.get());
    rich->SetName(u"Note"_S);
    rich->SetParent(root.get());
    rich->SetBounds(100, 220, 150, 60);
    edit->ControlLabel()->SetLabelVisible(true);
    image->ControlLabel()->SetLabelVisible(true);
    rich->ControlLabel()->SetLabelVisible(true);
    rich->ControlLabel()->SetCaption(u"Примечание"_S);
    rich->ControlLabelLocation()->SetPosition(lpLeftTopVz);

    TMemoryStream s;
    WriteComponentToStream(&s, root.get());
    s.SetPosition(0);
    TOwned<TForm> copy = NewOwned<TForm>(nullptr);
    ReadComponentFromStream(&s, copy.get());

    struct Case {
        const char* name;
        String caption;
        bool left;  // left of the editor at its top, else above it at its left
    };
    const Case cases[] = {{"Edit", u"Edit"_S, false}, {"Photo", u"Photo"_S, false}, {"Note", u"Примечание"_S, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* control = Find<TWinControl>(copy.get(), c.name);
        ASSERT_NE(control, nullptr);
        TControlLabelVz* label = nullptr;
        if (auto* e = dynamic_cast<TDBEditVz*>(control)) label = e->ControlLabel();
        if (auto* i = dynamic_cast<TDBImageVz*>(control)) label = i->ControlLabel();
        if (auto* r = dynamic_cast<TDBRichEditVz*>(control)) label = r->ControlLabel();
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->LabelVisible());
        EXPECT_EQ(label->Parent(), copy.get());
        EXPECT_TRUE(label->Visible());
        EXPECT_EQ(label->Caption(), c.caption);
        if (c.left) {
            EXPECT_EQ(label->Left() + label->Width() + 3, control->Left());
            EXPECT_EQ(label->Top(), control->Top());
        } else {
            EXPECT_EQ(label->Left(), control->Left());
            EXPECT_EQ(label->Top() + label->Height() + 3, control->Top());
        }
    }
}

// The label's bounds go in the stream as a label's do: left and top always, width and height while
// it is shown; a stream that carries them reads, and the label then stands where its location
// puts it.
TEST(EditorStreams, ACaptionLabelsBoundsInTheStreamRead) {
    TOwned<TForm> root = NewOwned<TForm>(nullptr);
    root->SetName(u"Root"_S);
    auto* shown = New<TDBEditVz>(root.get());
    shown->SetName(u"Shown"_S);
    shown->SetParent(root.get());
    shown->SetBounds(100, 40, 150, 24);
    shown->ControlLabel()->SetLabelVisible(true);
    auto* hidden = New<TDBEditVz>(root.get());
    hidden->SetName(u"Hidden"_S);
    hidden->SetParent(root.get());
    hidden->SetBounds(100, 100, 150, 24);

    String form = ComponentToText(root.get());
    EXPECT_EQ(form.count(u"ControlLabel.Left = "_S), 2) << form.toStdString();
    EXPECT_EQ(form.count(u"ControlLabel.Top = "_S), 2) << form.toStdString();
    EXPECT_EQ(form.count(u"ControlLabel.Width = "_S), 1) << form.toStdString();
    EXPECT_EQ(form.count(u"ControlLabel.Height = "_S), 1) << form.toStdString();

    // Bounds of another program's making: the label takes its place by its editor all the same.
    const String visible = u"ControlLabel.Visible = True"_S;
    ASSERT_TRUE(form.contains(visible)) << form.toStdString();
    form.replace(visible, visible + u"\n    ControlLabel.Left = 7\n    ControlLabel.Top = 8\n    ControlLabel.Width = 77"_S
                                    u"\n    ControlLabel.Height = 33"_S);
    TOwned<TForm> copy = NewOwned<TForm>(nullptr);
    ASSERT_NO_THROW(TextToComponent(form, copy.get()));
    auto* e = Find<TDBEditVz>(copy.get(), "Shown");
    ASSERT_NE(e, nullptr);
    TControlLabelVz* label = e->ControlLabel();
    EXPECT_EQ(label->Parent(), copy.get());
    EXPECT_EQ(label->Left(), 100);
    EXPECT_EQ(label->Top() + label->Height() + 3, 40);
}

}  // namespace editorstreams_test
