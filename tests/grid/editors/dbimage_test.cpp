// The image control over an in-memory dataset and on its own, and the picture editor dialog:
// showing a record never writes it back, a changed picture does; zoom and pan through wheel and
// keys; the dialog's commands follow the caller's permission bits.
#include "grid/base/buttonsvz.h"
#include "grid/core/dynvarsvz.h"
#include "grid/editors/dbimagevz.h"
#include "grid/editors/dropdownformvz.h"
#include "grid/editors/pictureeditformvz.h"
#include "grid/core/uitextsvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/fields.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/imaging.h"
#include "platform/gui/menus.h"
#include "platform/rtl/apphooks.h"
#include "platform/gui/stdctrls.h"
#include "platform/testing/scriptedresponder.h"
#include "tests/support/input.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

using namespace sdelka::test;

// A picture file's bytes: a bitmap or a JPEG of one colour with a white square in its middle.
TBytes PictureBytes(bool Jpeg, int W, int H, QColor Color) {
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(Color);
    for (int y = H / 4; y < H * 3 / 4; ++y)
        for (int x = W / 4; x < W * 3 / 4; ++x) img.setPixelColor(x, y, Qt::white);
    TMemoryStream s;
    if (Jpeg) {
        const QByteArray data = TJPEGImage::Encode(img, 90);
        s.Write(data.constData(), data.size());
    } else {
        TOwned<TBitmap> b = NewOwned<TBitmap>();
        b->SetImage(img);
        b->SetPixelFormat(pf24bit);
        b->SaveToStream(&s);
    }
    const auto* p = static_cast<const Byte*>(s.Memory());
    return TBytes(p, p + s.Size());
}

class DBImage : public ::testing::Test {
protected:
    void SetUp() override {
        Form = New<TForm>(nullptr);
        Form->SetBounds(0, 0, 320, 260);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"id"_S, ftInteger);
        T->FieldDefs()->Add(u"name"_S, ftWideString, 20);
        T->FieldDefs()->Add(u"pic"_S, ftBlob);
        T->CreateDataSet();
        Jpeg = PictureBytes(true, 40, 20, Qt::red);
        Bmp = PictureBytes(false, 30, 30, Qt::blue);
        T->Append();
        T->FieldByName(u"id"_S)->SetAsInteger(1);
        T->FieldByName(u"pic"_S)->SetAsBytes(Jpeg);
        T->Post();
        T->Append();
        T->FieldByName(u"id"_S)->SetAsInteger(2);
        T->FieldByName(u"pic"_S)->SetAsBytes(Bmp);
        T->Post();
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        Img = New<TDBImageVz>(Form);
        Img->SetParent(Form);
        Img->SetBounds(10, 10, 200, 200);
        Img->SetDataSource(Src);
        Img->SetDataField(u"pic"_S);
        Form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override {
        Form->Free();
        Application->ProcessMessages();
    }
    TBytes Stored() const { return T->FieldByName(u"pic"_S)->AsBytes(); }

    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TDBImageVz* Img = nullptr;
    TBytes Jpeg, Bmp;
};

TEST_F(DBImage, ShowsAJpegAndABitmapAndPostingOtherFieldsLeavesTheirBytes) {
    ASSERT_TRUE(Img->PictureLoaded());
    ASSERT_TRUE(Img->Picture()->Graphic());
    EXPECT_TRUE(Img->Picture()->Graphic()->Is<TJPEGImage>());
    EXPECT_EQ(Img->Picture()->Width(), 40);
    // ipReduceFitVz: a 40 x 20 picture sits unscaled in the middle of the client area.
    const QImage shot = Img->Handle()->grab().toImage();
    if (const QByteArray dir = qgetenv("SDELKA_SHOTS"); !dir.isEmpty())
        shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(u"dbimage-jpeg.png"_S));
    const TRect dest = Img->PictureDestRect();
    EXPECT_EQ(dest.Width(), 40);
    const QColor corner = shot.pixelColor(dest.Left + 2, dest.Top + 2);
    EXPECT_GT(corner.red(), 200);
    EXPECT_LT(corner.green(), 60);

    T->Edit();
    T->FieldByName(u"name"_S)->SetAsString(u"Деталь"_S);
    T->Post();
    EXPECT_EQ(Stored(), Jpeg);

    T->Next();
    EXPECT_TRUE(Img->Picture()->Graphic()->Is<TBitmap>());
    EXPECT_EQ(Img->Picture()->Width(), 30);
    T->Edit();
    T->FieldByName(u"name"_S)->SetAsString(u"Шайба"_S);
    T->Post();
    EXPECT_EQ(Stored(), Bmp);
}

