/*
 * Keeps spreadsheet workbooks in memory behind an OLE-style object model and reads and writes them
 * as .xlsx packages. An application owns its workbooks and a workbook owns its sheets, while
 * range, column and font objects hold just a sheet and an address and look the cell up when used.
 * Edits mark the workbook dirty; making the application visible names the dirty books, writes them
 * on a worker thread when something can open them, and hands the files to an opener. CheckRunning
 * guards the object model, refusing calls after Quit and while that worker runs. The list of
 * running applications and the replaceable settings live in one state shared by the process.
 */
#include "platform/office/excel.h"

#include "platform/office/zipfile.h"
#include "platform/rtl/formatsettings.h"

#include <QCoreApplication>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <cmath>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// A cell is either in this text format or in General; SetNumberFormat refuses other formats, so
// one flag per cell is enough.
const String TextFormat = QStringLiteral("@");
const String GeneralFormat = QStringLiteral("General");

// State shared by the whole process. Running holds a shared reference to each created application,
// so an application outlives the caller's own reference until Quit takes it off the list.
struct TServer {
    std::vector<TExcelApplicationRef> Running;
    // When set, it takes the place of the desktop's opener, and ShowWorkbooks then does not ask
    // which program the desktop would use.
    TExcelFileOpener Opener;
    // When false, CreateOleObject fails as it does for an unknown class name; GetActiveOleObject
    // does not look at it.
    bool Available = true;
    String ShowFolder;  // empty: the user's documents folder
};

TServer& Server() {
    // Built at the first call, so it does not depend on the order in which static objects of other
    // files are initialised.
    static TServer S;
    return S;
}

bool HasDesktop() {
    // The cast gives null both when there is no application object and when it is a plain console
    // one, so platformName is asked only of a GUI application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    const String Platform = QGuiApplication::platformName();
    return Platform != u"offscreen" && Platform != u"minimal";
}

// How long the desktop's opener is waited for. It hands the file to the program and, on a plain
// desktop, runs that program until it ends: an opener still running then has started the program;
// one that ended with an error had nothing open the file.
constexpr int OpenerWaitMs = 3000;

// Returns true when the opener ended with code 0 within the wait or was still running after it.
// Where xdg-open is not installed, Qt's own openUrl gives the answer instead.
bool DefaultOpener(const String& FileName) {
    if (!HasDesktop()) return false;
    const String xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) return QDesktopServices::openUrl(QUrl::fromLocalFile(FileName));
    // The encoded strings are made before the fork. In a process with several threads the child
    // should make little more than system calls, since another thread may have held the
    // allocator's lock at the moment of the fork.
    const QByteArray program = QFile::encodeName(xdgOpen), file = QFile::encodeName(FileName);
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::close_range(3, ~0U, 0);  // the program's windows and sessions stay the program's
        ::setsid();                // and the opened program outlives it
        // execv wants a null-terminated list. If it fails, the child leaves through _exit with
        // 127, without running the parent's exit handlers, and the loop below sees that code as a
        // failure.
        const char* argv[] = {program.constData(), file.constData(), nullptr};
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    QElapsedTimer waited;
    waited.start();
    int status = 0;
    // WNOHANG makes waitpid return at once with 0 while the child runs, so the loop can poll it
    // and process events in between.
    while (waited.elapsed() < OpenerWaitMs) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        // An end by a signal counts as a failure too, because WIFEXITED is false then.
        if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0) return false;
        // the windows keep painting meanwhile; the user's input waits
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        ::usleep(20000);
    }
    // still running: the program was started and has the file; its end is collected later
    std::thread([child] {
        // Without this wait the ended child would stay a zombie as long as this process lives. The
        // thread is detached so that the caller need not wait for the opened program to end.
        int s = 0;
        ::waitpid(child, &s, 0);
    }).detach();
    return true;
}

const String XlsxMimeType = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");

// The name of a program's desktop entry (its Russian name when it has one), the entry's file
// name without ".desktop" when the entry is not found.
String DesktopEntryName(const String& Entry) {
    // The folders are tried in the order Qt gives them. An entry that cannot be read, or that
    // holds no usable name, lets the search go on to the next folder.
    for (const String& Dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        QFile File(Dir + u'/' + Entry);
        if (!File.open(QIODevice::ReadOnly)) continue;
        bool InEntry = false;
        // emplace keeps the first value of a repeated key. Other keys that begin with "Name" may
        // land here as well, which does no harm because three exact keys are looked up.
        std::map<String, String> Names;
        for (const QByteArray& Raw : File.readAll().split('\n')) {
            const String Line = QString::fromUtf8(Raw).trimmed();
            // A desktop file may have further groups, such as actions, with Name keys of their
            // own; lines outside the main group must not count.
            if (Line.startsWith(u'[')) InEntry = Line == u"[Desktop Entry]";
            else if (InEntry && Line.startsWith(QStringLiteral("Name")) && Line.contains(u'='))
                Names.emplace(Line.section(u'=', 0, 0).trimmed(), Line.section(u'=', 1).trimmed());
        }
        // The order is the preference, and an empty value falls through to the next key.
        for (const char* Key : {"Name[ru_RU]", "Name[ru]", "Name"})
            if (auto It = Names.find(QString::fromLatin1(Key)); It != Names.end() && !It->second.isEmpty()) return It->second;
    }
    // 8 is the length of ".desktop".
    return Entry.endsWith(QStringLiteral(".desktop")) ? Entry.chopped(8) : Entry;
}

// A file name from a title: the characters a file name cannot hold become spaces.
String FileTitle(const String& Title) {
    // For example "A/B: C" first becomes "A B  C" with two spaces after the B, and simplified()
    // then makes it "A B C".
    String T;
    for (const QChar C : Title) T += C.unicode() < 32 || String(QStringLiteral("/\\:*?\"<>|")).contains(C) ? QChar(u' ') : C;
    T = T.simplified();
    // The cut can fall right after a space, so the end is trimmed again.
    if (T.size() > 100) T = T.left(100).trimmed();
    return T.isEmpty() ? QStringLiteral("Книга") : T;
}

