/*
 * Clipboard reads and writes both go through a QMimeData object. Readers ask Current() for the one
 * to look at, while writers fill the one from Adding() and then call Done(), which hands it to
 * QClipboard at once unless a bracket is open. FOpenRefCount, FEmptied and FPending together hold
 * the bracket's state, and the outermost Close publishes what was gathered. Registered format
 * numbers are positions in a process-wide name list, which MimeOf turns into MIME types for
 * storage and lookup.
 */
#include "platform/gui/clipbrd.h"

#include "platform/gui/imaging.h"
#include "platform/gui/rtf.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QStringList>
#include <memory>

namespace {

// A registered number is this base plus the name's index in RegisteredNames(), so the third name
// gets 0xC002.
constexpr Word FirstRegisteredFormat = 0xC000;

// Names may only be appended: removing or reordering one would change the meaning of numbers
// already handed out.
QStringList& RegisteredNames() {
    static QStringList names;
    return names;
}

// A name of the form type/subtype (with parameters after a ";" or not) is a MIME type other
// programs know: it is published as it is.
String MimeOf(Word Format) {
    // The subtraction is done in int, so a number below the base gives a negative index; the range
    // check must come before at(i).
    const int i = Format - FirstRegisteredFormat;
    if (Format < FirstRegisteredFormat || i >= RegisteredNames().size()) return String();
    const String& name = RegisteredNames().at(i);
    // Only the part before the first ";" is tested, so a blank among the parameters does not stop
    // a name from counting as a MIME type.
    const String type = name.section(u';', 0, 0);
    if (type.contains(u'/') && !type.contains(u' ')) return name;
    return QStringLiteral("application/x-sdelka-") + name;
}

bool IsTextFormat(Word Format) { return Format == CF_TEXT || Format == CF_OEMTEXT || Format == CF_UNICODETEXT; }
bool IsImageFormat(Word Format) { return Format == CF_BITMAP || Format == CF_DIB; }

QClipboard* System() { return QGuiApplication::clipboard(); }

TOwned<TClipboard>& GlobalClipboard() {
    static TOwned<TClipboard> clipboard;
    return clipboard;
}

}  // namespace

Word RegisterClipboardFormat(const String& Name) {
    if (Name.isEmpty()) return 0;
    QStringList& names = RegisteredNames();
    // The first spelling stays: after "Foo", registering "foo" returns the same number, and the
    // stored name and its MIME type keep "Foo".
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).compare(Name, Qt::CaseInsensitive) == 0) return static_cast<Word>(FirstRegisteredFormat + i);
    names.append(Name);
    return static_cast<Word>(FirstRegisteredFormat + names.size() - 1);
}

String GetClipboardFormatName(Word Format) {
    const int i = Format - FirstRegisteredFormat;
    if (Format < FirstRegisteredFormat || i >= RegisteredNames().size()) return String();
    return RegisteredNames().at(i);
}

TClipboard::TClipboard() = default;
TClipboard::~TClipboard() = default;

void TClipboard::Open() {
    // Only the outermost Open resets the state; a nested one must keep what the bracket has
    // gathered so far.
    if (FOpenRefCount++ == 0) {
        FEmptied = false;
        FPending.reset();
    }
}

void TClipboard::Close() {
    // A Close without an Open is ignored, which keeps the count from going negative.
    if (FOpenRefCount == 0) return;
    // A bracket that changed nothing leaves the system clipboard as it was. Otherwise release()
    // passes ownership of the data to QClipboard.
    if (--FOpenRefCount == 0 && FEmptied) {
        System()->setMimeData(FPending.release());
        FEmptied = false;
    }
}

const QMimeData* TClipboard::Current() {
    if (FOpenRefCount > 0 && FEmptied) return FPending.get();
    return System()->mimeData();
}

QMimeData* TClipboard::Adding() {
    // Later changes in a bracket add to the same object; the first one, or any change outside a
    // bracket, starts from an empty one.
    if (FOpenRefCount > 0 && FEmptied) return FPending.get();
    FPending = std::make_unique<QMimeData>();
    FEmptied = true;
    return FPending.get();
}

void TClipboard::Done() {
    if (FOpenRefCount == 0) {
        System()->setMimeData(FPending.release());
        FEmptied = false;
    }
}

void TClipboard::Clear() {
    // Inside a bracket this also drops the formats gathered so far, and later changes add to the
    // new empty object.
    FPending = std::make_unique<QMimeData>();
    FEmptied = true;
    Done();
}

String TClipboard::AsText() {
    const QMimeData* data = Current();
    return data && data->hasText() ? data->text() : String();
}

void TClipboard::SetAsText(const String& Value) {
    Adding()->setText(Value);
    Done();
}