TEST_F(DBImage, AChangedPictureIsWrittenAndADeletedOneClearsTheField) {
    // The field takes exactly the bytes of a bitmap pasted from the clipboard.
    TOwned<TBitmap> b = NewOwned<TBitmap>();
    b->SetSize(16, 8);
    Clipboard()->Assign(b.get());
    Img->SetFocus();
    SendKey(Img->Handle(), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(T->State(), dsEdit);
    T->Post();
    TMemoryStream s;
    Img->Picture()->Graphic()->SaveToStream(&s);
    EXPECT_EQ(Stored().size(), static_cast<size_t>(s.Size()));
    EXPECT_EQ(Img->Picture()->Width(), 16);

    Img->MenuItemDelete(nullptr);
    T->Post();
    EXPECT_TRUE(T->FieldByName(u"pic"_S)->IsNull());
}

// Stored bytes that cannot be shown (damaged, or a picture far larger than its bytes) show the
// reason in the picture's place and stay unloaded: posting the record leaves them as they were,
// and the next readable picture shows as usual.
TEST_F(DBImage, AnUnreadableStoredPictureShowsWhyAndKeepsItsBytes) {
    TBytes huge = Jpeg;  // the frame header claims 28672 x 28672 pixels
    for (size_t i = 0; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = huge[i + 7] = 0x70;
            huge[i + 6] = huge[i + 8] = 0x00;
            break;
        }
    TBytes jpegHead(Jpeg.begin(), Jpeg.begin() + 20);
    jpegHead.insert(jpegHead.end(), 200, Byte(0x5A));
    TBytes bmpHead(Bmp.begin(), Bmp.begin() + 60);
    const struct {
        const char* Name;
        TBytes Bytes;
    } cases[] = {{"a damaged JPEG", jpegHead}, {"a truncated bitmap", bmpHead}, {"a JPEG too large", huge}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        T->First();
        T->Edit();
        T->FieldByName(u"pic"_S)->SetAsBytes(c.Bytes);
        T->Post();
        EXPECT_FALSE(Img->PictureLoaded());
        EXPECT_FALSE(Img->PictureError().isEmpty());
        Img->SetFocus();
        T->Edit();
        T->FieldByName(u"name"_S)->SetAsString(u"Деталь"_S);
        Form->SetActiveControl(nullptr);
        T->Post();
        EXPECT_EQ(Stored(), c.Bytes);
        T->Next();
        EXPECT_TRUE(Img->PictureLoaded());
        EXPECT_TRUE(Img->PictureError().isEmpty());
    }
    // The reason is what the control shows.
    T->First();
    const QImage shot = Img->Handle()->grab().toImage();
    int dark = 0;  // the text's pixels, inside the border and the button
    for (int y = 30; y < shot.height() - 10; ++y)
        for (int x = 10; x < shot.width() - 10; ++x) dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 50);
}

// With AutoDisplay off the stored picture shows only once asked for; a picture pasted, or a clear,
// before that is what the user sees and is written as any other change.
TEST_F(DBImage, APasteOrAClearBeforeTheStoredPictureIsShownIsWritten) {
    Img->SetAutoDisplay(false);
    TOwned<TBitmap> b = NewOwned<TBitmap>();
    b->SetSize(16, 8);
    Clipboard()->Assign(b.get());
    const struct {
        const char* Name;
        std::function<void()> Run;
        bool Null;
    } changes[] = {
        {"paste", [&] { SendKey(Img->Handle(), Qt::Key_Insert, Qt::ShiftModifier); }, false},
        {"clear", [&] { Img->MenuItemDelete(nullptr); }, true},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.Name);
        T->Last();
        T->First();  // the record's picture is not shown
        Img->SetFocus();
        c.Run();
        EXPECT_EQ(T->State(), dsEdit);
        T->Post();
        EXPECT_EQ(T->FieldByName(u"pic"_S)->IsNull(), c.Null);
        EXPECT_NE(Stored(), Jpeg);
        T->Edit();
        T->FieldByName(u"pic"_S)->SetAsBytes(Jpeg);
        T->Post();
    }
}

// A load that fails, from a damaged file or unreadable clipboard data, says so and leaves the
// record as it was: the edit the control began is cancelled, one the user began stays, and the
// shown picture and the stored bytes are untouched.
TEST_F(DBImage, AFailedLoadLeavesTheRecordAndThePictureAsTheyWere) {
    QTemporaryDir dir;
    const String damaged = dir.filePath(u"damaged.bmp"_S);
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BMgarbage, not a bitmap at all");
    }
    TScriptedResponder resp;
    SetResponder(&resp);
    struct Load {
        const char* Name;
        std::function<void()> Run;
    } loads[] = {
        {"file",
         [&] {
             resp.AnswerDialog([&](TCommonDialog* O) {
                 static_cast<TOpenDialog*>(O)->SetFileName(damaged);
                 return true;
             });
             Img->MenuItemLoad(nullptr);
         }},
        {"clipboard",
         [&] {
             Clipboard()->SetAsHandle(CF_BITMAP, QByteArray("not an image"));
             ASSERT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
             Img->PasteFromClipboard();
         }},
    };
    for (const Load& l : loads)
        for (bool userEdit : {false, true}) {
            SCOPED_TRACE(std::string(l.Name) + (userEdit ? " in the user's edit" : ""));
            T->First();
            if (userEdit) T->Edit();
            EXPECT_ANY_THROW(l.Run());
            EXPECT_EQ(T->State(), userEdit ? dsEdit : dsBrowse);
            ASSERT_TRUE(Img->Picture()->Graphic());
            EXPECT_TRUE(Img->Picture()->Graphic()->Is<TJPEGImage>());
            EXPECT_EQ(Img->Picture()->Width(), 40);
            if (T->State() != dsBrowse) T->Post();
            EXPECT_EQ(Stored(), Jpeg);
        }
    SetResponder(nullptr);
}

TEST_F(DBImage, ReadOnlyOrANonEditableLinkSkipsCutPasteAndTheEditorsResult) {
    Img->SetReadOnly(true);
    Img->CutToClipboard();
    EXPECT_TRUE(Img->Picture()->Graphic());
    EXPECT_EQ(T->State(), dsBrowse);
    EditPictureProcVz() = [](TPicture* P) {
        P->SetGraphic(nullptr);
        return true;
    };
    Img->EditButton()->SetStyle(ebsEllipsisVz);
    Img->EditButton()->SetVisible(true);
    Img->EditButtonControl()->Click();
    EXPECT_TRUE(Img->Picture()->Graphic());
    EXPECT_EQ(Stored(), Jpeg);
}

