// Events in component streams: a handler is written by the name its root declares for it and
// bound again through the root being read; names the root does not know are reported once the
// whole stream is read.
#include "platform/rtl/filer.h"

#include <gtest/gtest.h>

namespace {

using TMeasureEvent = TEvent<void(TObject* Sender, int& Height)>;

// Two events with different signatures let a test tell a name the root lacks from a name declared
// for another kind of event. Size is a plain value placed after the events, which shows whether
// reading went on past them.
class TPanelish : public TComponent {
    SDELKA_CLASS(TPanelish, TComponent)
protected:
    explicit TPanelish(TComponent* AOwner) : TComponent(AOwner) {}
    ~TPanelish() override = default;

public:
    static void Published(TPublished<TPanelish>& P) {
        P.Event("OnClick", &TPanelish::OnClick);
        P.Event("OnMeasure", &TPanelish::OnMeasure);
        P.Integer("Size", &TPanelish::Size, &TPanelish::SetSize).Default(0);
    }
    int Size() const { return FSize; }
    void SetSize(int v) { FSize = v; }
    TNotifyEvent OnClick;
    TMeasureEvent OnMeasure;

private:
    int FSize = 0;
};

// A form's stand-in: it declares its handlers and writes the components it owns.
class TFormish : public TComponent {
    SDELKA_CLASS(TFormish, TComponent)
protected:
    explicit TFormish(TComponent* AOwner) : TComponent(AOwner) {
        // The string is the name that travels in the stream, and the root being read turns it back
        // into a method. Declaring in the constructor means a fresh copy already knows its names
        // before a reader binds to it. PanelMeasure takes an extra int&, so its name fits
        // OnMeasure and not OnClick.
        DeclareMethod(u"PanelClick"_S, &TFormish::PanelClick);
        DeclareMethod(u"PanelMeasure"_S, &TFormish::PanelMeasure);
        DeclareMethod(u"FormShow"_S, &TFormish::FormShow);
    }
    ~TFormish() override = default;

public:
    static void Published(TPublished<TFormish>& P) { P.Event("OnShow", &TFormish::OnShow); }
    // The writer reaches the panels through this enumeration, in order of ownership, so A, B and C
    // are streamed in the order they were added.
    void GetChildren(const TGetChildProc& Proc, TComponent*) override {
        for (int i = 0; i < ComponentCount(); ++i) Proc(Components(i));
    }
    // Keeping the sender per instance lets a test prove both the call order and which form object
    // the event was bound to.
    void PanelClick(TObject* Sender) { Clicked.push_back(Sender); }
    void PanelMeasure(TObject*, int& Height) { Height = 42; }
    void FormShow(TObject*) { ++Shown; }
    // Gives null when the name is not found or belongs to another class, so callers assert the
    // result before they use it.
    TPanelish* Panel(const char* Name) { return dynamic_cast<TPanelish*>(FindComponent(String::fromLatin1(Name))); }

    TNotifyEvent OnShow;
    std::vector<TObject*> Clicked;
    int Shown = 0;
};

// The panel belongs to Owner and goes with it; callers must not free the returned pointer.
TPanelish* AddPanel(TComponent* Owner, const char* Name) {
    auto* p = New<TPanelish>(Owner);
    p->SetName(String::fromLatin1(Name));
    return p;
}

// Returns the message of an EReadError, or an empty string when the read succeeds. Other exception
// types pass through and fail the calling test.
String ReadError(const String& Text, TComponent* Into) {
    try {
        TextToComponent(Text, Into);
    } catch (const EReadError& e) {
        return e.Message();
    }
    return String();
}

TEST(EventStream, HandlersGoByTheRootsMethodNamesAndBindToTheRootRead) {
    // The stream carries class names only, so the reader can create the panels only while
    // TPanelish is registered.
    RegisterClasses({TPanelish::StaticClass(), TFormish::StaticClass()});
    TOwned<TFormish> form = NewOwned<TFormish>(nullptr);
    form->SetName(u"Form"_S);
    form->OnShow = TNotifyEvent(form.get(), &TFormish::FormShow);
    TPanelish* a = AddPanel(form.get(), "A");
    a->OnClick = TNotifyEvent(form.get(), &TFormish::PanelClick);
    a->OnMeasure = TMeasureEvent(form.get(), &TFormish::PanelMeasure);
    AddPanel(form.get(), "B")->OnClick = TNotifyEvent(form.get(), &TFormish::PanelClick);
    // Set in code without a name, or a method of another form: nothing names them in this root.
    TOwned<TFormish> other = NewOwned<TFormish>(nullptr);
    TPanelish* c = AddPanel(form.get(), "C");
    c->OnClick = [](TObject*) {};
    // Same class and same method as A's handler, but another object. The writer has to compare the
    // target with the root as well as the method, or C would wrongly come back bound to the copy.
    c->OnMeasure = TMeasureEvent(other.get(), &TFormish::PanelMeasure);
    c->SetSize(3);

    const String text = ComponentToText(form.get());
    EXPECT_EQ(text.count(u"OnClick = PanelClick"_S), 2) << text.toStdString();
    EXPECT_EQ(text.count(u"OnMeasure = PanelMeasure"_S), 1) << text.toStdString();
    EXPECT_EQ(text.count(u"OnShow = FormShow"_S), 1) << text.toStdString();
    // Two OnClick, one OnMeasure and one OnShow make 4, so neither of C's handlers left a line in
    // the text.
    EXPECT_EQ(text.count(u"On"_S), 4) << text.toStdString();
    EXPECT_EQ(GetPropText(a, u"OnMeasure"_S), u"PanelMeasure"_S);

    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        TOwned<TFormish> copy = NewOwned<TFormish>(nullptr);
        if (binary) {
            TMemoryStream s;
            WriteComponentToStream(&s, form.get());
            // Writing leaves the position at the end, so the stream is rewound before it is read.
            s.SetPosition(0);
            ReadComponentFromStream(&s, copy.get());
        } else {
            TextToComponent(text, copy.get());
        }
        TPanelish* a2 = copy->Panel("A");
        TPanelish* b2 = copy->Panel("B");
        TPanelish* c2 = copy->Panel("C");
        ASSERT_TRUE(a2 && b2 && c2);
        // Equality covers the target object too: the handler must point at copy, the root being
        // read, and not at form, which wrote it.
        EXPECT_TRUE(a2->OnClick == TNotifyEvent(copy.get(), &TFormish::PanelClick));
        a2->OnClick(a2);
        b2->OnClick(b2);
        EXPECT_EQ(copy->Clicked, (std::vector<TObject*>{a2, b2}));
        EXPECT_TRUE(form->Clicked.empty());
        int h = 0;
        // The handler writes through the reference, so h going from 0 to 42 shows the argument
        // reaches PanelMeasure uncopied.
        a2->OnMeasure(a2, h);
        EXPECT_EQ(h, 42);
        copy->OnShow(copy.get());
        EXPECT_EQ(copy->Shown, 1);
        EXPECT_FALSE(c2->OnClick.Assigned());
        EXPECT_FALSE(c2->OnMeasure.Assigned());
        EXPECT_EQ(c2->Size(), 3);
    }
    UnRegisterClasses({TPanelish::StaticClass(), TFormish::StaticClass()});
}

