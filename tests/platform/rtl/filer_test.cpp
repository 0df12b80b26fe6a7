/*
 * Checks component streaming from end to end: components are written to the binary form, converted
 * to text and back, and read into new or existing components. Small published classes supply the
 * properties, BuildTree supplies a tree with cross references, and the byte helpers spell out
 * expected streams by hand. Data usually runs from WriteComponentToStream through
 * ObjectBinaryToText and ObjectTextToBinary to ReadComponentFromStream, or to a TReader whose
 * hooks are under test. Classes must be registered before a read that creates them by name, and a
 * stream must be rewound before it is read. The later tests feed cut, foreign-encoded and deeply
 * nested input and expect particular exceptions.
 */
#include "platform/rtl/filer.h"

#include "platform/rtl/collections.h"
#include "platform/rtl/lists.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

enum TShape { shCircle, shSquare, shTriangle };
// The streamed names are mkA, mkB and mkC, taken by position from the list in Published, so {tmA,
// tmC} is written as [mkA, mkC]. The C++ names never reach the stream.
enum TTinyMark { tmA, tmB, tmC };
using TTinyMarks = TSet<TTinyMark>;

// Weight is left out of the stream while it equals its default of 0, so an item with just a
// caption streams a single property.
class TTinyItem : public TCollectionItem {
    SDELKA_CLASS(TTinyItem, TCollectionItem)
protected:
    explicit TTinyItem(TCollection* C) : TCollectionItem(C) {}
    ~TTinyItem() override = default;

public:
    static void Published(TPublished<TTinyItem>& P) {
        P.String("Caption", &TTinyItem::Caption, &TTinyItem::SetCaption);
        P.Integer("Weight", &TTinyItem::Weight, &TTinyItem::SetWeight).Default(0);
    }
    String Caption() const { return FCaption; }
    void SetCaption(const String& v) { FCaption = v; }
    int Weight() const { return FWeight; }
    void SetWeight(int v) { FWeight = v; }

private:
    String FCaption;
    int FWeight = 0;
};

class TTiny : public TComponent {
    SDELKA_CLASS(TTiny, TComponent)
protected:
    // The collection is told its item class here, so items read from a stream need no class name
    // and no registration of their own.
    explicit TTiny(TComponent* AOwner) : TComponent(AOwner), FItems(NewOwned<TOwnedCollection>(this, TTinyItem::StaticClass())) {}
    ~TTiny() override = default;

public:
    // Properties are written in this order, and the byte fixture depends on it: moving a line
    // changes the stream. A value equal to its Default is not written.
    static void Published(TPublished<TTiny>& P) {
        P.Integer("Count", &TTiny::Count, &TTiny::SetCount);
        P.Int64("Big", &TTiny::Big, &TTiny::SetBig).Default(0);
        P.String("Text", &TTiny::Text, &TTiny::SetText);
        P.String("Note", &TTiny::Note, &TTiny::SetNote);
        P.String("Label", &TTiny::Label, &TTiny::SetLabel);
        P.Boolean("Flag", &TTiny::Flag, &TTiny::SetFlag).Default(false);
        // Names pair with values by position, so the list must follow the enum's order: shSquare
        // is 1 and takes the second name.
        P.Enum("Shape", &TTiny::Shape, &TTiny::SetShape, {"shCircle", "shSquare", "shTriangle"}).Default(shCircle);
        P.Set("Marks", &TTiny::Marks, &TTiny::SetMarks, {"mkA", "mkB", "mkC"}).Default(0);
        P.Extended("Ratio", &TTiny::Ratio, &TTiny::SetRatio);
        P.Currency("Amount", &TTiny::Amount, &TTiny::SetAmount);
        // There is no setter, so the reader fills the collection the component already holds.
        P.Object("Items", &TTiny::Items);
    }
    int Count() const { return FCount; }
    void SetCount(int v) { FCount = v; }
    Int64 Big() const { return FBig; }
    void SetBig(Int64 v) { FBig = v; }
    String Text() const { return FText; }
    void SetText(const String& v) { FText = v; }
    String Note() const { return FNote; }
    void SetNote(const String& v) { FNote = v; }
    String Label() const { return FLabel; }
    void SetLabel(const String& v) { FLabel = v; }
    bool Flag() const { return FFlag; }
    void SetFlag(bool v) { FFlag = v; }
    TShape Shape() const { return FShape; }
    void SetShape(TShape v) { FShape = v; }
    TTinyMarks Marks() const { return FMarks; }
    void SetMarks(TTinyMarks v) { FMarks = v; }
    Extended Ratio() const { return FRatio; }
    void SetRatio(Extended v) { FRatio = v; }
    Currency Amount() const { return FAmount; }
    void SetAmount(Currency v) { FAmount = v; }
    TOwnedCollection* Items() { return FItems.get(); }

private:
    int FCount = 0;
    Int64 FBig = 0;
    String FText, FNote, FLabel;
    bool FFlag = false;
    TShape FShape = shCircle;
    TTinyMarks FMarks;
    Extended FRatio = 0;
    Currency FAmount;
    TOwned<TOwnedCollection> FItems;
};

// Copies the whole stream from its memory, whatever the current position, so callers need not
// rewind first.
QByteArray Bytes(TMemoryStream& m) {
    return QByteArray(static_cast<const char*>(m.Memory()), static_cast<qsizetype>(m.Size()));
}

// Builds a name as the binary form stores it, a length byte and then the characters: "T1" gives 02
// 54 31. An empty string gives a single 00, the same byte that ends a list. The single length byte
// limits this to 255 characters.
QByteArray Str(const char* s) {
    QByteArray b(s);
    return char(b.size()) + b;
}

QByteArray Hex(const char* h) { return QByteArray::fromHex(h); }

// The string list as a published sub-object: its lines stream through the list's own defined
// property "Strings".
class TStreamedStrings : public TStringList {
    SDELKA_CLASS(TStreamedStrings, TStringList)
public:
    TStreamedStrings() = default;
};