// The ellipsis edits a copy of the stored picture, also one not shown yet (AutoDisplay off), and
// the edited one is written into the record.
TEST_F(DBImage, TheEllipsisButtonEditsACopyAndWritesTheResult) {
    Img->EditButton()->SetStyle(ebsEllipsisVz);
    Img->EditButton()->SetVisible(true);
    EXPECT_TRUE(Img->EditButtonControl()->Visible());
    EXPECT_EQ(Img->EditButtonControl()->Left() + Img->EditButtonControl()->Width(), Img->ClientWidth() - 2);
    for (const bool autoDisplay : {true, false}) {
        SCOPED_TRACE(autoDisplay ? "shown" : "not shown yet");
        Img->SetAutoDisplay(autoDisplay);
        T->Last();
        T->First();
        TPicture* seen = nullptr;
        EditPictureProcVz() = [&](TPicture* P) {
            seen = P;
            EXPECT_TRUE(P->Graphic() && P->Graphic()->Is<TJPEGImage>());
            P->Bitmap()->SetSize(5, 5);
            return true;
        };
        Img->EditButtonControl()->Click();
        EXPECT_NE(seen, nullptr);
        EXPECT_NE(seen, Img->Picture());  // a copy was edited
        EXPECT_EQ(T->State(), dsEdit);    // written into the record; nothing posts it
        EXPECT_EQ(Img->Picture()->Width(), 5);
        T->Post();
        EXPECT_EQ(Stored()[0], 'B');
        T->Edit();
        T->FieldByName(u"pic"_S)->SetAsBytes(Jpeg);
        T->Post();
    }
}

// The picture editor edits a copy of the record current when it opened: when the data moves or
// goes while it is open, its result is written into no record and nothing is left in edit.
TEST_F(DBImage, TheEditorsResultLandsOnlyInTheRecordItWasTakenFrom) {
    struct Case {
        const char* Name;
        std::function<void()> Meanwhile;
    };
    const Case cases[] = {
        {"the next record", [this] { T->Next(); }},
        {"the data set closed", [this] { T->Close(); }},
        {"the data set freed", [this] { FreeAndNil(T); }},
        {"the control bound to another field", [this] { Img->SetDataField(u"name"_S); }},
        {"the control freed", [this] { FreeAndNil(Img); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        Img->EditButton()->SetStyle(ebsEllipsisVz);
        Img->EditButton()->SetVisible(true);
        EditPictureProcVz() = [&](TPicture* P) {
            c.Meanwhile();
            P->Bitmap()->SetSize(5, 5);
            return true;
        };
        // Called as the button's click calls it: a control freed meanwhile takes its button along.
        bool handled = false;
        EXPECT_NO_THROW(
            DefaultDBImageVzButtonAction(Img, Img->EditButton(), Img->EditButtonControl(), handled, false));
        EXPECT_TRUE(handled);
        if (!T || !T->Active()) continue;
        EXPECT_EQ(T->State(), dsBrowse);
        for (T->First(); !T->Eof(); T->Next())
        {
            SCOPED_TRACE(T->FieldByName(u"id"_S)->AsInteger());
            EXPECT_TRUE(Stored() == Jpeg || Stored() == Bmp);
            EXPECT_TRUE(T->FieldByName(u"name"_S)->IsNull());
        }
    }
}

// The file dialog of the menu's load the same way: what is chosen there goes into no other record,
// and nowhere once the control, its field or its data set went meanwhile.
TEST_F(DBImage, APictureLoadedFromAFileLandsOnlyInTheRecordItWasChosenFor) {
    QTemporaryDir dir;
    const String file = dir.filePath(u"small.bmp"_S);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const TBytes b = PictureBytes(false, 6, 6, Qt::green);
        f.write(reinterpret_cast<const char*>(b.data()), qint64(b.size()));
    }
    struct Case {
        const char* Name;
        std::function<void()> Meanwhile;
    };
    const Case cases[] = {
        {"the next record", [this] { T->Next(); }},
        {"the data set closed", [this] { T->Close(); }},
        {"the data set freed", [this] { FreeAndNil(T); }},
        {"the control bound to another field", [this] { Img->SetDataField(u"name"_S); }},
        {"the control freed", [this] { FreeAndNil(Img); }},
    };
    TScriptedResponder resp;
    SetResponder(&resp);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        resp.AnswerDialog([&](TCommonDialog* O) {
            static_cast<TOpenDialog*>(O)->SetFileName(file);
            c.Meanwhile();
            return true;
        });
        TDBImageVz* img = Img;
        EXPECT_NO_THROW(img->MenuItemLoad(nullptr));
        if (!T || !T->Active()) continue;
        EXPECT_EQ(T->State(), dsBrowse);
        for (T->First(); !T->Eof(); T->Next()) {
            SCOPED_TRACE(T->FieldByName(u"id"_S)->AsInteger());
            EXPECT_TRUE(Stored() == Jpeg || Stored() == Bmp);
            EXPECT_TRUE(T->FieldByName(u"name"_S)->IsNull());
        }
    }
    // Nor does the save dialog write the picture of a control freed while it was up.
    TearDown();
    SetUp();
    const String saved = dir.filePath(u"saved.bmp"_S);
    resp.AnswerDialog([&](TCommonDialog* O) {
        static_cast<TSaveDialog*>(O)->SetFileName(saved);
        FreeAndNil(Img);
        return true;
    });
    ASSERT_TRUE(Img->Picture()->Graphic());
    TDBImageVz* img = Img;
    EXPECT_NO_THROW(img->MenuItemSave(nullptr));
    EXPECT_FALSE(QFile::exists(saved));
    SetResponder(nullptr);
}