// A name the root does not declare, or declares for another kind of event, leaves that event
// unassigned; the rest of the stream reads, and one error names every such event at the end.
TEST(EventStream, UnknownNamesAreReportedAfterTheRestIsRead) {
    RegisterClasses({TPanelish::StaticClass(), TFormish::StaticClass()});
    // A fails in two ways: Missing is not declared at all, and PanelClick is declared but has the
    // wrong signature for OnMeasure. Size after them and panel B after A show that neither fault
    // stops the read.
    const String text = u"object Form: TFormish\n"
                        u"  object A: TPanelish\n"
                        u"    OnClick = Missing\n"
                        u"    OnMeasure = PanelClick\n"
                        u"    Size = 7\n"
                        u"  end\n"
                        u"  object B: TPanelish\n"
                        u"    OnClick = PanelClick\n"
                        u"  end\n"
                        u"end\n"_S;
    TOwned<TFormish> copy = NewOwned<TFormish>(nullptr);
    const String error = ReadError(text, copy.get());
    EXPECT_TRUE(error.contains(u"A.OnClick"_S) && error.contains(u"Missing"_S)) << error.toStdString();
    EXPECT_TRUE(error.contains(u"A.OnMeasure"_S) && error.contains(u"PanelClick"_S)) << error.toStdString();
    // One line break separates two messages, so exactly the two bad events were reported.
    EXPECT_EQ(error.count(u'\n'), 1) << error.toStdString();
    TPanelish* a = copy->Panel("A");
    TPanelish* b = copy->Panel("B");
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->OnClick.Assigned());
    EXPECT_FALSE(a->OnMeasure.Assigned());
    EXPECT_EQ(a->Size(), 7);
    EXPECT_TRUE(b->OnClick == TNotifyEvent(copy.get(), &TFormish::PanelClick));
    // The error is raised at the end of the read, and the loading state must be gone by then even
    // so.
    EXPECT_FALSE(a->ComponentState().Contains(csLoading));

    // The reader's own hooks may take the names instead: OnFindMethod waves one through, OnError
    // gets the others' messages; nothing is raised then.
    TMemoryStream bin;
    {
        TMemoryStream src;
        const QByteArray utf8 = text.toUtf8();
        src.WriteBuffer(utf8.constData(), utf8.size());
        src.SetPosition(0);
        ObjectTextToBinary(&src, &bin);
    }
    bin.SetPosition(0);
    TOwned<TFormish> quiet = NewOwned<TFormish>(nullptr);
    TReader r(&bin);
    std::vector<String> waved, messages;
    // Clearing Error accepts the name without binding anything. For other names Error stays as it
    // came, so A.OnMeasure still reaches OnError.
    r.OnFindMethod = [&](TReader*, const String& Name, bool&, bool& Error) {
        if (Name == u"Missing"_S) {
            waved.push_back(Name);
            Error = false;
        }
    };
    r.OnError = [&](TReader*, const String& Message, bool& Handled) {
        messages.push_back(Message);
        Handled = true;
    };
    EXPECT_NO_THROW(r.ReadRootComponent(quiet.get()));
    EXPECT_EQ(waved, std::vector<String>{u"Missing"_S});
    // Asserted rather than expected, because messages[0] is indexed next.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(u"A.OnMeasure"_S));
    EXPECT_EQ(quiet->Panel("A")->Size(), 7);

    // By name outside streams, through the nearest owner that declares methods.
    EXPECT_EQ(GetPropText(b, u"OnClick"_S), u"PanelClick"_S);
    // Method names match without regard to case: "panelclick" binds PanelClick.
    SetPropText(a, u"OnClick"_S, u"panelclick"_S);
    EXPECT_TRUE(a->OnClick == TNotifyEvent(copy.get(), &TFormish::PanelClick));
    // Outside a stream there is no end of reading to wait for, so an unknown name raises at once.
    EXPECT_THROW(SetPropText(a, u"OnClick"_S, u"Missing"_S), EPropertyError);
    UnRegisterClasses({TPanelish::StaticClass(), TFormish::StaticClass()});
}

}  // namespace