class TFontish : public TPersistent {
    SDELKA_CLASS(TFontish, TPersistent)
public:
    static void Published(TPublished<TFontish>& P) {
        P.String("Name", &TFontish::Name, &TFontish::SetName);
        // The default has to match the initial FSize of 8. A size of 8 is not written, so the
        // reader relies on a new object already having it.
        P.Integer("Size", &TFontish::Size, &TFontish::SetSize).Default(8);
    }
    String Name() const { return FName; }
    void SetName(const String& v) { FName = v; }
    int Size() const { return FSize; }
    void SetSize(int v) { FSize = v; }

private:
    String FName;
    int FSize = 8;
};

// A container: its children are the components it owns, in order.
class TGadget : public TComponent {
    SDELKA_CLASS(TGadget, TComponent)
protected:
    explicit TGadget(TComponent* AOwner) : TComponent(AOwner), FItems(NewOwned<TOwnedCollection>(this, TTinyItem::StaticClass())) {
        FItems->SetPropName("Items");
    }
    ~TGadget() override = default;

public:
    static void Published(TPublished<TGadget>& P) {
        P.Enum("Shape", &TGadget::Shape, &TGadget::SetShape, {"shCircle", "shSquare", "shTriangle"}).Default(shCircle);
        P.Set("Marks", &TGadget::Marks, &TGadget::SetMarks, {"mkA", "mkB", "mkC"}).Default(0);
        P.Object("Font", &TGadget::Font, &TGadget::SetFont);
        P.Object("Lines", &TGadget::Lines, &TGadget::SetLines);
        P.Object("Items", &TGadget::Items);
        // A reference is streamed as a name and resolved after the tree is read, since the target
        // may come later in the stream.
        P.Component("Link", &TGadget::Link, &TGadget::SetLink);
        P.Date("When", &TGadget::When, &TGadget::SetWhen);
        P.Single("Scale", &TGadget::Scale, &TGadget::SetScale);
        P.Char("Letter", &TGadget::Letter, &TGadget::SetLetter).Default(' ');
        // Published through string accessors, so the handler's name travels as plain text and no
        // method has to exist for it.
        P.Event("OnChange", &TGadget::OnChangeName, &TGadget::SetOnChangeName);
    }
    TShape Shape() const { return FShape; }
    void SetShape(TShape v) { FShape = v; }
    TTinyMarks Marks() const { return FMarks; }
    void SetMarks(TTinyMarks v) { FMarks = v; }
    TFontish* Font() { return &FFont; }
    // Copies the values and keeps no pointer to v, which must not be null.
    void SetFont(TFontish* v) {
        FFont.SetName(v->Name());
        FFont.SetSize(v->Size());
    }
    TStreamedStrings* Lines() { return &FLines; }
    void SetLines(TStreamedStrings* v) { FLines.Assign(v); }
    TOwnedCollection* Items() { return FItems.get(); }
    TGadget* Link() const { return FLink; }
    void SetLink(TGadget* v) {
        // Asks the target to report its destruction, so that Notification can clear FLink. Without
        // this, a link to a component under another owner would be left dangling. Setting null
        // just drops the link.
        if (v) v->FreeNotification(this);
        FLink = v;
    }
    TDateTime When() const { return FWhen; }
    void SetWhen(TDateTime v) { FWhen = v; }
    float Scale() const { return FScale; }
    void SetScale(float v) { FScale = v; }
    QChar Letter() const { return FLetter; }
    void SetLetter(QChar v) { FLetter = v; }
    String OnChangeName() const { return FOnChange; }
    void SetOnChangeName(const String& v) { FOnChange = v; }

    QByteArray Data;  // a defined binary property
    std::vector<String> Extra;  // a defined list property, always written
    bool LoadedCalled = false;
    bool LinkFixedBeforeLoaded = false;
    bool StillLoadingInLoaded = false;

    void GetChildren(const TGetChildProc& Proc, TComponent* /*Root*/) override {
        for (int i = 0; i < ComponentCount(); ++i) Proc(Components(i));
    }
    // Children read from the stream are owned by the component they are nested in.
    TComponent* GetChildOwner() override { return this; }

    void DefineProperties(TFiler* Filer) override {
        TComponent::DefineProperties(Filer);
        // The last argument decides whether the property is written: empty Data leaves no trace in
        // the stream, while EXTRA below passes true and is written even as an empty list.
        Filer->DefineBinaryProperty(
            "Data",
            [this](TStream* S) {
                // S holds just this property's bytes, so its size is the length to read.
                Data.resize(static_cast<qsizetype>(S->Size()));
                S->ReadBuffer(Data.data(), static_cast<Integer>(Data.size()));
            },
            [this](TStream* S) { S->WriteBuffer(Data.constData(), static_cast<Integer>(Data.size())); },
            !Data.isEmpty());
        Filer->DefineProperty(
            "EXTRA",
            [this](TReader* R) {
                // Reading into a component that already has entries must replace them, not add to
                // them.
                Extra.clear();
                // The list carries an end marker and no count, hence the loop on EndOfList.
                // ReadListEnd must consume that marker, or the next property would be read from
                // the wrong place.
                R->ReadListBegin();
                while (!R->EndOfList()) Extra.push_back(R->ReadString());
                R->ReadListEnd();
            },
            [this](TWriter* W) {
                W->WriteListBegin();
                for (auto& s : Extra) W->WriteString(s);
                W->WriteListEnd();
            },
            true);
    }

    void Loaded() override {
        // Sampled before the base call, because TComponent::Loaded clears csLoading.
        StillLoadingInLoaded = ComponentState().Contains(csLoading);
        TComponent::Loaded();
        LoadedCalled = true;
        // Tells something for the component named Root alone, which must have its link by now; for
        // other names it is simply true.
        LinkFixedBeforeLoaded = Name() != "Root" || FLink != nullptr;
    }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        // Only the removal of the linked component matters here; other notifications leave the
        // link alone.
        if (Operation == opRemove && AComponent == FLink) FLink = nullptr;
    }

private:
    TShape FShape = shCircle;
    TTinyMarks FMarks;
    TFontish FFont;
    TStreamedStrings FLines;
    TOwned<TOwnedCollection> FItems;
    TGadget* FLink = nullptr;
    TDateTime FWhen = 0;
    float FScale = 0;
    QChar FLetter = u' ';
    String FOnChange;
};

// Ties registration to a test's scope, so the classes are unregistered even when a failed ASSERT
// leaves the test early. TTinyItem is not needed here, as collections create their own items.
struct RegisterTestClasses {
    RegisterTestClasses() { RegisterClasses({TTiny::StaticClass(), TGadget::StaticClass()}); }
    ~RegisterTestClasses() { UnRegisterClasses({TTiny::StaticClass(), TGadget::StaticClass()}); }
};