// A picture the field refuses (its validation says no), from the picture editor or from a file: the
// refusal is reported, the record's edit begun for it is taken back and the control shows the
// stored picture again, so what it shows is what the record holds.
TEST_F(DBImage, APictureTheFieldRefusesLeavesTheStoredOneShownAndTheRecordUnedited) {
    QTemporaryDir dir;
    const String file = dir.filePath(u"small.bmp"_S);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const TBytes b = PictureBytes(false, 6, 6, Qt::green);
        f.write(reinterpret_cast<const char*>(b.data()), qint64(b.size()));
    }
    TScriptedResponder resp;
    SetResponder(&resp);
    resp.AnswerDialog([&](TCommonDialog* O) {
        static_cast<TOpenDialog*>(O)->SetFileName(file);
        return true;
    });
    EditPictureProcVz() = [](TPicture* P) {
        P->Bitmap()->SetSize(5, 5);
        return true;
    };
    T->FieldByName(u"pic"_S)->OnValidate = [](TField*) { throw Exception(u"Слишком большой рисунок"_S); };
    for (const char* how : {"the picture editor", "a file"}) {
        SCOPED_TRACE(how);
        const std::string h(how);
        T->First();
        ASSERT_EQ(T->State(), dsBrowse);
        String thrown;
        try {
            if (h == "a file") {
                Img->MenuItemLoad(nullptr);
            } else {
                bool handled = false;
                Img->EditButton()->SetStyle(ebsEllipsisVz);
                DefaultDBImageVzButtonAction(Img, Img->EditButton(), Img->EditButtonControl(), handled, false);
            }
        } catch (const Exception& E) {
            thrown = E.Message();
        }
        EXPECT_EQ(thrown, u"Слишком большой рисунок"_S);
        EXPECT_EQ(T->State(), dsBrowse);
        EXPECT_EQ(Stored(), Jpeg);
        ASSERT_TRUE(Img->Picture()->Graphic());
        EXPECT_TRUE(Img->Picture()->Graphic()->Is<TJPEGImage>());
        EXPECT_EQ(Img->Picture()->Width(), 40);
    }
    T->FieldByName(u"pic"_S)->OnValidate = nullptr;
    SetResponder(nullptr);
}

// An image control whose OnMouseDown frees it (its form closed from there): the press starts no pan
// and the freed control is not touched.
TEST_F(DBImage, AControlFreedByItsOnMouseDownStartsNoPan) {
    TWeakRef<TDBImageVz> alive(Img);
    Img->OnMouseDown = [&alive](TObject*, TMouseButton, TShiftState, int, int) {
        if (alive) alive->Free();
    };
    sdelka::test::Click(Img->Handle(), QPointF(50, 50));
    Application->ProcessMessages();
    EXPECT_FALSE(alive);
    Img = nullptr;
}

// A drop-down form that hands back a fixed name.
class TNamePickFormVz : public TCustomDropDownFormVz {
    SDELKA_CLASS(TNamePickFormVz, TCustomDropDownFormVz)
protected:
    explicit TNamePickFormVz(TComponent* AOwner) : TCustomDropDownFormVz(AOwner) {}

public:
    void ReturnParams(TComponent* Host, TDynVarsVz* DynParams) override {
        DynParams->GetDynVar(u"name"_S)->SetValue(Variant(u"Шайба"_S));
        TCustomDropDownFormVz::ReturnParams(Host, DynParams);
    }
};

// The button's form was filled from the record current when it dropped down: when the record
// scrolls or the control is bound to another source meanwhile, it closes as cancelled and an OK
// pressed afterwards writes its value into no record.
TEST_F(DBImage, TheButtonsFormClosesWithoutWritingWhenTheDataMovesUnderIt) {
    TMemTableVz* T2 = New<TMemTableVz>(Form);
    T2->FieldDefs()->Add(u"name"_S, ftWideString, 20);
    T2->FieldDefs()->Add(u"pic"_S, ftBlob);
    T2->CreateDataSet();
    T2->AppendRecord({Variant(u"Болт"_S), Variant()});
    TDataSource* Src2 = New<TDataSource>(Form);
    Src2->SetDataSet(T2);
    auto* pick = New<TNamePickFormVz>(Form);
    TDropDownFormCallParamsVz* p = Img->EditButton()->DropDownFormParams();
    p->SetDropDownForm(pick);
    p->SetPassFieldNames(u"name"_S);
    p->SetAssignBackFieldNames(u"name"_S);
    Img->EditButton()->SetVisible(true);
    auto names = [](TDataSet* D) {
        std::vector<String> r;
        for (D->First(); !D->Eof(); D->Next()) r.push_back(D->FieldByName(u"name"_S)->AsString());
        D->First();
        return r;
    };
    struct Case {
        const char* what;
        std::function<void()> move;
        std::vector<String> names, names2;
    };
    const Case cases[] = {
        {"nothing moved", [] {}, {u"Шайба"_S, String()}, {u"Болт"_S}},
        {"record scrolled", [this] { T->Next(); }, {String(), String()}, {u"Болт"_S}},
        {"other source", [&] { Img->SetDataSource(Src2); }, {String(), String()}, {u"Болт"_S}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Img->SetDataSource(Src);
        T->First();
        bool repeat = false, handled = false;
        Img->EditButtonControl()->OnDown(Img->EditButtonControl(), true, repeat, handled);
        Application->ProcessMessages();
        ASSERT_TRUE(pick->Visible());
        c.move();
        Application->ProcessMessages();
        pick->SetModalResult(mrOk);
        pick->Close();
        Application->ProcessMessages();
        EXPECT_FALSE(pick->Visible());
        EXPECT_FALSE(Img->EditButtonControl()->AlwaysDown());
        EXPECT_EQ(T->State(), dsBrowse);
        EXPECT_EQ(T2->State(), dsBrowse);
        EXPECT_EQ(names(T), c.names);
        EXPECT_EQ(names(T2), c.names2);
        // put the first record's name back for the next case
        T->First();
        T->Edit();
        T->FieldByName(u"name"_S)->Clear();
        T->Post();
    }
}

// A read-only control opens its button's form read-only, and what the form hands back on OK is
// written into no field.
TEST_F(DBImage, AReadOnlyControlTakesNothingBackFromItsButtonsForm) {
    auto* pick = New<TNamePickFormVz>(Form);
    TDropDownFormCallParamsVz* p = Img->EditButton()->DropDownFormParams();
    p->SetDropDownForm(pick);
    p->SetAssignBackFieldNames(u"name"_S);
    Img->EditButton()->SetVisible(true);
    Img->SetReadOnly(true);
    bool repeat = false, handled = false;
    Img->EditButtonControl()->OnDown(Img->EditButtonControl(), true, repeat, handled);
    Application->ProcessMessages();
    ASSERT_TRUE(pick->Visible());
    EXPECT_TRUE(pick->ReadOnly());
    pick->SetModalResult(mrOk);
    pick->Close();
    Application->ProcessMessages();
    EXPECT_FALSE(Img->EditButtonControl()->AlwaysDown());
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->FieldByName(u"name"_S)->AsString(), String());
}