bool TClipboard::HasFormat(Word Format) {
    const QMimeData* data = Current();
    if (!data) return false;
    if (IsTextFormat(Format)) return data->hasText();
    if (IsImageFormat(Format)) return data->hasImage();
    const String mime = MimeOf(Format);
    return !mime.isEmpty() && data->hasFormat(mime);
}

int TClipboard::FormatCount() {
    int n = 0;
    while (Formats(n) != 0) ++n;
    return n;
}

Word TClipboard::Formats(int Index) {
    const QMimeData* data = Current();
    if (!data || Index < 0) return 0;
    std::vector<Word> list;
    if (data->hasText()) {
        // Text takes two places, so with text, an image and one registered format the indexes 0 to
        // 3 give CF_UNICODETEXT, CF_TEXT, CF_BITMAP and the registered number.
        list.push_back(CF_UNICODETEXT);
        list.push_back(CF_TEXT);
    }
    if (data->hasImage()) list.push_back(CF_BITMAP);
    for (int i = 0; i < RegisteredNames().size(); ++i) {
        const Word f = static_cast<Word>(FirstRegisteredFormat + i);
        if (data->hasFormat(MimeOf(f))) list.push_back(f);
    }
    return Index < static_cast<int>(list.size()) ? list[Index] : 0;
}

QByteArray TClipboard::GetAsHandle(Word Format) {
    const QMimeData* data = Current();
    if (!data) return QByteArray();
    if (IsTextFormat(Format)) {
        if (!data->hasText()) return QByteArray();
        const String text = data->text();
        if (Format == CF_UNICODETEXT) {
            QByteArray bytes;
            // The appended zero character becomes the terminator, and the low byte goes first: "A"
            // gives 41 00 00 00.
            for (QChar c : text + QChar(0)) {
                bytes.append(static_cast<char>(c.unicode() & 0xFF));
                bytes.append(static_cast<char>(c.unicode() >> 8));
            }
            return bytes;
        }
        return StringToCodePage(text, 1251) + QByteArray(1, '\0');
    }
    if (IsImageFormat(Format)) {
        if (!data->hasImage()) return QByteArray();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        qvariant_cast<QImage>(data->imageData()).save(&buffer, "BMP");
        return bytes;
    }
    const String mime = MimeOf(Format);
    return mime.isEmpty() ? QByteArray() : data->data(mime);
}

void TClipboard::SetAsHandle(Word Format, const QByteArray& Data) {
    if (IsTextFormat(Format)) {
        String text;
        if (Format == CF_UNICODETEXT) {
            // Reading stops at the first zero character or at the end of the data; an odd last
            // byte is ignored.
            for (qsizetype i = 0; i + 1 < Data.size(); i += 2) {
                const char16_t c = static_cast<char16_t>(static_cast<unsigned char>(Data[i]) |
                                                         (static_cast<unsigned char>(Data[i + 1]) << 8));
                if (c == 0) break;
                text += QChar(c);
            }
        } else {
            const qsizetype end = Data.indexOf('\0');
            text = CodePageToString(end < 0 ? Data : Data.left(end), 1251);
        }
        SetAsText(text);
        return;
    }
    if (IsImageFormat(Format)) {
        Adding()->setImageData(QImage::fromData(Data));
        Done();
        return;
    }
    const String mime = MimeOf(Format);
    // An unregistered number returns before Adding(), so it does not empty the clipboard.
    if (mime.isEmpty()) return;
    Adding()->setData(mime, Data);
    Done();
}

void TClipboard::Assign(TPersistent* Source) {
    TGraphic* graphic = nullptr;
    if (auto* picture = dynamic_cast<TPicture*>(Source))
        graphic = picture->Graphic();
    else
        graphic = dynamic_cast<TGraphic*>(Source);
    // A source that is no graphic, or a picture whose graphic is null, falls through to the
    // inherited Assign.
    if (graphic) {
        Adding()->setImageData(graphic->ToImage());
        Done();
        return;
    }
    inherited::Assign(Source);
}

void TClipboard::AssignTo(TPersistent* Dest) {
    const QMimeData* data = Current();
    TBitmap* bitmap = dynamic_cast<TBitmap*>(Dest);
    TPicture* picture = dynamic_cast<TPicture*>(Dest);
    if ((bitmap || picture) && data && data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        // The picture is asked for its bitmap only once an image is known to be there.
        if (picture) bitmap = picture->Bitmap();
        bitmap->SetImage(image);
        return;
    }
    inherited::AssignTo(Dest);
}

TClipboard* Clipboard() {
    auto& c = GlobalClipboard();
    if (!c) c = NewOwned<TClipboard>();
    return c.get();
}

TClipboard* SetClipboard(TClipboard* NewClipboard) {
    auto& c = GlobalClipboard();
    // Releasing first keeps the old object alive for the caller; the holder then owns the new one.
    TClipboard* old = c.release();
    c.reset(NewClipboard);
    return old;
}