// The folder shown workbooks are written to, made when it is not there yet.
String ShowFolder() {
    // The order is the folder set through SetExcelShowFolder, then the documents folder, then the
    // home folder when the system names no documents folder.
    String Folder = Server().ShowFolder;
    if (Folder.isEmpty()) Folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (Folder.isEmpty()) Folder = QDir::homePath();
    QDir().mkpath(Folder);
    return Folder;
}

bool IsExcelClass(const String& ClassName) {
    return ClassName.compare(QStringLiteral("Excel.Application"), Qt::CaseInsensitive) == 0;
}

[[noreturn]] void InvalidIndex() { throw EOleException(QStringLiteral("Invalid index.")); }

// The text a user would see in the cell, for fitting the column.
String DisplayText(const TExcelCellData& C) {
    // SetValue and the loader reduce values to empty, Boolean, double or text, so text is what
    // reaches the default branch.
    switch (C.Value.VType()) {
        case varEmpty:
        case varNull: return String();
        case varBoolean: return C.Value.AsBoolean() ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛОЖЬ");
        case varDouble: {
            // Fifteen significant digits hide binary rounding: 0.1 + 0.2 is shown as 0.3. The file
            // itself gets the full value through NumberText.
            String S = QString::number(C.Value.AsDouble(), 'g', 15);
            S.replace(u'.', FormatSettings.DecimalSeparator);
            return S;
        }
        default: return C.Value.AsString();
    }
}

// The width of a cell's text in characters of the default font: bold type is a little wider, plus
// the cell's inner margins; 0 for a cell that shows nothing.
double TextWidth(const TExcelCellData& C) {
    // The five letters of "Итого" give 5 + 0.71 = 5.71 in plain type and 5 * 1.1 + 0.71 = 6.21 in
    // bold.
    const String T = DisplayText(C);
    return T.isEmpty() ? 0 : T.size() * (C.Bold ? 1.1 : 1.0) + 0.71;
}

// A text typed into a General cell that reads as a number in the local notation: an optional sign,
// digits, optionally the decimal separator with more digits, and optionally an exponent ("E" or
// "e", an optional sign and digits: "5E-6", as FloatToStr writes a small number).
bool ReadsAsNumber(const String& Text, double& Value) {
    const String S = Text.trimmed();
    if (S.isEmpty()) return false;
    int i = 0;
    if (S[0] == u'-' || S[0] == u'+') ++i;
    int Digits = 0;
    bool Separator = false;
    String Plain = S.left(i);
    for (; i < S.size(); ++i) {
        const Char C = S[i];
        if (C >= u'0' && C <= u'9') {
            ++Digits;
            Plain += C;
        } else if (C == FormatSettings.DecimalSeparator && !Separator) {
            Separator = true;
            Plain += u'.';
        } else if ((C == u'E' || C == u'e') && Digits > 0 && !Plain.endsWith(u'.')) {
            // The exponent is read after the loop. "E5" and "5,E3" do not get here: the first has
            // no digit before the letter, the second has none after the separator.
            break;
        } else {
            return false;
        }
    }
    // Refuses a lone sign, a lone separator and a number that ends with the separator, such as
    // "12,"; ",5" passes and reads as 0.5.
    if (Digits == 0 || Plain.endsWith(u'.')) return false;
    if (i < S.size()) {
        // the exponent
        Plain += u'e';
        ++i;
        if (i < S.size() && (S[i] == u'-' || S[i] == u'+')) Plain += S[i++];
        // "5E" and "5E-" have no exponent digits and stay text.
        if (i == S.size()) return false;
        for (; i < S.size(); ++i) {
            if (S[i] < u'0' || S[i] > u'9') return false;
            Plain += S[i];
        }
    }
    bool Ok = false;
    Value = Plain.toDouble(&Ok);
    // A number too large for a double, such as "1E999", is refused here, so SetValue keeps it as
    // text.
    return Ok && std::isfinite(Value);
}

String XmlAttr(const String& Name, const String& Value) {
    return QStringLiteral(" %1=\"%2\"").arg(Name, XlsxEscape(Value));
}

// Gives the shortest text that reads back as the same double, with a dot in any locale, as the XML
// needs.
String NumberText(double V) { return QString::number(V, 'g', QLocale::FloatingPointShortest); }

// Turns the _xHHHH_ escapes of spreadsheet XML back into characters, the reverse of XlsxEscape.
// The output is not scanned again, so "_x005F_x0041_" gives the literal text "_x0041_" and not
// "A".
String XlsxUnescape(const String& S) {
    if (!S.contains(QStringLiteral("_x"))) return S;
    String R;
    for (int i = 0; i < S.size(); ++i) {
        // An escape is seven characters long, so the last one, at i + 6, must still lie inside the
        // string.
        if (S[i] == u'_' && i + 6 < S.size() && S[i + 1] == u'x' && S[i + 6] == u'_') {
            bool Ok = false;
            const uint Code = S.mid(i + 2, 4).toUInt(&Ok, 16);
            if (Ok) {
                R += QChar(static_cast<char16_t>(Code));
                // Together with the loop's own step this moves past all seven characters.
                i += 6;
                continue;
            }
        }
        R += S[i];
    }
    return R;
}

// (row, column) of "B12".
bool ParseRef(const String& Ref, int& Row, int& Col) {
    // Letters are digits of base 26 with A as 1. For "AB7" the column goes 1, then 1 * 26 + 2 =
    // 28, and the row is 7. Without letters Col stays 0 and the reference is refused.
    Col = 0;
    int i = 0;
    // the letters stop counting once the column is past the sheet's last (a damaged reference)
    for (; i < Ref.size() && Ref[i].isLetter(); ++i)
        if (Col <= TExcelWorksheet::MaxColumns) Col = Col * 26 + (Ref[i].toUpper().unicode() - u'A' + 1);
    bool Ok = false;
    // toInt fails on an empty rest and on stray characters, so "B" and "B1x" are both refused.
    Row = Ref.mid(i).toInt(&Ok);
    return Ok && Col >= 1 && Col <= TExcelWorksheet::MaxColumns && Row >= 1 && Row <= TExcelWorksheet::MaxRows;
}