// The context menu offers what the control can do now: editing commands only on a modifiable
// control, Paste only with a bitmap on the clipboard; its items reach the control, and Save writes
// the picture in its own format.
TEST_F(DBImage, TheContextMenuOffersWhatTheControlCanDo) {
    auto captions = [&] {
        TPopupMenu* m = static_cast<TPopupMenu*>(Img->GetPopupMenu());
        QStringList all;
        for (int i = 0; i < m->Items()->Count(); ++i) all << m->Items()->Items(i)->Caption();
        return all.join(u'|');
    };
    Clipboard()->Clear();
    EXPECT_EQ(captions(), u"Вырезать|Копировать|Очистить|-|Загрузить...|Сохранить...|-|Исходный размер (Esc)"_S);
    Img->CopyToClipboard();
    EXPECT_EQ(captions(),
              u"Вырезать|Копировать|Вставить|Очистить|-|Загрузить...|Сохранить...|-|Исходный размер (Esc)"_S);
    Img->SetReadOnly(true);
    EXPECT_EQ(captions(), u"Копировать|-|Сохранить...|-|Исходный размер (Esc)"_S);

    TPopupMenu* m = static_cast<TPopupMenu*>(Img->GetPopupMenu());
    Img->TemporaryZoomTo(150);
    m->Items()->Items(4)->Click();
    EXPECT_EQ(Img->Zoom(), 100);

    TScriptedResponder resp;
    SetResponder(&resp);
    QTemporaryDir dir;
    const String file = dir.filePath(u"photo.jpg"_S);
    String ext;
    resp.AnswerDialog([&](TCommonDialog* D) {
        auto* save = static_cast<TOpenDialog*>(D);
        ext = save->DefaultExt();
        save->SetFileName(file);
        return true;
    });
    m->Items()->Items(2)->Click();
    SetResponder(nullptr);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(Jpeg.data()), qsizetype(Jpeg.size())).left(3), bytes.left(3));
    EXPECT_FALSE(ext.isEmpty());
}

TEST_F(DBImage, WheelZoomsTemporarilyAndEscResetsZoomAndPan) {
    Img->SetFocus();
    for (int i = 0; i < 3; ++i) Wheel(Img, QPointF(50, 50), 1);
    EXPECT_EQ(Img->Zoom(), 130);
    EXPECT_TRUE(Img->ZoomIsTemporary());
    SendMouse(Img, QEvent::MouseButtonPress, QPointF(50, 50));
    SendMouse(Img, QEvent::MouseMove, QPointF(60, 45));
    SendMouse(Img, QEvent::MouseButtonRelease, QPointF(60, 45));
    EXPECT_EQ(Img->ImagePos(), TPoint(10, -5));
    SendKey(Img->Handle(), Qt::Key_Escape, Qt::NoModifier, u"\x1b"_S);
    EXPECT_EQ(Img->Zoom(), 100);
    EXPECT_EQ(Img->ImagePos(), TPoint(0, 0));
    Img->SetZoom(-5);
    EXPECT_EQ(Img->Zoom(), 0);
}

// A fine wheel or a touchpad turns in small steps: they add up to a notch before the zoom moves;
// a fast turn of two notches zooms twice.
TEST_F(DBImage, SmallWheelTurnsAddUpToAZoomStep) {
    auto turn = [&](int Delta) {
        const QPointF p(50, 50);
        QWheelEvent e(p, Img->Handle()->mapToGlobal(p), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(Img->Handle(), &e);
    };
    for (int i = 0; i < 3; ++i) turn(30);
    EXPECT_EQ(Img->Zoom(), 100);
    turn(30);
    EXPECT_EQ(Img->Zoom(), 110);
    EXPECT_TRUE(Img->ZoomIsTemporary());
    turn(-240);
    EXPECT_EQ(Img->Zoom(), 90);
}

// The focused control shows a frame inside its sunken border; it goes when the focus leaves.
TEST_F(DBImage, TheFocusedControlIsFramedInsideItsBorder) {
    auto* other = New<TEdit>(Form);
    other->SetParent(Form);
    other->SetBounds(220, 10, 80, 24);
    const COLORREF c = ColorToRGB(clWindowFrame);
    const QColor frame(GetRValue(c), GetGValue(c), GetBValue(c));
    const struct {
        TWinControl* Focus;
        bool Framed;
    } cases[] = {{Img, true}, {other, false}};
    for (const auto& k : cases) {
        k.Focus->SetFocus();
        Application->ProcessMessages();
        const QImage shot = Img->Handle()->grab().toImage();
        SCOPED_TRACE(k.Framed);
        // The middle of each side, just inside the two-pixel border.
        for (const QPoint p : {QPoint(2, 100), QPoint(100, 2), QPoint(197, 100), QPoint(100, 197)})
            EXPECT_EQ(shot.pixelColor(p) == frame, k.Framed) << p.x() << "," << p.y();
        EXPECT_NE(shot.pixelColor(1, 100), frame);  // the border stays
    }
}

// The edit button is enabled only with the control, also when the control is switched after the
// button was set.
TEST_F(DBImage, TheEditButtonIsEnabledWithTheControl) {
    Img->EditButton()->SetVisible(true);
    const struct {
        bool Control, Button, Enabled;
    } cases[] = {{false, true, false}, {true, true, true}, {true, false, false}, {false, false, false},
                 {true, true, true}};
    for (const auto& c : cases) {
        Img->SetEnabled(c.Control);
        Img->EditButton()->SetEnabled(c.Button);
        EXPECT_EQ(Img->EditButtonControl()->Enabled(), c.Enabled) << c.Control << c.Button;
        Img->EditButton()->SetEnabled(true);
        Img->SetEnabled(c.Control);  // the control switched last
        EXPECT_EQ(Img->EditButtonControl()->Enabled(), c.Control) << c.Control;
    }
}

// A grid cell's copy of the control: the grid marks it as painting a copy while it stands on the
// cell's record.
struct TPaintCopyImageVz : TDBImageVz {
    explicit TPaintCopyImageVz(TComponent* AOwner) : TDBImageVz(AOwner) {}
    void SetPaintCopy(bool On) { SetControlState(On ? ControlState() + csPaintCopy : ControlState() - csPaintCopy); }
};

// A copy painted for a grid cell shows the record's stored picture, also when the control has not
// loaded it itself (AutoDisplay off), and counts as empty only when that field is.
TEST_F(DBImage, ACopyPaintedForAGridCellShowsTheRecordsPicture) {
    Img->SetVisible(false);
    auto* cell = New<TPaintCopyImageVz>(Form);
    cell->SetParent(Form);
    cell->SetBounds(10, 10, 200, 200);
    cell->SetAutoDisplay(false);
    cell->SetDataSource(Src);
    cell->SetDataField(u"pic"_S);
    cell->EmptyDataInfo()->SetText(u"Нет снимка"_S);
    Application->ProcessMessages();
    ASSERT_FALSE(cell->PictureLoaded());
    ASSERT_TRUE(cell->IsEmpty());  // the control's own picture: not loaded

    cell->SetPaintCopy(true);
    EXPECT_FALSE(cell->IsEmpty());
    const QImage shot = cell->Handle()->grab().toImage();
    if (const QByteArray dir = qgetenv("SDELKA_SHOTS"); !dir.isEmpty())
        shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(u"dbimage-paint-copy.png"_S));
    // The 40 x 20 red picture with its white middle sits in the centre of the client area.
    const int cx = cell->ClientWidth() / 2, cy = cell->ClientHeight() / 2;
    const QColor red = shot.pixelColor(cx - 15, cy), white = shot.pixelColor(cx, cy);
    EXPECT_GT(red.red(), 200);
    EXPECT_LT(red.green(), 60);
    EXPECT_GT(white.green(), 200);
    EXPECT_FALSE(cell->PictureLoaded());  // painting a copy loads nothing into the control

    T->Append();  // a record without a picture
    EXPECT_TRUE(cell->IsEmpty());
    T->Cancel();
    cell->SetPaintCopy(false);
}