// Root owns Child1 and Child2, and Child2 owns Inner. The links cross that tree: Root to Child2,
// Child2 to Child1, Inner to Root. The caller frees the returned root, and the children go with
// it.
TGadget* BuildTree() {
    auto* root = New<TGadget>(nullptr);
    root->SetName("Root");
    root->SetShape(shTriangle);
    root->SetMarks({tmA, tmC});
    root->Font()->SetName("Arial");
    root->Font()->SetSize(12);
    root->Lines()->Add("first");
    root->Lines()->Add(u"вторая строка"_S);
    // An empty last line checks that a list does not drop empty strings.
    root->Lines()->Add("");
    for (const char* c : {"one", "two"}) {
        auto* it = static_cast<TTinyItem*>(root->Items()->Add());
        it->SetCaption(c);
        // Both captions have three letters, so both weights are 300, which differs from the
        // default and is therefore written.
        it->SetWeight(static_cast<int>(std::strlen(c)) * 100);
    }
    // Nine bytes starting with 00, which would be lost if the data were treated as a
    // zero-terminated string.
    root->Data = QByteArray::fromHex("00FF10203040506070");
    // "0" looks like a number and "''" like an empty literal in the text form; both must come back
    // as the same strings.
    root->Extra = {"0", "''", u"Цех № 1"_S};
    // 45000.5 and the 0.25 below are exact in binary floating point, so the tests can compare them
    // for equality.
    root->SetWhen(45000.5);
    root->SetScale(0.25f);
    root->SetLetter(u'Ж');
    root->SetOnChangeName("RootChange");

    auto* a = New<TGadget>(root);
    a->SetName("Child1");
    a->SetShape(shSquare);
    auto* b = New<TGadget>(root);
    b->SetName("Child2");
    b->SetLink(a);
    auto* inner = New<TGadget>(b);
    inner->SetName("Inner");
    inner->SetLink(root);
    // Set last because it points at a component that follows the root's own properties in the
    // stream, which makes it a forward reference.
    root->SetLink(b);
    return root;
}

// A component that owns a settings component and refers to another through class-typed
// properties: the owned one is written in place, under the property's name; the other by name.
class TPanelHost : public TComponent {
    SDELKA_CLASS(TPanelHost, TComponent)
protected:
    // FPanel is owned by the host and freed with it. FLoose has no owner, so TOwned has to release
    // it.
    explicit TPanelHost(TComponent* AOwner)
        : TComponent(AOwner), FPanel(New<TTiny>(this)), FLoose(NewOwned<TTiny>(nullptr)) {
        FPanel->SetName("Panel");
    }
    ~TPanelHost() override = default;

public:
    static void Published(TPublished<TPanelHost>& P) {
        // Panel and Loose have no setter: the reader writes into the components the constructor
        // made. Other has one, so a reference can be assigned to it.
        P.Object("Panel", &TPanelHost::Panel);
        P.Object("Loose", &TPanelHost::Loose);
        P.Object("Other", &TPanelHost::Other, &TPanelHost::SetOther);
    }
    TTiny* Panel() const { return FPanel; }
    TTiny* Loose() const { return FLoose.get(); }
    TTiny* Other() const { return FOther; }
    void SetOther(TTiny* v) { FOther = v; }

private:
    TTiny* FPanel;
    TOwned<TTiny> FLoose;  // held outside any owner
    TTiny* FOther = nullptr;
};

}  // namespace

TEST(Filer, BinaryFormIsByteExactAgainstAHandComputedFixture) {
    RegisterTestClasses reg;
    auto* t = New<TTiny>(nullptr);
    t->SetName("T1");
    // 5 fits in one byte and is stored as 02 05. 300 is 0x012C and needs two, stored low byte
    // first as 03 2C 01.
    t->SetCount(5);
    t->SetBig(300);
    t->SetText("abc");
    // "Кот" takes 6 bytes in UTF-8 and in UTF-16 alike and is written as UTF-16. "é1" on the next
    // line takes 3 bytes against 4 and is written as UTF-8.
    t->SetNote(u"Кот"_S);
    t->SetLabel(u"é1"_S);
    t->SetFlag(true);
    t->SetShape(shSquare);
    t->SetMarks({tmA, tmC});
    t->SetRatio(1.5L);
    t->SetAmount(Currency(1.5));
    static_cast<TTinyItem*>(t->Items()->Add())->SetCaption("x");

    TMemoryStream m;
    WriteComponentToStream(&m, t);

    // The layout is a signature, the class name, the component name, then pairs of property name
    // and tagged value. True is a bare tag, an enum value is its name, and a set is a run of names
    // closed by an empty one. In Items, 01 opens the item, the first 00 closes its properties and
    // the second closes the collection. The item's Weight is 0 and so does not appear.
    QByteArray expected = QByteArray("TPF0") + Str("TTiny") + Str("T1") +
        Str("Count") + Hex("0205") +
        Str("Big") + Hex("032C01") +
        Str("Text") + Hex("0603") + "abc" +
        Str("Note") + Hex("12" "03000000" "1A04" "3E04" "4204") +   // vaWString: 3 UTF-16 units
        Str("Label") + Hex("14" "03000000" "C3A931") +              // vaUTF8String: 3 bytes
        Str("Flag") + Hex("09") +
        Str("Shape") + Hex("07") + Str("shSquare") +
        Str("Marks") + Hex("0B") + Str("mkA") + Str("mkC") + Hex("00") +
        Str("Ratio") + Hex("05" "00000000000000C0FF3F") +           // 1.5 as 80-bit extended
        Str("Amount") + Hex("10" "983A000000000000") +              // 15000 = 1.5 * 10000
        Str("Items") + Hex("0E" "01") + Str("Caption") + Hex("0601") + "x" + Hex("00" "00") +
        Hex("00")    // end of properties
        + Hex("00");  // end of children
    EXPECT_EQ(Bytes(m).toHex(' '), expected.toHex(' '));

    // Through the text form and back: the same bytes.
    m.SetPosition(0);
    TMemoryStream text, back;
    ObjectBinaryToText(&m, &text);
    text.SetPosition(0);
    // Plain sofText, with no byte-order mark, since the Cyrillic letters are written as # codes.
    // The probe puts the position back, so the converter can follow directly.
    EXPECT_EQ(TestStreamFormat(&text), sofText);
    ObjectTextToBinary(&text, &back);
    EXPECT_EQ(Bytes(back).toHex(' '), expected.toHex(' '));

    String s = QString::fromUtf8(Bytes(text));
    EXPECT_TRUE(s.startsWith("object T1: TTiny\r\n  Count = 5\r\n  Big = 300\r\n  Text = 'abc'\r\n")) << s.toStdString();
    // Decimal code units: 1050 is 0x041A, the 1A04 of the binary fixture.
    EXPECT_TRUE(s.contains("  Note = #1050#1086#1090\r\n")) << s.toStdString();
    EXPECT_TRUE(s.contains("  Marks = [mkA, mkC]\r\n"));
    EXPECT_TRUE(s.contains("  Ratio = 1.5\r\n"));
    // The text shows the scaled integer with a c suffix, not 1.5, so no rounding can enter the
    // conversion.
    EXPECT_TRUE(s.contains("  Amount = 15000c\r\n"));
    EXPECT_TRUE(s.contains("  Items = <\r\n    item\r\n      Caption = 'x'\r\n    end>\r\n"));
    EXPECT_TRUE(s.endsWith("end\r\n"));

    // And read back into a new component created by class name.
    back.SetPosition(0);
    // With no root given, the reader creates one from the class name in the stream, and the caller
    // has to free it.
    TComponent* c = ReadComponentFromStream(&back, nullptr);
    auto* r = dynamic_cast<TTiny*>(c);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Name(), "T1");
    EXPECT_EQ(r->Big(), 300);
    EXPECT_EQ(r->Note(), u"Кот"_S);
    EXPECT_EQ(r->Label(), u"é1"_S);
    EXPECT_TRUE(r->Marks() == (TTinyMarks{tmA, tmC}));
    EXPECT_EQ(r->Ratio(), 1.5L);
    EXPECT_EQ(r->Amount(), Currency(1.5));
    ASSERT_EQ(r->Items()->Count(), 1);
    EXPECT_EQ(r->Items()->ItemsAs<TTinyItem>(0)->Caption(), "x");
    EXPECT_FALSE(r->ComponentState().Contains(csLoading));
    r->Free();
    t->Free();
}