// QByteArray copies the bytes here, so the result does not depend on B staying alive.
QByteArray Utf8Of(const TZipBytes& B) { return QByteArray(reinterpret_cast<const char*>(B.data()), static_cast<qsizetype>(B.size())); }
TZipBytes BytesOf(const String& S) {
    const QByteArray U = S.toUtf8();
    return TZipBytes(U.begin(), U.end());
}

}  // namespace

// Serves both element text and attribute values, which is why quotes are escaped too. Characters
// XML cannot hold are written as _xHHHH_, which XlsxUnescape reads back.
String XlsxEscape(const String& S) {
    String R;
    R.reserve(S.size());
    for (int i = 0; i < S.size(); ++i) {
        const Char C = S[i];
        const char16_t U = C.unicode();
        // A proper surrogate pair is copied whole and its second half skipped. A half that stands
        // alone is not valid in XML and goes to the escape below.
        if (C.isHighSurrogate() && i + 1 < S.size() && S[i + 1].isLowSurrogate()) {
            R += C;
            R += S[++i];
            continue;
        }
        if (C.isSurrogate() || U == 0xFFFE || U == 0xFFFF || (U < 0x20 && U != u'\t' && U != u'\n' && U != u'\r')) {
            // U+001F becomes "_x001F_". toUpper is there for the hex digits but also raises the
            // leading x, which is put back because the reader looks for a small one.
            R += QStringLiteral("_x%1_").arg(static_cast<uint>(U), 4, 16, QLatin1Char('0')).toUpper().replace(u'X', u'x');
            continue;
        }
        switch (U) {
            case u'&': R += QStringLiteral("&amp;"); break;
            case u'<': R += QStringLiteral("&lt;"); break;
            case u'>': R += QStringLiteral("&gt;"); break;
            case u'"': R += QStringLiteral("&quot;"); break;
            // An XML parser turns a raw carriage return into a line feed; as a character reference
            // it survives.
            case u'\r': R += QStringLiteral("&#13;"); break;
            case u'_':
                // "_x0041_" would read back as "A": its underscore is escaped.
                if (i + 6 < S.size() && S[i + 1] == u'x' && S[i + 6] == u'_') {
                    // The test is the one XlsxUnescape makes, so text like "_xbold_", whose middle
                    // is not hexadecimal, is left alone by both.
                    bool Ok = false;
                    S.mid(i + 2, 4).toUInt(&Ok, 16);
                    if (Ok) {
                        R += QStringLiteral("_x005F_");
                        break;
                    }
                }
                R += C;
                break;
            default: R += C;
        }
    }
    return R;
}

// The reverse of the letters in ParseRef. There is no zero digit, hence the Col - 1: 28 gives 27 %
// 26 = 1, "B", then 27 / 26 = 1 gives "A", so "AB". Zero or less gives an empty string.
String XlsxColumnName(int Col) {
    String R;
    while (Col > 0) {
        const int D = (Col - 1) % 26;
        R.prepend(QChar(u'A' + D));
        Col = (Col - 1) / 26;
    }
    return R;
}

// ---- font, cell, column ------------------------------------------------------------------------
bool TExcelFont::Bold() const {
    // Find does not create the cell, so reading a format leaves no trace in the sheet; a missing
    // cell counts as not bold.
    const TExcelCellData* C = FSheet->Find(FRow, FCol);
    return C && C->Bold;
}

void TExcelFont::SetBold(bool Value) {
    // Creates the cell when it is missing, so a format set on an empty cell is kept and later
    // written to the file.
    TExcelCellData& C = FSheet->Cell(FRow, FCol);
    // the same type keeps the text's width: a fitted column need not measure it
    if (C.Bold != Value) {
        // A column has an entry in FFits once it has been fitted. Others are not measured, which
        // keeps filling a large sheet cheap.
        const bool Fitted = FSheet->FFits.count(FCol) != 0;
        const double Before = Fitted ? TextWidth(C) : 0;
        C.Bold = Value;
        if (Fitted) FSheet->Refit(FCol, Before, TextWidth(C));
    }
    FSheet->Changed();
}

Variant TExcelRange::Value() const {
    const TExcelCellData* C = FSheet->Find(FRow, FCol);
    return C ? C->Value : Variant();
}

namespace {
// A hook that may refuse a write to a given row and column; when it is empty, SetValue refuses
// nothing on its account.
TExcelCellFault& CellFault() {
    static TExcelCellFault Fault;
    return Fault;
}
}  // namespace

// Returns the former hook so that the caller can put it back.
TExcelCellFault SetExcelCellFault(TExcelCellFault Refuses) {
    TExcelCellFault Old = std::move(CellFault());
    CellFault() = std::move(Refuses);
    return Old;
}

// Reduces the value to empty, Boolean, double or text. The cell's format decides how text is
// taken, so the text format has to be set before the value: "007" in a General cell becomes the
// number 7, and a later change of format does not bring the zeros back.
void TExcelRange::SetValue(const Variant& V) {
    // Asked before the cell is touched, so a refused write creates no cell and does not mark the
    // workbook dirty.
    if (CellFault() && CellFault()(FRow, FCol))
        throw EOleException(QStringLiteral("Application-defined or object-defined error"));
    TExcelCellData& C = FSheet->Cell(FRow, FCol);
    const bool Fitted = FSheet->FFits.count(FCol) != 0;
    // The old width has to be measured before the value is replaced: Refit compares the two to
    // tell whether the widest text was lost.
    const double Before = Fitted ? TextWidth(C) : 0;
    switch (V.VType()) {
        case varEmpty:
        case varNull: C.Value = Variant(); break;
        case varBoolean: C.Value = V.AsBoolean(); break;
        // Numbers and dates are both stored as the double that AsDouble gives; the cell keeps no
        // sign that the value was a date.
        case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency:
        case varDate: case varShortInt: case varByte: case varWord: case varLongWord:
        case varInt64: case varUInt64: case varFMTBcd:
            C.Value = V.AsDouble();
            break;
        default: {
            // Text that reads as a number in the local notation is stored as one, as when it is
            // typed into a General cell; a text-format cell keeps it as written.
            const String S = V.AsString();
            double D = 0;
            if (!C.TextFormat && ReadsAsNumber(S, D))
                C.Value = D;
            else
                C.Value = S;
        }
    }
    if (Fitted) FSheet->Refit(FCol, Before, TextWidth(C));
    FSheet->Changed();
}