TEST(DBImageZoom, TheZoomScalesThePictureAboutItsAnchor) {
    struct Case {
        TImagePlacementVz Placement;
        TRect Placed;
        int Percent;
        TRect Zoomed;
    } cases[] = {
        {ipCenterCenterVz, TRect(75, 75, 125, 125), 200, TRect(50, 50, 150, 150)},  // stays centred
        {ipTopLeftVz, TRect(0, 0, 50, 50), 200, TRect(0, 0, 100, 100)},
        {ipBottomRightVz, TRect(150, 150, 200, 200), 200, TRect(100, 100, 200, 200)},
        {ipTopCenterVz, TRect(75, 0, 125, 50), 50, TRect(87, 0, 112, 25)},
        {ipReduceFitVz, TRect(0, 50, 200, 150), 0, TRect(100, 100, 100, 100)},
    };
    for (const Case& c : cases) EXPECT_EQ(ZoomPlacedRectVz(c.Placed, c.Percent, c.Placement), c.Zoomed);
}

TEST(DBImageZoom, AZoomedCentredPictureIsDrawnAroundTheCentre) {
    TForm* form = New<TForm>(nullptr);
    auto* img = New<TDBImageVz>(form);
    img->SetParent(form);
    img->SetBorderStyle(bsNone);
    img->SetBounds(0, 0, 200, 200);
    img->SetPicturePlacement(ipCenterCenterVz);
    img->Picture()->Bitmap()->SetSize(50, 50);
    img->Picture()->Bitmap()->Canvas()->Brush()->SetColor(clRed);
    img->Picture()->Bitmap()->Canvas()->FillRect(TRect(0, 0, 50, 50));
    img->SetZoom(200);
    EXPECT_EQ(img->PictureDestRect(), TRect(50, 50, 150, 150));
    form->Show();
    const QImage shot = img->Handle()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(55, 55), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(145, 145), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(155, 155), QColor(Qt::red));
    form->Free();
}

// ---- the picture editor dialog ------------------------------------------------------------------

class PictureEditor : public ::testing::Test {
protected:
    void SetUp() override {
        SetResponder(&Resp);
        Dlg = static_cast<TPictureEditorDialog*>(PictureEditorDialogClass()->CreateComponent(nullptr));
        Pic = NewOwned<TPicture>();
        Pic->Bitmap()->SetSize(20, 10);
        File = Dir.filePath(u"loaded.bmp"_S);
        const TBytes b = PictureBytes(false, 12, 12, Qt::green);
        QFile f(File);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(b.data()), static_cast<qint64>(b.size()));
    }
    void TearDown() override {
        Dlg->Free();
        SetResponder(nullptr);
    }
    // Runs Edit; Action sees the dialog while it is shown.
    bool Run(int Bits, std::function<void(TPictureEditorDialog*)> Action, int Result = mrCancel) {
        Resp.AnswerModal([Action](TCustomForm* F) { Action(static_cast<TPictureEditorDialog*>(F)); }, Result);
        return Dlg->Edit(Pic.get(), Bits);
    }
    std::vector<bool> Enabled(TPictureEditorDialog* D) {
        return {D->bCut()->Enabled(), D->bCopy()->Enabled(), D->bPaste()->Enabled(),
                D->Load()->Enabled(), D->Save()->Enabled(), D->Clear()->Enabled(),
                D->bZoomIn()->Enabled(), D->bZoomOut()->Enabled(), D->bReset()->Enabled()};
    }

    TScriptedResponder Resp;
    TPictureEditorDialog* Dlg = nullptr;
    TOwned<TPicture> Pic;
    QTemporaryDir Dir;
    String File;
};