TEST(Filer, ValuesPickTheirTagsByMagnitudeAndContent) {
    struct Case {
        std::function<void(TWriter&)> Write;
        const char* Hex;
    };
    // Integers take the narrowest form that holds them: -128 fits one byte (02 80), 128 needs two
    // (03 80 00), -32769 four and 2^31 eight. WriteIdent turns True, nil and Null into bare tags
    // instead of names. A null Hex marks the long string, of which just the head is compared.
    const Case cases[] = {
        {[](TWriter& w) { w.WriteInteger(-128); }, "0280"},
        {[](TWriter& w) { w.WriteInteger(128); }, "038000"},
        {[](TWriter& w) { w.WriteInteger(-32769); }, "04ff7fffff"},
        {[](TWriter& w) { w.WriteInteger(Int64(1) << 31); }, "130000008000000000"},
        {[](TWriter& w) { w.WriteString(""); }, "1200000000"},                  // empty: vaWString
        {[](TWriter& w) { w.WriteString(QString(256, u'a')); }, nullptr},       // vaLString, below
        {[](TWriter& w) { w.WriteIdent("True"); }, "09"},
        {[](TWriter& w) { w.WriteIdent("nil"); }, "0d"},
        {[](TWriter& w) { w.WriteIdent("Null"); }, "00"},
        {[](TWriter& w) { w.WriteFloat(-2); }, "05000000000000008000c0"},
        {[](TWriter& w) { w.WriteFloat(0); }, "0500000000000000000000"},
        {[](TWriter& w) { w.WriteSingle(1.0f); }, "0f0000803f"},
        {[](TWriter& w) { w.WriteDouble(1.0); }, "15000000000000f03f"},
        {[](TWriter& w) { w.WriteDate(2.0); }, "110000000000000040"},
        {[](TWriter& w) { w.WriteVariant(Variant()); }, "0d"},
        {[](TWriter& w) { w.WriteVariant(Variant::Null()); }, "00"},
        {[](TWriter& w) { w.WriteVariant(Variant(2.5)); }, "0500000000000000a00040"},
        {[](TWriter& w) { w.WriteVariant(VarByteArrayOf(QByteArray("\x01\x02", 2))); }, "0a020000000102"},
    };
    for (const Case& c : cases) {
        TMemoryStream m;
        TWriter w(&m);
        c.Write(w);
        if (c.Hex) {
            // The bytes are compared while w is still alive, so the writer must have passed them
            // to the stream by the time the call returns.
            EXPECT_EQ(Bytes(m).toHex(), QByteArray(c.Hex));
        } else {
            // 256 characters no longer fit a one-byte length, so the tag is followed by a
            // four-byte one: 00 01 00 00 is 256, low byte first.
            EXPECT_EQ(Bytes(m).left(5).toHex(), QByteArray("0c00010000"));
        }
    }
    TMemoryStream m;
    TWriter w(&m);
    // A byte array has a stream form, as the last case above shows; an array of numbers has none
    // and is refused.
    EXPECT_THROW(w.WriteVariant(VarArrayOf({1, 2})), EWriteError);
}

TEST(Filer, ExtendedBytesRoundTripExactly) {
    // 1e-4000 and 1.18973e4932 lie outside the range of double, and 0.1L has more digits than
    // double holds, so a conversion that went through double would fail here.
    const Extended values[] = {1.5L, -2.0L, 0.1L, 1e-4000L, 1.18973e4932L, 3.14159265358979323846L,
                               std::numeric_limits<Extended>::denorm_min(), 123456789.125L};
    for (Extended v : values) {
        Byte b[10];
        ExtendedToBytes(v, b);
        EXPECT_EQ(BytesToExtended(b), v);
    }
    Byte b[10];
    ExtendedToBytes(-std::numeric_limits<Extended>::infinity(), b);
    // Little-endian: eight mantissa bytes with just the top bit set, then the sign and the
    // exponent, all ones.
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(b), 10).toHex(), "0000000000000080ffff");
    ExtendedToBytes(std::numeric_limits<Extended>::quiet_NaN(), b);
    // NaN never equals itself, so it cannot go through the equality check used for the other
    // values.
    EXPECT_TRUE(std::isnan(BytesToExtended(b)));
}