String TExcelRange::NumberFormat() const {
    const TExcelCellData* C = FSheet->Find(FRow, FCol);
    return C && C->TextFormat ? TextFormat : GeneralFormat;
}

void TExcelRange::SetNumberFormat(const String& Format) {
    // The format is checked before Cell is called, so an unknown one throws without creating a
    // cell. "General" is matched without regard to case.
    bool Text = false;
    if (Format == TextFormat)
        Text = true;
    else if (Format.compare(GeneralFormat, Qt::CaseInsensitive) != 0)
        throw EOleException(QStringLiteral("Unable to set the NumberFormat property of the Range class"));
    // Changes the flag alone: the stored value is not converted. The displayed text stays the same
    // too, so a fitted width needs no update.
    FSheet->Cell(FRow, FCol).TextFormat = Text;
    FSheet->Changed();
}

void TExcelColumn::AutoFit() {
    // The width is rounded to hundredths and capped at 255, the widest column Excel allows. A
    // column that shows nothing loses its stored width and so goes back to the default one. The
    // width is fixed at this call; later edits do not move it until the next AutoFit.
    const double Width = FSheet->FitWidth(FCol);
    if (Width > 0)
        FSheet->FWidths[FCol] = std::min(255.0, std::round(Width * 100) / 100);
    else
        FSheet->FWidths.erase(FCol);
    FSheet->Changed();
}

double TExcelColumn::ColumnWidth() const {
    // 0 stands for a column with no width of its own.
    auto It = FSheet->FWidths.find(FCol);
    return It == FSheet->FWidths.end() ? 0 : It->second;
}

// ---- worksheet ---------------------------------------------------------------------------------
TExcelRange TExcelWorksheet::Cells(int Row, int Col) {
    // The result is just an address. No cell is created until something is written through it, so
    // reading beyond the filled area does not grow the sheet.
    FBook->FApp->CheckRunning();
    if (Row < 1 || Row > MaxRows || Col < 1 || Col > MaxColumns)
        throw EOleException(QStringLiteral("Application-defined or object-defined error"));
    return TExcelRange(this, Row, Col);
}

TExcelColumn TExcelWorksheet::Columns(int Col) {
    FBook->FApp->CheckRunning();
    if (Col < 1 || Col > MaxColumns) throw EOleException(QStringLiteral("Application-defined or object-defined error"));
    return TExcelColumn(this, Col);
}

TExcelCellData* TExcelWorksheet::Find(int Row, int Col) {
    // Unlike Cell, gives null for a cell that is not there and leaves the map as it was.
    auto It = FCells.find({Row, Col});
    return It == FCells.end() ? nullptr : &It->second;
}

TExcelCellData& TExcelWorksheet::Cell(int Row, int Col) {
    // Checked again although Cells did so: a range may be kept and used later, and a write must be
    // refused while the worker thread reads this map.
    FBook->FApp->CheckRunning();
    // operator[] adds an empty cell when there is none.
    return FCells[{Row, Col}];
}

// The mark makes ShowWorkbooks take the workbook the next time the application is made visible.
void TExcelWorksheet::Changed() { FBook->FDirty = true; }

// Keeps the widest text of a fitted column up to date without going through the cells. With Widest
// at 10.71, a cell going from 5.71 to 12.71 raises it to 12.71; one going from 10.71 to 5.71 marks
// it stale; one going from 5.71 to 6.71 changes nothing.
void TExcelWorksheet::Refit(int Col, double Before, double After) {
    TFit& F = FFits[Col];
    if (F.Stale) return;
    // Tested first, so the widest cell growing wider does not make the column stale.
    if (After >= F.Widest)
        F.Widest = After;
    else if (Before >= F.Widest)
        F.Stale = true;  // the widest text got narrower: the next fit looks at the column again
}

double TExcelWorksheet::FitWidth(int Col) {
    // Creating this entry is what makes SetValue and SetBold start tracking the column.
    TFit& F = FFits[Col];
    // Widest is 0 for a column not yet measured and for one that showed nothing, so both are
    // looked at again.
    if (F.Stale || F.Widest == 0) {
        F = TFit();
        // A scan visits the cells of the whole sheet, not just this column, which is why the
        // result is cached.
        for (const auto& [Key, C] : FCells)
            if (Key.second == Col) F.Widest = std::max(F.Widest, TextWidth(C));
    }
    return F.Widest;
}

// ---- workbook ----------------------------------------------------------------------------------
TExcelWorkbook::TExcelWorkbook(TExcelApplication* App, const String& Name) : FApp(App), FName(Name) {}
TExcelWorkbook::~TExcelWorkbook() = default;

TExcelWorksheet* TExcelWorkbook::Worksheets(int Index) {
    FApp->CheckRunning();
    // Indexes start at 1, as in the Excel object model, while the vector starts at 0.
    if (Index < 1 || Index > WorksheetCount()) InvalidIndex();
    return FSheets[static_cast<std::size_t>(Index - 1)].get();
}

TExcelWorksheet* TExcelWorkbook::AddWorksheet(const String& Name) {
    // The sheets are held through pointers, so one handed out earlier stays valid when the vector
    // grows.
    FSheets.push_back(std::make_unique<TExcelWorksheet>(this, Name));
    FDirty = true;
    return FSheets.back().get();
}