// The dialog lives for the whole process: a language chosen meanwhile (the manager tells every
// form of the change) gives it that language's captions.
TEST_F(PictureEditor, ALanguageChosenMeanwhileGivesTheDialogItsCaptions) {
    TViZevLanguageConsts* texts = GetViZevLanguageConsts();
    const String caption = texts->PictureEditorDialog_Caption(), load = texts->PictureEditorDialog_Load(),
                 reset = texts->PictureEditorDialog_Reset();
    texts->SetPictureEditorDialog_Caption(u"Picture Editor"_S);
    texts->SetPictureEditorDialog_Load(u"&Load..."_S);
    texts->SetPictureEditorDialog_Reset(u"Reset"_S);
    ASSERT_NE(ApplicationBroadcastToForms, nullptr);
    ApplicationBroadcastToForms(0x001A);  // what the language manager sends
    EXPECT_EQ(Dlg->Caption(), u"Picture Editor"_S);
    EXPECT_EQ(Dlg->Load()->Caption(), u"&Load..."_S);
    EXPECT_EQ(Dlg->bReset()->Caption(), u"Reset"_S);
    texts->SetPictureEditorDialog_Caption(caption);
    texts->SetPictureEditorDialog_Load(load);
    texts->SetPictureEditorDialog_Reset(reset);
    ApplicationBroadcastToForms(0x001A);  // what the language manager sends
    EXPECT_EQ(Dlg->Caption(), caption);
}

TEST_F(PictureEditor, TheCallersBitsEnableTheCommands) {
    struct Case {
        int Bits;
        std::vector<bool> Expected;
    } cases[] = {
        {0, {false, false, false, false, false, false, false, false, false}},
        {128, {false, false, false, false, false, false, false, false, true}},
        {64, {false, false, false, false, false, false, true, true, true}},
        {1 | 2 | 4, {true, true, true, false, false, false, false, false, false}},
        {255, {true, true, true, true, true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        std::vector<bool> seen;
        EXPECT_FALSE(Run(c.Bits, [&](TPictureEditorDialog* D) { seen = Enabled(D); }));
        EXPECT_EQ(seen, c.Expected) << c.Bits;
    }
    EXPECT_EQ(Dlg->Caption(), u"Редактор изображения"_S);
}

// A loaded picture may be saved or cleared again, whatever the caller allowed.
// Saving the picture asks before it writes over a file that is there already.
TEST_F(PictureEditor, SavingAsksBeforeWritingOverAFile) {
    TOpenOptions options;
    bool asked = false;
    Resp.AnswerModal([&](TCustomForm* F) {
        auto* d = static_cast<TPictureEditorDialog*>(F);
        Resp.AnswerDialog([&](TCommonDialog* O) {
            static_cast<TOpenDialog*>(O)->SetFileName(File);
            return true;
        });
        d->Load()->Click();
        Resp.AnswerDialog([&](TCommonDialog* O) {
            asked = true;
            options = static_cast<TOpenDialog*>(O)->Options();
            return false;
        });
        d->Save()->Click();
    });
    Dlg->Edit(Pic.get(), peaAllVz);
    ASSERT_TRUE(asked);
    EXPECT_TRUE(options.Contains(ofOverwritePrompt));
    EXPECT_TRUE(options.Contains(ofEnableSizing));
}

TEST_F(PictureEditor, ALoadEnablesSaveAndClearWhateverTheCallerAllowed) {
    for (int bits : {8, 8 | 16, 8 | 32}) {
        bool save = false, clear = false;
        Resp.AnswerModal([&](TCustomForm* F) {
            auto* d = static_cast<TPictureEditorDialog*>(F);
            Resp.AnswerDialog([&](TCommonDialog* O) {
                static_cast<TOpenDialog*>(O)->SetFileName(File);
                return true;
            });
            d->Load()->Click();
            save = d->Save()->Enabled();
            clear = d->Clear()->Enabled();
        });
        Dlg->Edit(Pic.get(), bits);
        EXPECT_TRUE(save) << bits;
        EXPECT_TRUE(clear) << bits;
    }
}

TEST_F(PictureEditor, OkTakesTheEditedPictureAndCancelLeavesIt) {
    // Cancel after a load: the caller's picture is untouched.
    EXPECT_FALSE(Run(255, [&](TPictureEditorDialog* D) {
        Resp.AnswerDialog([&](TCommonDialog* O) {
            static_cast<TOpenDialog*>(O)->SetFileName(File);
            return true;
        });
        D->Load()->Click();
        EXPECT_EQ(D->Image()->Picture()->Width(), 12);
        D->CancelButton()->Click();
    }));
    EXPECT_EQ(Pic->Width(), 20);
    // OK after a clear: the caller's picture is emptied.
    EXPECT_TRUE(Run(255, [&](TPictureEditorDialog* D) {
        EXPECT_EQ(D->Image()->Picture()->Width(), 20);
        D->Clear()->Click();
        EXPECT_FALSE(D->Save()->Enabled());
        EXPECT_FALSE(D->Clear()->Enabled());
        D->OKButton()->Click();
    }));
    EXPECT_EQ(Pic->Graphic(), nullptr);
}

// The clipboard commands work on the preview: Cut takes the picture out (Save and Clear go with
// it), Paste puts it back; OK hands the caller what the preview then holds. A file that is no
// picture fails to load and leaves the preview's picture as it was.
TEST_F(PictureEditor, CutPasteAndADamagedFileWorkOnThePreview) {
    const String bad = Dir.filePath(u"bad.bmp"_S);
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BM this is no picture at all");
    }
    EXPECT_TRUE(Run(255, [&](TPictureEditorDialog* D) {
        D->bCut()->Click();
        EXPECT_EQ(D->Image()->Picture()->Graphic(), nullptr);
        EXPECT_FALSE(D->Save()->Enabled());
        EXPECT_FALSE(D->Clear()->Enabled());
        D->bPaste()->Click();
        ASSERT_NE(D->Image()->Picture()->Graphic(), nullptr);
        EXPECT_EQ(D->Image()->Picture()->Width(), 20);
        EXPECT_TRUE(D->Save()->Enabled());
        EXPECT_TRUE(D->Clear()->Enabled());
        Resp.AnswerDialog([&](TCommonDialog* O) {
            static_cast<TOpenDialog*>(O)->SetFileName(bad);
            return true;
        });
        EXPECT_ANY_THROW(D->Load()->Click());
        EXPECT_EQ(D->Image()->Picture()->Width(), 20);
        EXPECT_TRUE(D->Save()->Enabled());
        D->OKButton()->Click();
    }));
    EXPECT_EQ(Pic->Width(), 20);
    EXPECT_EQ(Pic->Height(), 10);
}

TEST_F(PictureEditor, ZoomOutStopsAtZeroAndResetReturns) {
    Run(255, [&](TPictureEditorDialog* D) {
        D->Image()->SetZoom(10);
        D->bZoomOut()->Click();
        EXPECT_EQ(D->Image()->Zoom(), 0);
        D->bZoomOut()->Click();
        EXPECT_EQ(D->Image()->Zoom(), 0);
        D->bZoomIn()->Click();
        EXPECT_EQ(D->Image()->Zoom(), 10);
        D->bReset()->Click();
        EXPECT_EQ(D->Image()->Zoom(), 100);
    });
}

// A handler of the write as the user leaves the control (the field's OnChange) frees the control:
// the focus goes where the user sent it and the freed control is not touched.
TEST_F(DBImage, AControlFreedAsItsPictureIsWrittenOnLeavingLetsTheFocusGoOn) {
    auto* other = New<TEdit>(Form);
    other->SetParent(Form);
    other->SetBounds(220, 10, 80, 22);
    Img->SetFocus();
    Application->ProcessMessages();
    Img->MenuItemDelete(nullptr);
    ASSERT_EQ(T->State(), dsEdit);
    TWeakRef<TCustomDBImageVz> alive(Img);
    int writes = 0;
    T->FieldByName(u"pic"_S)->OnChange = [&](TField*) {
        ++writes;
        if (alive) alive->Free();
    };
    other->SetFocus();
    Application->ProcessMessages();
    T->FieldByName(u"pic"_S)->OnChange = nullptr;
    EXPECT_FALSE(alive);
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(other->Focused());
    T->Cancel();
    EXPECT_EQ(Stored(), Jpeg);
}

}  // namespace