TEST(Filer, ComponentTreeRoundTripsThroughBinaryAndTextAndFixesUpReferences) {
    RegisterTestClasses reg;
    TGadget* root = BuildTree();
    TMemoryStream first;
    WriteComponentToStream(&first, root);

    first.SetPosition(0);
    TMemoryStream text, second;
    ObjectBinaryToText(&first, &text);
    text.SetPosition(0);
    ObjectTextToBinary(&text, &second);
    // Nothing may be lost on the way through text, so the second binary has to match the first
    // byte for byte.
    EXPECT_EQ(Bytes(second).toHex(' '), Bytes(first).toHex(' '));

    second.SetPosition(0);
    auto* copy = dynamic_cast<TGadget*>(ReadComponentFromStream(&second, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Name(), "Root");
    EXPECT_EQ(copy->Shape(), shTriangle);
    EXPECT_TRUE(copy->Marks() == (TTinyMarks{tmA, tmC}));
    EXPECT_EQ(copy->Font()->Name(), "Arial");
    EXPECT_EQ(copy->Font()->Size(), 12);
    ASSERT_EQ(copy->Lines()->Count(), 3);
    EXPECT_EQ(copy->Lines()->Strings(1), u"вторая строка"_S);
    EXPECT_EQ(copy->Lines()->Strings(2), "");
    ASSERT_EQ(copy->Items()->Count(), 2);
    EXPECT_EQ(copy->Items()->ItemsAs<TTinyItem>(1)->Caption(), "two");
    EXPECT_EQ(copy->Items()->ItemsAs<TTinyItem>(1)->Weight(), 300);
    EXPECT_EQ(copy->Data, root->Data);
    EXPECT_EQ(copy->Extra, root->Extra);
    EXPECT_EQ(copy->When(), 45000.5);
    EXPECT_EQ(copy->Scale(), 0.25f);
    EXPECT_EQ(copy->Letter(), QChar(u'Ж'));
    EXPECT_EQ(copy->OnChangeName(), "RootChange");

    ASSERT_EQ(copy->ComponentCount(), 2);
    auto* c1 = static_cast<TGadget*>(copy->Components(0));
    auto* c2 = static_cast<TGadget*>(copy->Components(1));
    EXPECT_EQ(c1->Name(), "Child1");
    EXPECT_EQ(c1->Shape(), shSquare);
    ASSERT_EQ(c2->ComponentCount(), 1);
    auto* inner = static_cast<TGadget*>(c2->Components(0));
    // References resolved after the whole tree was read: forward (Root -> Child2), backward
    // (Child2 -> Child1), to the root ("Owner") and across owners ("Child2.Inner" is not needed:
    // Inner names the root).
    EXPECT_EQ(copy->Link(), c2);
    // Child1 was complete by the time this name was read, while the root's own link had to wait
    // for Child2.
    EXPECT_EQ(c2->Link(), c1);
    EXPECT_EQ(inner->Link(), copy);
    // Loaded ran on every component, after the fix-ups, while each was still loading.
    for (TGadget* g : {copy, c1, c2, inner}) {
        EXPECT_TRUE(g->LoadedCalled) << g->Name().toStdString();
        EXPECT_TRUE(g->StillLoadingInLoaded);
        EXPECT_FALSE(g->ComponentState().Contains(csLoading));
        EXPECT_FALSE(g->ComponentState().Contains(csReading));
    }
    // The root's link is a forward reference, so this fails if Loaded runs before names are
    // resolved.
    EXPECT_TRUE(copy->LinkFixedBeforeLoaded);

    // Writing the copy gives the same bytes again.
    TMemoryStream third;
    // Besides the values, this catches changes in child order, in component names and in which
    // defaults are left out.
    WriteComponentToStream(&third, copy);
    EXPECT_EQ(Bytes(third).toHex(' '), Bytes(first).toHex(' '));

    String s = ComponentToText(root);
    EXPECT_TRUE(s.contains("  Font.Name = 'Arial'\r\n")) << s.toStdString();
    EXPECT_TRUE(s.contains("  Lines.Strings = (\r\n    'first'\r\n")) << s.toStdString();
    EXPECT_TRUE(s.contains("  Link = Child2\r\n"));
    EXPECT_TRUE(s.contains("  Data = {\r\n    00FF10203040506070}\r\n")) << s.toStdString();
    // Link follows the header directly because Child2's shape, marks, font, lines and items are at
    // their defaults or empty and are not written.
    EXPECT_TRUE(s.contains("  object Child2: TGadget\r\n    Link = Child1\r\n"));
    // A link to the root is written as Owner and not by the root's name; the reader turns it into
    // whatever root it is filling.
    EXPECT_TRUE(s.contains("    object Inner: TGadget\r\n      Link = Owner\r\n")) << s.toStdString();
    copy->Free();
    root->Free();
}

TEST(Filer, ReadingIntoAnExistingRootAndReaderHooks) {
    RegisterTestClasses reg;
    TGadget* root = BuildTree();
    String text = ComponentToText(root);
    root->Free();

    // Reading into a given root; children are created through OnCreateComponent.
    auto* target = New<TGadget>(nullptr);
    TStringStream ts(text);
    TMemoryStream bin;
    ObjectTextToBinary(&ts, &bin);
    bin.SetPosition(0);
    TReader r(&bin);
    std::vector<String> created;
    // R->Owner() is the owner for the component now being read, so the hook keeps the nesting:
    // target ends up with two children, not three.
    r.OnCreateComponent = [&](TReader* R, TClass cls, TComponent*& comp) {
        created.push_back(cls->ClassName());
        comp = cls->CreateComponent(R->Owner());
    };
    EXPECT_EQ(r.ReadRootComponent(target), target);
    // Child1, Child2 and Inner. The root is not in the list because target was passed in and
    // needed no creating.
    EXPECT_EQ(created, (std::vector<String>{"TGadget", "TGadget", "TGadget"}));
    EXPECT_EQ(target->Name(), "Root");
    EXPECT_EQ(target->ComponentCount(), 2);
    target->Free();

    // An unknown class is looked up through OnFindComponentClass before failing.
    String renamed = text;
    // Just the class in Child1's header changes, to a name that is not registered.
    renamed.replace("object Child1: TGadget", "object Child1: TWidgetOfOldVersion");
    TStringStream ts2(renamed);
    TMemoryStream bin2;
    ObjectTextToBinary(&ts2, &bin2);
    bin2.SetPosition(0);
    try {
        ReadComponentFromStream(&bin2, nullptr);
        FAIL();
    } catch (const EClassNotFound& e) {
        EXPECT_EQ(e.Message(), "Class TWidgetOfOldVersion not found");
    }
    // The failed read stopped partway through, so the stream is rewound for the second attempt.
    bin2.SetPosition(0);
    TReader r2(&bin2);
    // For other names cls is left as it came, and the usual lookup failure would stand.
    r2.OnFindComponentClass = [](TReader*, const String& name, TClass& cls) {
        if (name == "TWidgetOfOldVersion") cls = TGadget::StaticClass();
    };
    TComponent* c = r2.ReadRootComponent(nullptr);
    EXPECT_EQ(c->FindComponent("Child1")->ClassName(), "TGadget");
    c->Free();
}

// A stream read into a component whose owner already holds the stream's name fails on the name,
// and leaves the component as it was: not loading, not reading, its own name kept.
TEST(Filer, ARootWhoseNameIsTakenIsNotLeftLoading) {
    RegisterTestClasses reg;
    TGadget* root = BuildTree();
    TMemoryStream bin;
    WriteComponentToStream(&bin, root);
    root->Free();
    auto* owner = New<TGadget>(nullptr);
    // Takes the name Root under the same owner, so giving target the stream's name collides with
    // it.
    New<TGadget>(owner)->SetName("Root");
    auto* target = New<TGadget>(owner);
    target->SetName("Target");
    bin.SetPosition(0);
    EXPECT_THROW(ReadComponentFromStream(&bin, target), EComponentError);
    EXPECT_FALSE(target->ComponentState().Contains(csLoading));
    EXPECT_FALSE(target->ComponentState().Contains(csReading));
    // The old name must survive, since the new one was refused.
    EXPECT_EQ(target->Name(), "Target");
    owner->Free();
}

TEST(Filer, UnknownPropertiesRaiseUnlessTheErrorHookHandlesThem) {
    RegisterTestClasses reg;
    // Shape comes after the unknown property, so it is read correctly only if the value of Colour
    // is skipped in full.
    const String text = "object G: TGadget\r\n  Colour = 5\r\n  Shape = shSquare\r\nend\r\n";
    try {
        TextToComponent(text, nullptr);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Property Colour does not exist");
    }
    TStringStream ts(text);
    TMemoryStream bin;
    ObjectTextToBinary(&ts, &bin);
    bin.SetPosition(0);
    TReader r(&bin);
    std::vector<String> errors;
    r.OnError = [&](TReader*, const String& msg, bool& handled) {
        errors.push_back(msg);
        // Marks the error as dealt with, so the reader skips the value and continues; otherwise it
        // raises, as in the first half of this test.
        handled = true;
    };
    auto* g = static_cast<TGadget*>(r.ReadRootComponent(nullptr));
    EXPECT_EQ(errors, std::vector<String>{"Property Colour does not exist"});
    EXPECT_EQ(g->Shape(), shSquare);  // reading went on after the skipped value
    g->Free();

    // A bad enumeration name is an invalid property value; the half-read root is freed (ASan).
    EXPECT_THROW(TextToComponent("object G: TGadget\r\n  Shape = shHexagon\r\nend\r\n", nullptr), EReadError);
}

TEST(Filer, TextFormParsesItsOwnNotations) {
    RegisterTestClasses reg;
    // Covers joined literals, a doubled quote, character codes inside a string, the s and d
    // suffixes for single and date values, an empty set, an empty list, and hex data split over
    // lines.
    const String text =
        "\xEF\xBB\xBF"  // a UTF-8 byte-order mark is accepted by the converter
        "object G: TGadget\r\n"
        "  Lines.Strings = (\r\n"
        "    'it''s' +\r\n"
        "      ' long'#13#10'next'\r\n"
        "    'Цех')\r\n"
        "  Marks = []\r\n"
        "  Scale = 1.5s\r\n"
        "  When = 2d\r\n"
        "  EXTRA = ()\r\n"
        "  Data = {\r\n"
        "    0A0B\r\n"
        "    0C}\r\n"
        "end\r\n";
    auto* g = static_cast<TGadget*>(TextToComponent(text, nullptr));
    // The first entry spans two source lines and holds a line break of its own, yet counts as one:
    // the plus sign joins the pieces, and #13#10 stays inside the string.
    ASSERT_EQ(g->Lines()->Count(), 2);
    EXPECT_EQ(g->Lines()->Strings(0), "it's long\r\nnext");
    EXPECT_EQ(g->Lines()->Strings(1), u"Цех"_S);
    EXPECT_EQ(g->Scale(), 1.5f);
    EXPECT_EQ(g->When(), 2.0);
    EXPECT_EQ(g->Data, QByteArray::fromHex("0A0B0C"));
    g->Free();

    // In order: a property with no value, a header without its colon, an unknown opening word and
    // a string left open at the end of the line. The converter itself must refuse these, before
    // any component is involved.
    for (const char* bad : {"object G: TGadget\r\n  Shape = \r\n", "object G TGadget\r\n  Data = {0}\r\nend\r\n",
                            "thing G: TGadget\r\nend\r\n", "object G: TGadget\r\n  Text = 'open\r\nend\r\n"}) {
        TStringStream in(QString::fromUtf8(bad));
        TMemoryStream out;
        EXPECT_THROW(ObjectTextToBinary(&in, &out), EParserError) << bad;
    }
}

TEST(Filer, TextFormWrittenInTheWindowsCodePageKeepsItsRussianText) {
    RegisterTestClasses reg;
    // A text form file of the Windows client: no byte-order mark, Russian text as 1251 bytes.
    const QByteArray file("object G: TGadget\r\n"
                          "  Lines.Strings = (\r\n"
                          "    '\xD6\xE5\xF5 \xB9\x32'\r\n"   // Цех №2
                          "    '\xB8\xEB\xEA\xE0')\r\n"         // ёлка
                          "end\r\n");
    TMemoryStream in;
    in.WriteBuffer(file.constData(), static_cast<Integer>(file.size()));
    in.SetPosition(0);
    TMemoryStream bin;
    ObjectTextToBinary(&in, &bin);
    bin.SetPosition(0);
    auto* g = static_cast<TGadget*>(ReadComponentFromStream(&bin, nullptr));
    ASSERT_EQ(g->Lines()->Count(), 2);
    EXPECT_EQ(g->Lines()->Strings(0), u"Цех №2"_S);
    EXPECT_EQ(g->Lines()->Strings(1), u"ёлка"_S);
    g->Free();
}

TEST(Filer, TestStreamFormatRecognisesTheForms) {
    struct Case {
        QByteArray Data;
        TStreamOriginalFormat Format;
    };
    // The start of the data decides: the binary signature, or the word object or inherited after
    // optional white space. A byte-order mark gives the separate UTF-8 result, and an empty stream
    // counts as unknown.
    const Case cases[] = {
        {"TPF0\x05TTiny", sofBinary},
        {"  \r\nobject A: TB\r\nend", sofText},
        {"inherited A: TB", sofText},
        {"\xEF\xBB\xBFobject A: TB", sofUTF8Text},
        {"PK\x03\x04", sofUnknown},
        {"", sofUnknown},
    };
    for (const Case& c : cases) {
        TMemoryStream m;
        if (!c.Data.isEmpty()) m.WriteBuffer(c.Data.constData(), static_cast<Integer>(c.Data.size()));
        m.SetPosition(0);
        EXPECT_EQ(TestStreamFormat(&m), c.Format) << c.Data.toStdString();
        // The probe must not consume anything, so that the same stream can be handed straight to a
        // reader or converter.
        EXPECT_EQ(m.Position(), 0);
    }
}

TEST(Filer, ReferencesToOtherRootsAndInheritedRecords) {
    RegisterTestClasses reg;
    // A reference "Other.Target" resolves through the registered global roots.
    auto* other = New<TGadget>(nullptr);
    other->SetName("Other");
    auto* target = New<TGadget>(other);
    target->SetName("Target");
    // Resolves just the part before the dot; Target is then looked up inside the component
    // returned. Null for other names is what lets Gone.Target below end up unresolved.
    RegisterFindGlobalComponentProc([other](const String& Name) -> TComponent* {
        return Name.compare(other->Name(), Qt::CaseInsensitive) == 0 ? other : nullptr;
    });
    auto* g = static_cast<TGadget*>(
        TextToComponent("object G: TGadget\r\n  Link = Other.Target\r\nend\r\n", nullptr));
    EXPECT_EQ(g->Link(), target);
    // Written back relative to the root it belongs to.
    EXPECT_TRUE(ComponentToText(g).contains("  Link = Other.Target\r\n"));
    g->Free();
    // A name that resolves nowhere leaves the reference nil.
    g = static_cast<TGadget*>(TextToComponent("object G: TGadget\r\n  Link = Gone.Target\r\nend\r\n", nullptr));
    EXPECT_EQ(g->Link(), nullptr);
    g->Free();
    // The registered lambda holds a plain pointer to other, so it has to go before other is freed.
    ClearFindGlobalComponentProcs();
    other->Free();

    // An inherited record reads into the component that already exists; a missing one is asked
    // of OnAncestorNotFound.
    auto* root = New<TGadget>(nullptr);
    auto* existing = New<TGadget>(root);
    existing->SetName("Existing");
    auto* spare = New<TGadget>(root);
    spare->SetName("Spare");
    const String text =
        "inherited Root: TGadget\r\n"
        "  inherited Existing: TGadget\r\n    Shape = shSquare\r\n  end\r\n"
        "  inherited Missing: TGadget\r\n    Shape = shTriangle\r\n  end\r\n"
        "end\r\n";
    TStringStream ts(text);
    TMemoryStream bin;
    ObjectTextToBinary(&ts, &bin);
    bin.SetPosition(0);
    TReader r(&bin);
    std::vector<String> asked;
    // The hook supplies a component to read into instead of creating one, so the record named
    // Missing lands in spare.
    r.OnAncestorNotFound = [&](TReader*, const String& Name, TClass, TComponent*& Component) {
        asked.push_back(Name);
        Component = spare;
    };
    r.ReadRootComponent(root);
    EXPECT_EQ(existing->Shape(), shSquare);
    EXPECT_EQ(spare->Shape(), shTriangle);
    EXPECT_EQ(asked, std::vector<String>{"Missing"});
    // Still the two components made above: inherited records fill what exists and add nothing.
    EXPECT_EQ(root->ComponentCount(), 2);
    root->Free();
}

TEST(Filer, DamagedStreamsRaiseReadErrors) {
    RegisterTestClasses reg;
    TGadget* root = BuildTree();
    TMemoryStream good;
    WriteComponentToStream(&good, root);
    root->Free();
    const QByteArray bytes = Bytes(good);
    // Every truncation, and a value tag out of range, fails cleanly (no leak, no crash).
    for (qsizetype cut : {qsizetype(3), qsizetype(10), bytes.size() / 2, bytes.size() - 1}) {
        TMemoryStream m;
        m.WriteBuffer(bytes.constData(), static_cast<Integer>(cut));
        m.SetPosition(0);
        EXPECT_THROW(ReadComponentFromStream(&m, nullptr), EStreamError) << cut;
        // The failed read moved the position, and the converter has to meet the same damage from
        // the start.
        m.SetPosition(0);
        TMemoryStream text;
        EXPECT_THROW(ObjectBinaryToText(&m, &text), EStreamError) << cut;
    }
    QByteArray bad = QByteArray("TPF0") + Str("TGadget") + Str("G") + Str("Shape") + Hex("7F") + Hex("0000");
    TMemoryStream m;
    m.WriteBuffer(bad.constData(), static_cast<Integer>(bad.size()));
    m.SetPosition(0);
    EXPECT_THROW(ReadComponentFromStream(&m, nullptr), EReadError);
    m.SetPosition(0);
    TMemoryStream text;
    EXPECT_THROW(ObjectBinaryToText(&m, &text), EReadError);
}

// Nesting deeper than any form needs is refused with the stream's error before it exhausts the
// stack: lists, components and the text form, read and converted. What was read before stays.
TEST(Filer, DeepNestingIsRefused) {
    RegisterTestClasses reg;
    // Deep enough that plain recursion, one call per level, would run out of stack well before the
    // end of the data.
    const int deep = 1000000;
    // Returns a rewound stream that owns itself. A temporary lives until the end of the full
    // expression, so passing .get() straight into a call is valid.
    auto stream = [](const QByteArray& B) {
        auto m = NewOwned<TMemoryStream>();
        m->WriteBuffer(B.constData(), static_cast<Integer>(B.size()));
        m->SetPosition(0);
        return m;
    };
    // TTiny publishes no Deep property, so the reader has to skip this value, and skipping is what
    // must be limited. Count comes first to show that earlier values are kept. A million list
    // openings are matched by as many end markers, so depth is the sole fault.
    const QByteArray lists = QByteArray("TPF0") + Str("TTiny") + Str("T") + Str("Count") + Hex("0205") + Str("Deep") +
                             QByteArray(deep, char(vaList)) + QByteArray(deep, char(vaNull)) + Hex("0000");
    // Held outside the read, because the read raises and the root is inspected afterwards.
    TOwned<TTiny> root = NewOwned<TTiny>(nullptr);
    try {
        ReadComponentFromStream(stream(lists).get(), root.get());
        ADD_FAILURE() << "deep lists were read";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Stream nested too deeply"));
    }
    EXPECT_EQ(root->Count(), 5);  // read before the fault
    EXPECT_THROW(ObjectBinaryToText(stream(lists).get(), NewOwned<TMemoryStream>().get()), EReadError);

    QByteArray components("TPF0");
    // Each header ends its own properties with 00 and leaves its children open, so the next
    // component is nested inside it: 100000 levels. The zero bytes added below close them.
    for (int i = 0; i < deep / 10; ++i) components += Str("TTiny") + Str("") + Hex("00");
    components += QByteArray(2 * (deep / 10), '\0');
    EXPECT_THROW(ReadComponentFromStream(stream(components).get(), nullptr), EReadError);
    EXPECT_THROW(ObjectBinaryToText(stream(components).get(), NewOwned<TMemoryStream>().get()), EReadError);

    // The same depth in text form, where the parser meets it as a million opening parentheses.
    const QByteArray textLists = "object T: TTiny\r\n  Count = " + QByteArray(deep, '(') + "1" + QByteArray(deep, ')') +
                                 "\r\nend\r\n";
    EXPECT_THROW(ObjectTextToBinary(stream(textLists).get(), NewOwned<TMemoryStream>().get()), EParserError);
    QByteArray textObjects;
    // No object is closed, so each header opens one level further down.
    for (int i = 0; i < deep / 10; ++i) textObjects += "object A: TTiny ";
    EXPECT_THROW(ObjectTextToBinary(stream(textObjects).get(), NewOwned<TMemoryStream>().get()), EParserError);
}

// The text of a nested stream grows with the stream, not with the square of its depth.
TEST(Filer, TextOfNestedListsIsLinear) {
    // No classes are registered here: the converters work from the tags and names in the stream
    // and never create a component.
    for (int depth : {10, 100}) {
        const QByteArray lists = QByteArray("TPF0") + Str("TTiny") + Str("T") + Str("Deep") +
                                 QByteArray(depth, char(vaList)) + QByteArray(depth, char(vaNull)) + Hex("0000");
        auto in = NewOwned<TMemoryStream>();
        in->WriteBuffer(lists.constData(), static_cast<Integer>(lists.size()));
        in->SetPosition(0);
        auto out = NewOwned<TMemoryStream>();
        ObjectBinaryToText(in.get(), out.get());
        // The limit is 900 bytes at depth 10 and 7200 at depth 100. Indenting each level two
        // spaces further would cost 2 * (1 + ... + 100) = 10100 bytes for the opening lines alone
        // and break it.
        EXPECT_LT(out->Size(), 200 + depth * 70) << depth;
        // And it reads back to the same nesting.
        out->SetPosition(0);
        auto back = NewOwned<TMemoryStream>();
        ObjectTextToBinary(out.get(), back.get());
        EXPECT_EQ(Bytes(*back), lists) << depth;
    }
}


TEST(Filer, AnOwnedComponentBehindAPropertyIsWrittenInPlace) {
    // TPanelHost is not among the classes RegisterTestClasses covers, so this test registers and
    // unregisters its own.
    RegisterClasses({TPanelHost::StaticClass(), TTiny::StaticClass()});
    auto* form = New<TComponent>(nullptr);
    form->SetName("Form");
    auto* host = New<TPanelHost>(form);
    host->SetName("Host");
    auto* other = New<TTiny>(form);
    other->SetName("Outer");
    host->Panel()->SetCount(7);
    host->Panel()->SetText(u"поиск"_S);
    host->Loose()->SetFlag(true);
    host->SetOther(other);
    const String text = ComponentToText(host);
    EXPECT_TRUE(text.contains(u"Panel.Count = 7"_S)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Loose.Flag = True"_S)) << text.toStdString();
    // The host is the root of this stream and Outer lies outside it, so the reference is qualified
    // with the name of Outer's own root, Form.
    EXPECT_TRUE(text.contains(u"Other = Form.Outer"_S)) << text.toStdString();
    // Panel must appear through its properties and never as a reference by name, which would point
    // the copy at the original's panel.
    EXPECT_FALSE(text.contains(u"Panel = "_S)) << text.toStdString();

    // The stream names its root Host. The copy will take that name under the same form, where
    // names must be unique, so the original gives it up first.
    host->SetName("Written");
    auto* copy = New<TPanelHost>(form);
    TextToComponent(text, copy);
    EXPECT_EQ(copy->Panel()->Count(), 7);
    EXPECT_EQ(copy->Panel()->Text(), u"поиск"_S);
    // The values went into the panel the copy made for itself; it was neither replaced nor shared
    // with the original.
    EXPECT_EQ(copy->Panel()->Owner(), copy);
    EXPECT_TRUE(copy->Loose()->Flag());
    // Frees the host, its copy and Outer, which the form owns.
    form->Free();
    UnRegisterClasses({TPanelHost::StaticClass(), TTiny::StaticClass()});
}