namespace {

// Styles: 0 plain, 1 text format, 2 bold, 3 bold with text format (cellXfs in this order).
int StyleIndex(const TExcelCellData& C) { return (C.Bold ? 2 : 0) + (C.TextFormat ? 1 : 0); }

// Builds the sheet part in one pass over the cells. A row is closed when the row number changes,
// so the cells have to come ordered by row. Texts are written inside their cells, and so no shared
// string table is needed.
String SheetXml(const TExcelWorksheet& Sheet) {
    String X = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">");
    // The format wants cols before sheetData, and an empty cols element is not allowed, hence the
    // test.
    if (!Sheet.ColumnWidths().empty()) {
        X += QStringLiteral("<cols>");
        for (const auto& [Col, Width] : Sheet.ColumnWidths())
            X += QStringLiteral("<col min=\"%1\" max=\"%1\" width=\"%2\" bestFit=\"1\" customWidth=\"1\"/>")
                     .arg(Col)
                     .arg(NumberText(Width));
        X += QStringLiteral("</cols>");
    }
    X += QStringLiteral("<sheetData>");
    int Row = 0;
    for (const auto& [Key, C] : Sheet.CellData()) {
        // Row 0 means that no row is open yet; real rows start at 1.
        if (Key.first != Row) {
            if (Row) X += QStringLiteral("</row>");
            Row = Key.first;
            X += QStringLiteral("<row r=\"%1\">").arg(Row);
        }
        const String Ref = XlsxColumnName(Key.second) + String::number(Key.first);
        const int S = StyleIndex(C);
        const String Style = S ? QStringLiteral(" s=\"%1\"").arg(S) : String();
        switch (C.Value.VType()) {
            // An empty cell is still written, because it may carry a bold or text format.
            case varEmpty: X += QStringLiteral("<c r=\"%1\"%2/>").arg(Ref, Style); break;
            case varBoolean:
                X += QStringLiteral("<c r=\"%1\"%2 t=\"b\"><v>%3</v></c>").arg(Ref, Style, C.Value.AsBoolean() ? u"1" : u"0");
                break;
            case varDouble:
                X += QStringLiteral("<c r=\"%1\"%2><v>%3</v></c>").arg(Ref, Style, NumberText(C.Value.AsDouble()));
                break;
            default:
                // The three values go in with one arg call, which replaces the markers in a single
                // pass, so a "%1" in the cell's own text is not taken for a marker. xml:space
                // keeps leading and trailing spaces.
                X += QStringLiteral("<c r=\"%1\"%2 t=\"inlineStr\"><is><t xml:space=\"preserve\">%3</t></is></c>")
                         .arg(Ref, Style, XlsxEscape(C.Value.AsString()));
        }
    }
    if (Row) X += QStringLiteral("</row>");
    X += QStringLiteral("</sheetData></worksheet>");
    return X;
}

// The four cellXfs entries must stay in the order StyleIndex counts them. Format 49 is the
// built-in text format, which LoadFromFile also looks for, and font 1 is the bold one. The first
// two fills are ones Excel reserves.
const char* const StylesXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"2\">"
    "<font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/><charset val=\"204\"/></font>"
    "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/><charset val=\"204\"/></font>"
    "</fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"4\">"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"49\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" applyFont=\"1\"/>"
    "</cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

}  // namespace

void TExcelWorkbook::SaveAs(const String& FileName) {
    FApp->CheckRunning();
    // The dirty mark is left alone, so a saved workbook is still taken by the next ShowWorkbooks.
    WriteFile(FileName);
}