namespace {

TEST_F(DBImage, TheCaptionLabelNamesTheFieldAndFollowsTheControl) {
    TControlLabelVz* label = Img->ControlLabel();
    label->SetLabelVisible(true);
    EXPECT_TRUE(label->Visible());
    EXPECT_EQ(label->Caption(), u"pic"_S);
    EXPECT_EQ(label->Parent(), Form);
    EXPECT_EQ(label->Top() + label->Height() + 3, Img->Top());  // above, 3 pixels apart
    Img->SetBounds(40, 60, 200, 150);
    EXPECT_EQ(label->Left(), 40);
    EXPECT_EQ(label->Top() + label->Height() + 3, 60);
    Img->SetDataSource(nullptr);
    Img->SetName(u"Фото"_S);
    EXPECT_EQ(label->Caption(), u"Фото"_S);
    Img->SetVisible(false);
    EXPECT_FALSE(label->Visible());
}

}  // namespace

namespace {

// A handler of the edit button's press or click that frees the control (its window closed from
// there) ends the press or the click: nothing of the control, its button or its menu is read
// afterwards, and the record keeps its picture.
TEST_F(DBImage, AHandlerOfTheButtonThatFreesTheControlEndsThePress) {
    struct Case {
        const char* Name;
        std::function<void()> Arrange;
    } Cases[] = {
        {"OnButtonDown frees it", [&] { Img->OnButtonDown = [&](TObject*, bool, bool&, bool&) { FreeAndNil(Img); }; }},
        {"OnButtonClick frees it",
         [&] {
             Img->OnButtonDown = [](TObject*, bool, bool&, bool& Handled) { Handled = true; };
             Img->OnButtonClick = [&](TObject*, bool&) { FreeAndNil(Img); };
         }},
        {"the button's OnClick frees it",
         [&] {
             Img->OnButtonDown = [](TObject*, bool, bool&, bool& Handled) { Handled = true; };
             Img->EditButton()->OnClick = [&](TObject*, bool&) { FreeAndNil(Img); };
         }},
        {"an item of the button's menu frees it",
         [&] {
             auto* menu = New<TPopupMenu>(Form);
             TMenuItem* item = New<TMenuItem>(menu);
             menu->Items()->Add(item);
             item->OnClick = [&](TObject*) { FreeAndNil(Img); };
             Img->EditButton()->SetStyle(ebsDropDownVz);
             Img->EditButton()->SetDropdownMenu(menu);
         }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TearDown();
        SetUp();
        Img->EditButton()->SetVisible(true);
        C.Arrange();
        // A menu shown picks its first item at once.
        TPopupMenuHook old = TPopupMenu::SetPopupHook([](TCustomPopupMenu* M, int, int) { return M->Items()->Items(0); });
        TControl* b = Img->EditButtonControl();
        ASSERT_TRUE(b->Visible());
        Click(Img->Handle(), QPointF(b->Left() + b->Width() / 2.0, b->Top() + b->Height() / 2.0));
        Application->ProcessMessages();
        TPopupMenu::SetPopupHook(old);
        EXPECT_EQ(Img, nullptr);
        EXPECT_EQ(T->State(), dsBrowse);
        EXPECT_EQ(Stored(), Jpeg);
    }
}

}  // namespace