// Makes no CheckRunning call of its own: ShowWorkbooks runs it on the worker thread while the
// application is marked busy, and the check would refuse it. It only reads the workbook.
void TExcelWorkbook::WriteFile(const String& FileName) const {
    const String Head = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    const int N = WorksheetCount();
    String Types = Head + QStringLiteral(
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>");
    String Book = Head + QStringLiteral(
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>");
    String BookRels = Head + QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    // The number i ties together the content type, the sheet entry, the relationship and the part
    // name used in Zip.Add below; all four must agree or the sheet cannot be found.
    for (int i = 1; i <= N; ++i) {
        Types += QStringLiteral("<Override PartName=\"/xl/worksheets/sheet%1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>").arg(i);
        Book += QStringLiteral("<sheet%1 sheetId=\"%2\" r:id=\"rId%2\"/>").arg(XmlAttr(QStringLiteral("name"), FSheets[static_cast<std::size_t>(i - 1)]->Name())).arg(i);
        BookRels += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet%1.xml\"/>").arg(i);
    }
    Types += QStringLiteral("</Types>");
    Book += QStringLiteral("</sheets></workbook>");
    // The styles take the next free id after the sheets, rId4 in a workbook of three.
    BookRels += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/></Relationships>").arg(N + 1);
    const String Rels = Head + QStringLiteral(
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
        "</Relationships>");
    // Archive errors are turned into the exception type of the object model. Close stands inside
    // the block so that an error on finishing the archive is turned as well.
    try {
        TZipFile Zip;
        Zip.Open(FileName, zmWrite);
        Zip.Add(BytesOf(Types), QStringLiteral("[Content_Types].xml"));
        Zip.Add(BytesOf(Rels), QStringLiteral("_rels/.rels"));
        Zip.Add(BytesOf(Book), QStringLiteral("xl/workbook.xml"));
        Zip.Add(BytesOf(BookRels), QStringLiteral("xl/_rels/workbook.xml.rels"));
        for (int i = 1; i <= N; ++i)
            Zip.Add(BytesOf(SheetXml(*FSheets[static_cast<std::size_t>(i - 1)])), QStringLiteral("xl/worksheets/sheet%1.xml").arg(i));
        Zip.Add(BytesOf(String::fromLatin1(StylesXml)), QStringLiteral("xl/styles.xml"));
        Zip.Close();
    } catch (const EZipException& E) {
        throw EOleException(E.Message());
    }
}

// Reads the styles, shared strings and relationships first, because cells and sheets refer to them
// by index or id. Then the sheets are rebuilt in workbook order.
void TExcelWorkbook::LoadFromFile(const String& FileName) {
    auto Fail = [&] { throw EOleException(QStringLiteral("Cannot open the file \"%1\".").arg(FileName)); };
    try {
        TZipFile Zip;
        Zip.Open(FileName, zmRead);
        // A part that is not in the archive reads as empty, so a package without styles or shared
        // strings still loads.
        auto Part = [&](const String& Name) { return Zip.IndexOf(Name) >= 0 ? Utf8Of(Zip.Read(Name)) : QByteArray(); };

        // Styles: which cell formats are bold and which have the text format.
        std::vector<bool> BoldFonts;
        std::vector<std::pair<bool, bool>> Xfs;  // (text format, bold)
        {
            QXmlStreamReader R(Part(QStringLiteral("xl/styles.xml")));
            // Cells point into cellXfs by position, and xf elements occur in cellStyleXfs too, as
            // font elements do outside fonts. The two flags keep those from shifting the count. A
            // b element without a value means bold; "0" or "false" switches it off.
            bool InFonts = false, InXfs = false;
            while (!R.atEnd()) {
                R.readNext();
                if (R.isStartElement()) {
                    const auto N = R.name();
                    if (N == u"fonts") InFonts = true;
                    else if (N == u"cellXfs") InXfs = true;
                    else if (InFonts && N == u"font") BoldFonts.push_back(false);
                    else if (InFonts && N == u"b" && !BoldFonts.empty())
                        BoldFonts.back() = R.attributes().value(QLatin1String("val")) != u"0" && R.attributes().value(QLatin1String("val")) != u"false";
                    else if (InXfs && N == u"xf") {
                        const int Font = R.attributes().value(QLatin1String("fontId")).toInt();
                        // A font index outside the list counts as not bold.
                        const bool Bold = Font >= 0 && Font < static_cast<int>(BoldFonts.size()) && BoldFonts[static_cast<std::size_t>(Font)];
                        Xfs.emplace_back(R.attributes().value(QLatin1String("numFmtId")).toInt() == 49, Bold);
                    }
                } else if (R.isEndElement()) {
                    if (R.name() == u"fonts") InFonts = false;
                    if (R.name() == u"cellXfs") InXfs = false;
                }
            }
        }
        // Shared strings.
        std::vector<String> Shared;
        {
            QXmlStreamReader R(Part(QStringLiteral("xl/sharedStrings.xml")));
            while (!R.atEnd()) {
                R.readNext();
                // One string may be split into several runs, each with its own t element; they are
                // joined into one text, so "ab" stored as "a" and "b" comes back whole.
                if (R.isStartElement() && R.name() == u"si") Shared.emplace_back();
                else if (R.isStartElement() && R.name() == u"t" && !Shared.empty())
                    Shared.back() += XlsxUnescape(R.readElementText());
            }
        }
        // Sheet parts by relationship id.
        QHash<String, String> Targets;
        {
            QXmlStreamReader R(Part(QStringLiteral("xl/_rels/workbook.xml.rels")));
            while (!R.atEnd()) {
                R.readNext();
                if (R.isStartElement() && R.name() == u"Relationship") {
                    String T = R.attributes().value(QLatin1String("Target")).toString();
                    // A target is relative to the xl folder unless it starts with a slash:
                    // "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" both give
                    // "xl/worksheets/sheet1.xml", the form of the archive's names.
                    T = T.startsWith(u'/') ? T.mid(1) : QStringLiteral("xl/") + T;
                    Targets.insert(R.attributes().value(QLatin1String("Id")).toString(), T);
                }
            }
        }
        std::vector<std::pair<String, String>> Sheets;  // name, part
        {
            const QByteArray Book = Part(QStringLiteral("xl/workbook.xml"));
            if (Book.isEmpty()) Fail();
            QXmlStreamReader R(Book);
            while (!R.atEnd()) {
                R.readNext();
                if (R.isStartElement() && R.name() == u"sheet") {
                    String Id;
                    // The attribute is normally written r:id. name() leaves the prefix out, so a
                    // file that uses another prefix is read too, and sheetId is not mistaken for
                    // it.
                    for (const auto& A : R.attributes())
                        if (A.name() == u"id") Id = A.value().toString();
                    Sheets.emplace_back(XlsxUnescape(R.attributes().value(QLatin1String("name")).toString()), Targets.value(Id));
                }
            }
            if (R.hasError() || Sheets.empty()) Fail();
        }
        // The old sheets go only after the workbook part has given a list of sheets.
        FSheets.clear();
        for (const auto& [Name, PartName] : Sheets) {
            TExcelWorksheet* Sheet = AddWorksheet(Name);
            QXmlStreamReader R(Part(PartName));
            // The cell being read, null between cells, so that v and t elements outside a cell are
            // passed over.
            TExcelCellData* C = nullptr;
            String Type;
            while (!R.atEnd()) {
                R.readNext();
                if (R.isStartElement()) {
                    const auto N = R.name();
                    if (N == u"c") {
                        int Row = 0, Col = 0;
                        // One cell without a usable reference fails the whole load.
                        if (!ParseRef(R.attributes().value(QLatin1String("r")).toString(), Row, Col)) Fail();
                        // Goes to the map directly, past SetValue, so text that looks like a
                        // number stays text. No width needs updating, as a sheet just added has no
                        // fitted columns.
                        C = &Sheet->FCells[{Row, Col}];
                        Type = R.attributes().value(QLatin1String("t")).toString();
                        const int S = R.attributes().value(QLatin1String("s")).toInt();
                        // Style 0 is taken as plain, and so is an index beyond the list.
                        if (S > 0 && S < static_cast<int>(Xfs.size())) {
                            C->TextFormat = Xfs[static_cast<std::size_t>(S)].first;
                            C->Bold = Xfs[static_cast<std::size_t>(S)].second;
                        }
                    } else if (N == u"col") {
                        const int Min = R.attributes().value(QLatin1String("min")).toInt();
                        const int Max = R.attributes().value(QLatin1String("max")).toInt();
                        const double W = R.attributes().value(QLatin1String("width")).toDouble();
                        // One col element can cover a range: min 2 and max 4 set columns 2, 3 and
                        // 4. The range is cut to the sheet's columns, so a huge max does not run
                        // on, and a width of 0 or less is ignored.
                        for (int K = std::max(1, Min); K <= std::min(Max, TExcelWorksheet::MaxColumns) && W > 0; ++K) Sheet->FWidths[K] = W;
                    } else if (C && N == u"v") {
                        const String V = R.readElementText();
                        if (Type == u"s") {
                            // The value is a position in the shared strings; one outside the list
                            // gives an empty text.
                            const int I = V.toInt();
                            C->Value = I >= 0 && I < static_cast<int>(Shared.size()) ? Shared[static_cast<std::size_t>(I)] : String();
                        } else if (Type == u"b") {
                            C->Value = V == u"1";
                        } else if (Type == u"str" || Type == u"e") {
                            // The text result of a formula, or an error code such as #N/A, is kept
                            // as text.
                            C->Value = XlsxUnescape(V);
                        } else {
                            // A cell with no type attribute holds a number, written with a dot.
                            C->Value = V.toDouble();
                        }
                    } else if (C && N == u"t" && Type == u"inlineStr") {
                        // Inline text can also come in several runs; the first sets the value and
                        // later ones are added to it.
                        C->Value = C->Value.VType() == varEmpty ? Variant(XlsxUnescape(R.readElementText()))
                                                                : Variant(C->Value.AsString() + XlsxUnescape(R.readElementText()));
                    }
                } else if (R.isEndElement() && R.name() == u"c") {
                    C = nullptr;
                }
            }
            if (R.hasError()) Fail();
        }
    } catch (const EZipException&) {
        Fail();
    }
    // A loaded workbook counts as changed, so it is shown when the application becomes visible
    // even if nobody edits it.
    FDirty = true;
}

// ---- workbooks ---------------------------------------------------------------------------------
TExcelWorkbook* TExcelWorkbooks::Add() {
    FApp->CheckRunning();
    // The counter goes up with each new book, so two new books of one application do not share a
    // title.
    auto Book = std::make_unique<TExcelWorkbook>(FApp, QStringLiteral("Книга%1").arg(FApp->FNextBook++));
    Book->AddWorksheet(QStringLiteral("Лист1"));
    FApp->FBooks.push_back(std::move(Book));
    // The active workbook is a plain pointer to an object FBooks owns. It survives growth of the
    // vector but not Quit, which resets it.
    FApp->FActive = FApp->FBooks.back().get();
    return FApp->FActive;
}

TExcelWorkbook* TExcelWorkbooks::Open(const String& FileName) {
    FApp->CheckRunning();
    auto Book = std::make_unique<TExcelWorkbook>(FApp, FileName.section(u'/', -1));
    // Loading comes before the book joins the list. If it throws, the half-read book is destroyed
    // and the active workbook stays the same.
    Book->LoadFromFile(FileName);
    FApp->FBooks.push_back(std::move(Book));
    FApp->FActive = FApp->FBooks.back().get();
    return FApp->FActive;
}

int TExcelWorkbooks::Count() const {
    FApp->CheckRunning();
    return static_cast<int>(FApp->FBooks.size());
}

TExcelWorkbook* TExcelWorkbooks::Item(int Index) {
    FApp->CheckRunning();
    if (Index < 1 || Index > Count()) InvalidIndex();
    return FApp->FBooks[static_cast<std::size_t>(Index - 1)].get();
}

// ---- application -------------------------------------------------------------------------------
TExcelApplication::TExcelApplication() : FWorkbooks(std::make_unique<TExcelWorkbooks>(this)) {}
TExcelApplication::~TExcelApplication() = default;

void TExcelApplication::CheckRunning() const {
    // Callers may hold the application after Quit because references are shared; this turns their
    // later calls into an error.
    if (FQuit) throw EOleSysError(QStringLiteral("The object invoked has disconnected from its clients"));
    // Refuses calls that arrive while RunBusy waits, for instance from code that FWorkWait runs,
    // so that the books do not change under the worker thread.
    if (FBusy) throw EOleSysError(QStringLiteral("Call was rejected by callee."));
}

// Runs Work on its own thread while the calling thread stays in FWorkWait, which gets a function
// telling whether the work is done. Without FWorkWait the caller simply blocks in join.
void TExcelApplication::RunBusy(const std::function<void()>& Work) {
    std::atomic<bool> Done{false};
    // Needs no lock: the worker writes it and this thread reads it after join, which puts the two
    // in order. Done is atomic because it is read while the worker runs.
    std::exception_ptr Error;
    FBusy = true;
    std::thread Worker([&] {
        try {
            Work();
        } catch (...) {
            Error = std::current_exception();
        }
        // Set after a failure as well, otherwise a waiter polling it would not learn that the work
        // has ended.
        Done = true;
    });
    // An exception from the waiter is held back until after join. Letting it out earlier would
    // destroy a thread that can still be joined, which ends the program, and the worker uses this
    // function's local variables.
    std::exception_ptr WaitError;
    if (FWorkWait) {
        try {
            FWorkWait([&Done] { return Done.load(); });
        } catch (...) {
            WaitError = std::current_exception();
        }
    }
    Worker.join();
    // Cleared before the rethrow, so the application can be used again after a failed write.
    FBusy = false;
    // If both sides failed, the error of the work itself is the one reported.
    if (Error) std::rethrow_exception(Error);
    if (WaitError) std::rethrow_exception(WaitError);
}

TExcelWorkbooks* TExcelApplication::Workbooks() {
    CheckRunning();
    return FWorkbooks.get();
}

TExcelWorkbook* TExcelApplication::ActiveWorkbook() {
    CheckRunning();
    if (!FActive) throw EOleException(QStringLiteral("There is no active workbook."));
    return FActive;
}

TExcelWorksheet* TExcelApplication::Worksheets(int Index) { return ActiveWorkbook()->Worksheets(Index); }

void TExcelApplication::SetVisible(bool Value) {
    CheckRunning();
    FVisible = Value;
    // Runs each time true is set, even when the application is already visible; workbooks that
    // have not changed since are skipped.
    if (Value) ShowWorkbooks();
}

void TExcelApplication::ShowWorkbooks() {
    FLastShown.clear();
    // A copy, so the same opener serves the whole run even if it is replaced while the work is
    // waited for.
    const TExcelFileOpener Opener = Server().Opener;
    // Only a workbook that something can open is written straight away; the others are left to
    // the caller, who asks the user where they go. The desktop's answer takes a program of its
    // own to ask, so it is asked on the thread that writes the first workbook.
    String Program;
    // With an opener set the question counts as answered and Program stays empty. Otherwise the
    // first dirty book asks, and later ones reuse the answer.
    bool Asked = !!Opener;
    auto Ask = [&] {
        if (!Asked) Program = ExcelDesktopSpreadsheetProgram();
        Asked = true;
    };
    const String Folder = ShowFolder();
    for (auto& Book : FBooks) {
        if (!Book->FDirty) continue;
        // The name is chosen in turn for each book, after the previous one has been written, so a
        // second book with the same title finds the first file there and gets " (2)".
        Book->FShownFile = ExcelShownFileName(Folder, Book->Title(), QDate::currentDate());
        Book->FShownWritten = false;
        Book->FShownOpened = false;
        Book->FShownProgram.clear();
        const String File = Book->FShownFile;
        const TExcelWorkbook* Written = Book.get();
        // RunBusy returns after the worker has ended, so Program can be read below. If the write
        // throws, the book stays dirty and is taken again next time.
        RunBusy([&] {
            Ask();
            if (Opener || !Program.isEmpty()) Written->WriteFile(File);
        });
        if (Opener || !Program.isEmpty()) {
            Book->FShownWritten = true;
            // The opener runs on the calling thread, once the file is complete.
            Book->FShownOpened = Opener ? Opener(Book->FShownFile) : DefaultOpener(Book->FShownFile);
            if (Book->FShownOpened) Book->FShownProgram = Program;
        }
        // Cleared for a book that was not written too. FLastShown and FShownWritten tell the
        // caller which books still need a place.
        Book->FDirty = false;
        FLastShown.push_back(Book.get());
    }
}

void TExcelApplication::Quit() {
    // A second Quit does nothing, whereas one made while the worker runs is refused by the check
    // below.
    if (FQuit) return;
    CheckRunning();
    FQuit = true;
    FVisible = false;
    FActive = nullptr;
    FLastShown.clear();
    // Destroys the workbooks and their sheets, so pointers handed out earlier end here.
    FBooks.clear();
    // Taking this application off the list may drop the last reference to it, so this stays the
    // last step and no member is used afterwards.
    auto& Running = Server().Running;
    Running.erase(std::remove_if(Running.begin(), Running.end(), [this](const TExcelApplicationRef& A) { return A.get() == this; }),
                  Running.end());
}

TExcelApplicationRef CreateOleObject(const String& ClassName) {
    // The class name is compared without regard to case. The new application goes on the list,
    // where GetActiveOleObject can find it.
    if (!IsExcelClass(ClassName) || !Server().Available) throw EOleSysError(QStringLiteral("Invalid class string"));
    auto App = std::make_shared<TExcelApplication>();
    Server().Running.push_back(App);
    return App;
}

TExcelApplicationRef GetActiveOleObject(const String& ClassName) {
    if (!IsExcelClass(ClassName)) throw EOleSysError(QStringLiteral("Invalid class string"));
    auto& Running = Server().Running;
    if (Running.empty()) throw EOleSysError(QStringLiteral("Operation unavailable"));
    // With several applications running, the one created first is returned.
    return Running.front();
}

// An empty result means that nothing can open the file, and ShowWorkbooks then leaves the book
// unwritten. xdg-open is looked for as well, because knowing the program is of no use without the
// means to start it.
String ExcelDesktopSpreadsheetProgram() {
    if (!HasDesktop()) return String();
    const String XdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (XdgMime.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) return String();
    QProcess Query;
    Query.start(XdgMime, {QStringLiteral("query"), QStringLiteral("default"), XlsxMimeType});
    // Can block for five seconds, and up to one more after the kill; ShowWorkbooks therefore calls
    // it on the worker thread. The second wait collects the killed process before Query is
    // destroyed.
    if (!Query.waitForFinished(5000)) {
        Query.kill();
        Query.waitForFinished(1000);
        return String();
    }
    if (Query.exitStatus() != QProcess::NormalExit || Query.exitCode() != 0) return String();
    // The answer is an entry name with a line end, such as "calc.desktop". Should several come,
    // separated by semicolons, the first is taken.
    const String Entry = QString::fromUtf8(Query.readAllStandardOutput()).trimmed().section(u';', 0, 0);
    return Entry.isEmpty() ? String() : DesktopEntryName(Entry);
}

String ExcelShownFileName(const String& Folder, const String& Title, const QDate& Date) {
    const String Base = Folder + u'/' + FileTitle(Title) + u' ' + Date.toString(QStringLiteral("dd.MM.yyyy"));
    String Name = Base + QStringLiteral(".xlsx");
    // The plain name is tried first, then " (2)", " (3)" and so on, so an existing file is not
    // overwritten.
    for (int I = 2; QFileInfo::exists(Name); ++I) Name = Base + QStringLiteral(" (%1).xlsx").arg(I);
    return Name;
}

// Returns the former folder so that the caller can restore it. An empty one brings the documents
// folder back.
String SetExcelShowFolder(const String& Folder) {
    String Old = Server().ShowFolder;
    Server().ShowFolder = Folder;
    return Old;
}

// An empty opener gives the work back to the desktop's own.
TExcelFileOpener SetExcelFileOpener(TExcelFileOpener Opener) {
    TExcelFileOpener Old = std::move(Server().Opener);
    Server().Opener = std::move(Opener);
    return Old;
}

// Affects the creation of applications alone; those already running go on working.
bool SetExcelAvailable(bool Available) {
    const bool Old = Server().Available;
    Server().Available = Available;
    return Old;
}

SDELKA_EXCEPTION_DEFINE(EOleError)
SDELKA_EXCEPTION_DEFINE(EOleSysError)
SDELKA_EXCEPTION_DEFINE(EOleException)
