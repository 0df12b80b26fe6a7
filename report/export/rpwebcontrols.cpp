/*
 * Publishes, checks, paints and exports the web controls of a report. While a report is designed,
 * references between controls are checked by name against the first band, and Paint draws a
 * stand-alone picture of the control. During an HTML export, Print passes the control to
 * AcceptControl, which adds its element and the script functions whose names begin with the
 * control's name. Elements, scripts, style rules and load statements gather in the filter, and
 * flags there note which shared script the page needs. Menus depend on Prepare having run first,
 * because it collects the option names that MenuScript writes.
 */
#include "report/export/rpwebcontrols.h"

#include "platform/gui/canvas.h"
#include "platform/gui/imaging.h"
#include "platform/gui/dialogs.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/rtlmath.h"
#include "report/export/rpwebfilter.h"
#include "report/rpprinter.h"
#include "report/rpreport.h"

#include <QFile>

#include <cmath>

using namespace Qt::StringLiterals;

// ---- tables and helpers ---------------------------------------------------------------------------

String WebCursorText(TWebCursors C) {
    // The order of the texts is the order of TWebCursors, and CursorNames further down lists the
    // same values for the stream. A cursor inserted in one place must go to the same index in the
    // others: index 3 is "e-resize" here and "e_resize" there.
    static const char* const T[] = {"default", "auto",     "crosshair", "e-resize", "grab",     "help",      "move",
                                    "n-resize", "ne-resize", "nw-resize", "pointer",  "progress", "s-resize", "se-resize",
                                    "sw-resize", "text",     "w-resize",  "wait",     "not-allowed", "no-drop"};
    // A value outside 0 to 19 falls back to entry 0, "default". The 20 is written by hand, so a
    // longer table needs a new bound here, or its added entries would also come out as "default".
    return QString::fromLatin1(T[int(C) >= 0 && int(C) < 20 ? int(C) : 0]);
}

// Gives the CSS word for a border style. The table runs parallel to BorderStyleNames, so b_dashed
// at index 3 gives "dashed", and a value outside the table gives "none".
String WebBorderStyleText(TRpWebBorderStyles S) {
    static const char* const T[] = {"none",  "hidden", "dotted", "dashed", "solid",   "double",
                                    "groove", "ridge", "inset",  "outset", "initial", "inherit"};
    return QString::fromLatin1(T[int(S) >= 0 && int(S) < 12 ? int(S) : 0]);
}

// Gives the CSS keyword for a border width, with "thin" for a value outside the table. Callers use
// it when no pixel width of at least 1 is set.
String WebBorderWidthText(TRpWebBorderWidths W) {
    static const char* const T[] = {"thin", "medium", "thick"};
    return QString::fromLatin1(T[int(W) >= 0 && int(W) < 3 ? int(W) : 0]);
}

// Reads a colour of the exact form "#RRGGBB", with digits in either case. On failure Color is left
// untouched and the result is false, which the setters use to keep their old value.
bool ParseWebColor(const String& S, TColor& Color) {
    // The length is tested first, so the first character of an empty text is not read.
    if (S.size() != 7 || S[0] != u'#') return false;
    const String Hex = S.mid(1).toUpper();
    // The digits are checked one by one because toInt with base 16 also takes a sign: a pair such
    // as "+1" would otherwise pass as 1.
    for (const Char C : Hex)
        if (!((C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'F'))) return false;
    // Two digits per channel: "#FF8000" gives R = 255, G = 128 and B = 0. The conversions cannot
    // fail here, since the loop above let only hexadecimal digits through.
    const int R = Hex.mid(0, 2).toInt(nullptr, 16), G = Hex.mid(2, 2).toInt(nullptr, 16), B = Hex.mid(4, 2).toInt(nullptr, 16);
    Color = TColor(RGB(R, G, B));
    return true;
}

namespace {

// The result is null when the control has no report yet, or when the report's component is not a
// TCustomRpReport. The lookups below accept that null.
TCustomRpReport* ReportOf(const TRpPrintable* P) {
    IRpReport* R = P->ParentReport();
    return R ? dynamic_cast<TCustomRpReport*>(R->ReportComponent()) : nullptr;
}

// The report's first child control: the band the web controls sit on.
TWinControl* FirstBand(TCustomRpReport* R) {
    // Null comes back for a null report, for a report without children, and for a first child that
    // is not a TWinControl, so callers need just one test.
    return R && R->ControlCount() > 0 ? dynamic_cast<TWinControl*>(R->Controls(0)) : nullptr;
}

// Looks through the direct children of the first band in their order and returns the first whose
// name equals Name, with case counting. Controls on other bands, or nested deeper, are not found,
// so a reference to one is refused.
TControl* FindOnFirstBand(TCustomRpReport* R, const String& Name) {
    TWinControl* B = FirstBand(R);
    if (!B) return nullptr;
    for (int i = 0; i < B->ControlCount(); ++i)
        if (B->Controls(i)->Name() == Name) return B->Controls(i);
    return nullptr;
}

// The kinds of control a reference may name. Frame, ButtonExact and ButtonAny compare the class
// name, so a class derived from the button, such as a menu, does not match them. The other kinds,
// apart from AnyControl, ask the object with Is.
enum class TRef { Frame, ButtonExact, ButtonAny, DropList, Input, Label, CheckBox, AnyControl, Menu, InputOrDropList, Button };

// A null control matches no kind, not even AnyControl. That lets callers pass the result of
// FindOnFirstBand straight in: a name that is not found is refused like a control of the wrong
// kind.
bool Matches(TControl* C, TRef Kind) {
    if (!C) return false;
    const String Cls = C->ClassName();
    switch (Kind) {
        case TRef::Frame: return Cls == u"TRpReportFrame"_s;
        case TRef::ButtonExact: return Cls == u"TRpWebButton"_s;
        case TRef::ButtonAny:
            return Cls.compare(u"TRpWebButton"_s, Qt::CaseInsensitive) == 0 ||
                   Cls.compare(u"TRpWebButtonOld"_s, Qt::CaseInsensitive) == 0;
        case TRef::Button: return C->Is<TRpWebButton>();
        case TRef::DropList: return C->Is<TRpWebDropList>();
        case TRef::Input: return C->Is<TRpWebInput>();
        case TRef::InputOrDropList: return C->Is<TRpWebInput>() || C->Is<TRpWebDropList>();
        case TRef::Label: return C->Is<TRpWebLabel>();
        case TRef::CheckBox: return C->Is<TRpWebCheckBox>();
        case TRef::Menu: return C->Is<TRpWebMenu>();
        case TRef::AnyControl: return true;
    }
    return false;
}

// Whether a reference may be stored: blank, while loading (names resolve when the report runs),
// or naming a control of the kind on the first band.
bool RefOk(const TRpPrintable* Self, const String& Value, TRef Kind) {
    // Blank is a valid value and means that the reference is unset. The trimming serves this test
    // alone: the lookup below uses Value as it stands, so a name with a space in front does not
    // match.
    if (Value.trimmed().isEmpty() || Self->ComponentState().Contains(csLoading)) return true;
    // Without a report the lookup yields null and the answer is false. A control that is not yet
    // on a report can therefore take a reference only while loading, or a blank one.
    return Matches(FindOnFirstBand(ReportOf(Self), Value), Kind);
}

// SplitDelimitedText: at "," when there is one, else at blanks; pieces trimmed, empty ones left out.
QStringList SplitNames(const String& Value) {
    // One comma anywhere switches off splitting at blanks: "A B" gives A and B, while "A B,C"
    // gives "A B" and C. Repeated separators leave no empty names, because empty pieces are
    // dropped below.
    const String V = Value.trimmed();
    const QStringList Parts = V.contains(u',') ? V.split(u',') : V.split(u' ');
    QStringList R;
    for (const String& P : Parts)
        if (!P.trimmed().isEmpty()) R << P.trimmed();
    return R;
}

// Hands a web control to the HTML export, at its position in the run's device pixels.
void HandToFilter(TRpPrintable* Self, int OfsX, int OfsY) {
    // Outside an export this does nothing. The Print methods that call it do nothing else, so on a
    // printer or in a preview their controls leave no mark.
    IRpReport* R = Self->ParentReport();
    if (!R || !R->Exporting()) return;
    // With another kind of export filter the cast gives null, and the control is left out of that
    // export.
    auto* F = dynamic_cast<TRpGHTMLDocumentFilter*>(R->ExportFilter());
    TRpPrinter* P = Self->RpPrinter();
    if (!F || !P) return;
    // The offsets are added to the native position before XPos and YPos convert it, so offset and
    // position must be in the same unit. AcceptControl receives the converted values.
    F->AcceptControl(P->XPos(Self->Size()->NativeLeft() + OfsX), P->YPos(Self->Size()->NativeTop() + OfsY), Self);
}

}  // namespace

// Writes a setter that stores the name only if RefOk accepts it. A refused name is dropped without
// a message and the former value stays, so code that sets a reference has to read it back to learn
// whether it was taken.
#define REF_SETTER(Cls, N, Kind) \
    void Cls::Set##N(const String& Value) { \
        if (RefOk(this, Value, Kind)) F##N = Value; \
    }

// ---- the label family -----------------------------------------------------------------------------

TRpWebLabel::TRpWebLabel(TComponent* AOwner)
    : TRpLabel(AOwner), FWebStyle(NewOwned<TStringList>()), FClickScript(NewOwned<TStringList>()) {}

// AutoSize is turned off after the base class has finished, so this setting has the last word. It
// has to agree with the default that Published gives for AutoSize, or a label still in its
// starting state would be read back differently.
void TRpWebLabel::AfterConstruction() {
    TRpLabel::AfterConstruction();
    SetAutoSize(false);
}

TRpWebLabel::~TRpWebLabel() = default;

// The label keeps ownership of the list. A caller may change its lines but must not delete it.
TStrings* TRpWebLabel::WebStyle() const { return FWebStyle.get(); }
// Copies the lines into the label's own list and does not take over Value, which stays the
// caller's to free. The same holds for the click script below.
void TRpWebLabel::SetWebStyle(TStrings* Value) { FWebStyle->Assign(Value); }
TStrings* TRpWebLabel::ClickScript() const { return FClickScript.get(); }
void TRpWebLabel::SetClickScript(TStrings* Value) { FClickScript->Assign(Value); }

// Keeps the colour as text and sets the label's Color to match. A text that ParseWebColor refuses
// changes neither of them. Color can later be set alone, and the Stored rule in Published deals
// with that difference.
void TRpWebLabel::SetRpWebColor(const String& Value) {
    TColor C;
    if (!ParseWebColor(Value, C)) return;
    FRpWebColor = Value;
    SetColor(C);
}

// Works like SetRpWebColor, but the parsed colour goes straight to FFlashColor, the background the
// export uses while the mouse is over a button.
void TRpWebLabel::SetRpWebFlashColor(const String& Value) {
    TColor C;
    if (!ParseWebColor(Value, C)) return;
    FRpWebFlashColor = Value;
    FFlashColor = C;
}

// The base class's Print is not called, so the label's text goes out through the HTML filter
// alone.
void TRpWebLabel::Print(int OfsX, int OfsY) { HandToFilter(this, OfsX, OfsY); }

namespace {
// Names under which the cursors are written to a report file. They use underscores where
// WebCursorText has the CSS hyphens: index 18 is "not_allowed" here and "not-allowed" there.
// Renaming one would keep older report files from being read.
const std::initializer_list<const char*> CursorNames{"default",  "auto",      "crosshair", "e_resize", "grab",
                                                     "help",     "move",      "n_resize",  "ne_resize", "nw_resize",
                                                     "pointer",  "progress",  "s_resize",  "se_resize", "sw_resize",
                                                     "text",     "w_resize",  "wait",      "not_allowed", "no_drop"};
// Stream names of the border styles, index for index with the CSS words in WebBorderStyleText.
const std::initializer_list<const char*> BorderStyleNames{"b_none",   "b_hidden", "b_dotted", "b_dashed", "b_solid",  "b_double",
                                                          "b_groove", "b_ridge",  "b_inset",  "b_outset", "b_initial", "b_inherit"};
// Stream names of the border widths, in the order used by WebBorderWidthText.
const std::initializer_list<const char*> BorderWidthNames{"b_thin", "b_medium", "b_thick"};

// Publishes the cursor and border properties that several control classes have in common. The
// class given as C must have a getter and a setter for each of the five under these names; a class
// lacking one does not compile.
template <class C>
void PublishBorder(TPublished<C>& P) {
    P.Enum("WebCursor", &C::WebCursor, &C::SetWebCursor, CursorNames).Default(0);
    P.Enum("BorderStyle", &C::BorderStyle, &C::SetBorderStyle, BorderStyleNames).Default(b_none);
    P.Integer("BorderColor", &C::BorderColor, &C::SetBorderColor).Default(clBlack);
    P.Enum("BorderWidth", &C::BorderWidth, &C::SetBorderWidth, BorderWidthNames).Default(b_thin);
    // Zero means that no pixel width is set, and the named BorderWidth applies. From 1 upwards the
    // pixel width wins in BorderText.
    P.Integer("BorderPixelWidth", &C::BorderPixelWidth, &C::SetBorderPixelWidth).Default(0);
}
}  // namespace

void TRpWebLabel::Published(TPublished<TRpWebLabel>& P) {
    // A web label starts without AutoSize: one that has it keeps it through a stream.
    P.Boolean("AutoSize", &TRpWebLabel::AutoSize, &TRpWebLabel::SetAutoSize).Default(0);
    PublishBorder(P);
    // Read through the setter, which copies the lines into the list the label already owns.
    P.Object("WebStyle", &TRpWebLabel::WebStyle, &TRpWebLabel::SetWebStyle);
    // Read after Color: the web colour text is written only while it is the label's colour, so a
    // colour given to Color itself is not turned back on reading.
    P.String("RpWebColor", &TRpWebLabel::RpWebColor, &TRpWebLabel::SetRpWebColor)
        .Stored(std::function<bool(TObject*)>([](TObject* O) {
            // A text that does not parse counts as stored. Reading it back changes nothing,
            // because SetRpWebColor ignores it. A valid text is written only if it equals Color:
            // after Color alone is set to red, an older "#E0E0E0" stays out of the stream.
            const auto* L = static_cast<TRpWebLabel*>(O);
            TColor C;
            return !ParseWebColor(L->RpWebColor(), C) || C == L->Color();
        }));
    // When this is set, LabelElement puts the caption into the page as markup. Otherwise the
    // caption is escaped, so that a "<" in it shows as a character.
    P.Boolean("CaptionIsHtml", &TRpWebLabel::CaptionIsHtml, &TRpWebLabel::SetCaptionIsHtml).Default(0);
    P.String("RpWebFlashColor", &TRpWebLabel::RpWebFlashColor, &TRpWebLabel::SetRpWebFlashColor);
    P.Boolean("RoundedCorners", &TRpWebLabel::RoundedCorners, &TRpWebLabel::SetRoundedCorners).Default(0);
    P.Boolean("UseShadow", &TRpWebLabel::UseShadow, &TRpWebLabel::SetUseShadow).Default(0);
    // Takes effect in the export only together with RoundedCorners, where a radius below 5 is
    // raised to 5.
    P.Integer("CornerRadius", &TRpWebLabel::CornerRadius, &TRpWebLabel::SetCornerRadius).Default(0);
}

// The list's items become separate elements in the page, and DropListScript shows and hides them
// together.
void TRpWebDropList::Published(TPublished<TRpWebDropList>& P) {
    P.Object("Items", &TRpWebDropList::Items, &TRpWebDropList::SetItems);
    P.String("Text", &TRpWebDropList::Text, &TRpWebDropList::SetText);
    // Background of the item under the mouse. When the mouse leaves, the script puts back the
    // control's own Color.
    P.Integer("ContentFlashColor", &TRpWebDropList::ContentFlashColor, &TRpWebDropList::SetContentFlashColor).Default(clBlack);
}

void TRpWebData::Published(TPublished<TRpWebData>& P) {
    // The names must follow the order of the DataType enumerators, since the stream maps name to
    // value by position. DataScript chooses the script expression for each of them.
    P.Enum("DataType", &TRpWebData::DataType, &TRpWebData::SetDataType,
           {"wShortDate", "wLongDate", "wFullDateTime", "wTimehhmm", "wTimehhmmss", "wDay", "wMonth", "wLocale"})
        .Default(wShortDate);
    // Counted in seconds: the export multiplies it by 1000 for setInterval. With 0 the value is
    // written once, when the page loads.
    P.Integer("UpdateInterval", &TRpWebData::UpdateInterval, &TRpWebData::SetUpdateInterval).Default(0);
}

TRpWebButton::TRpWebButton(TComponent* AOwner) : TRpWebLabel(AOwner) {}

// The starting look of a button: grey, with its text centred both ways. The base version runs
// first, so these settings come on top of the label's. The alignments must stay equal to the
// defaults in Published, which are what a file omits.
void TRpWebButton::AfterConstruction() {
    TRpWebLabel::AfterConstruction();
    SetAlignment(taCenter);
    FVerticalAlignment = tlCenter;
    // Sets the text and Color together. The flash colour on the next line starts out the same, so
    // a new button does not change when the mouse enters it until one of the two is altered.
    SetRpWebColor(u"#E0E0E0"_s);
    SetRpWebFlashColor(u"#E0E0E0"_s);
}

// Takes a list of names, split by SplitNames, each of which must be an input or a drop list on the
// first band. The first wrong name gives a message and ends the call, so the old list stays whole.
// An empty list passes the check and clears the value.
void TRpWebButton::SetWebInputName(const String& Value) {
    // While a report file is being read, the controls named here may not exist yet, so the text is
    // taken unchecked. ButtonScript later writes the names as quoted strings and not as parts of
    // function names.
    if (!ComponentState().Contains(csLoading)) {
        TCustomRpReport* R = ReportOf(this);
        for (const String& N : SplitNames(Value)) {
            if (!Matches(FindOnFirstBand(R, N), TRef::InputOrDropList)) {
                ShowMessage(u"'"_s + N + u"' is not a WebInput or Dropdown control name"_s);
                return;
            }
        }
    }
    // The text is stored as it was given, separators and blanks included, and is split again at
    // export.
    FWebInputName = Value;
}

// The status and page label must be labels, and the display control must be a frame whose class is
// exactly TRpReportFrame.
REF_SETTER(TRpWebButton, WebStatusLabel, TRef::Label)
REF_SETTER(TRpWebButton, WebPageLabel, TRef::Label)
REF_SETTER(TRpWebButton, DisplayControl, TRef::Frame)

void TRpWebButton::Published(TPublished<TRpWebButton>& P) {
    // A new button's text stands in its middle: a left or top one keeps its place through a stream.
    P.Enum("Alignment", &TRpWebButton::Alignment, &TRpWebButton::SetAlignment, AlignmentNames).Default(taCenter);
    // Unlike a label, a button starts in the middle, so the default differs from the base class
    // and must match AfterConstruction.
    P.Enum("VerticalAlignment", &TRpWebButton::VerticalAlignment, &TRpWebButton::SetVerticalAlignment, TextLayoutNames)
        .Default(tlCenter);
    // Used by ButtonScript when the action is "scripted". The lines go into the page unchanged, so
    // they have to define the button's click function themselves.
    P.Object("ClickScript", &TRpWebButton::ClickScript, &TRpWebButton::SetClickScript);
    // NoDefault gives the stream no value to leave out, so the colour is written whatever it is.
    P.Integer("FlashColor", &TRpWebButton::FlashColor, &TRpWebButton::SetFlashColor).NoDefault();
    // The names follow the order of TRpButtonAction. The default, "null", produces the hover
    // functions but no click function, which suits a button whose click is written by another
    // control such as a finder or a page select.
    P.Enum("ButtonAction", &TRpWebButton::ButtonAction, &TRpWebButton::SetButtonAction,
           {"null", "get", "post", "inWindow", "first", "prev", "next", "last", "zoom", "scripted", "testEcho"})
        .Default(0);
    P.String("RequestURL", &TRpWebButton::RequestURL, &TRpWebButton::SetRequestURL);
    // Has two uses: for "post" it is the list of inputs to send, and for "zoom" it is the one
    // input that holds the percentage.
    P.String("WebInputName", &TRpWebButton::WebInputName, &TRpWebButton::SetWebInputName);
    // Position and size of the browser window that the "inWindow" action opens. The other actions
    // do not read these four.
    P.Integer("ReportWindowLeft", &TRpWebButton::ReportWindowLeft, &TRpWebButton::SetReportWindowLeft).Default(100);
    P.Integer("ReportWindowTop", &TRpWebButton::ReportWindowTop, &TRpWebButton::SetReportWindowTop).Default(100);
    P.Integer("ReportWindowWidth", &TRpWebButton::ReportWindowWidth, &TRpWebButton::SetReportWindowWidth).Default(400);
    P.Integer("ReportWindowHeight", &TRpWebButton::ReportWindowHeight, &TRpWebButton::SetReportWindowHeight).Default(400);
    P.String("WebStatusLabel", &TRpWebButton::WebStatusLabel, &TRpWebButton::SetWebStatusLabel);
    P.String("WebPageLabel", &TRpWebButton::WebPageLabel, &TRpWebButton::SetWebPageLabel);
    P.String("WebStatusMessage", &TRpWebButton::WebStatusMessage, &TRpWebButton::SetWebStatusMessage);
    P.String("Text", &TRpWebButton::Text, &TRpWebButton::SetText);
    // The id of the frame that the "get" and "post" actions fill. For "get" a blank one stops the
    // export of the click function with a message.
    P.String("DisplayControl", &TRpWebButton::DisplayControl, &TRpWebButton::SetDisplayControl);
    // Exports a BUTTON element in place of a styled DIV. The hover functions then leave its
    // background alone.
    P.Boolean("UseHTMLButton", &TRpWebButton::UseHTMLButton, &TRpWebButton::SetUseHTMLButton).Default(0);
    P.Enum("DrawType", &TRpWebButton::DrawType, &TRpWebButton::SetDrawType, {"standard", "canvas"}).Default(standard);
    // With an image set, hovering swaps the background image and not the colour. A tab strip uses
    // images only if both this one and the next are set on all of its buttons.
    P.String("URLUpImage", &TRpWebButton::URLUpImage, &TRpWebButton::SetURLUpImage);
    P.String("URLOverImage", &TRpWebButton::URLOverImage, &TRpWebButton::SetURLOverImage);
}

// The child names its parent, not the other way round. Prepare on the parent turns these
// references into its list of children.
REF_SETTER(TRpWebMenu, ParentMenu, TRef::Menu)
REF_SETTER(TRpWebMenuOption, ParentMenu, TRef::Menu)

void TRpWebMenu::Published(TPublished<TRpWebMenu>& P) {
    // A main menu opens its children below itself, a submenu to its right. The mode also decides
    // whether the element starts hidden and which closing rules MenuScript writes.
    P.Enum("MenuMode", &TRpWebMenu::MenuMode, &TRpWebMenu::SetMenuMode, {"mainMenu", "subMenu"}).Default(mainMenu);
    P.String("ParentMenu", &TRpWebMenu::ParentMenu, &TRpWebMenu::SetParentMenu);
    P.Integer("ExpansionPercent", &TRpWebMenu::ExpansionPercent, &TRpWebMenu::SetExpansionPercent).Default(0);
    P.Boolean("DropOnRollover", &TRpWebMenu::DropOnRollover, &TRpWebMenu::SetDropOnRollover).Default(0);
    P.Boolean("ExpandOnClick", &TRpWebMenu::ExpandOnClick, &TRpWebMenu::SetExpandOnClick).Default(0);
    P.Boolean("InheritParentStyle", &TRpWebMenu::InheritParentStyle, &TRpWebMenu::SetInheritParentStyle).Default(0);
}

// Collects the names of the controls on the first band that give this menu as their parent. It
// must have run before the export, because MenuScript reads the two lists and does not search for
// children itself. The order on the band becomes the order in the opened menu.
void TRpWebMenu::Prepare() {
    TRpWebButton::Prepare();
    // The lists are built by appending, so without clearing them a second Prepare would list the
    // children twice.
    FMenuOptions.clear();
    FSubMenus.clear();
    TWinControl* B = FirstBand(ReportOf(this));
    if (!B) return;
    for (int i = 0; i < B->ControlCount(); ++i) {
        TControl* C = B->Controls(i);
        // Submenus go into both lists: FMenuOptions for being placed and shown, FSubMenus for
        // being closed in their turn. A plain option goes into the first list only. The names end
        // in commas, as in "Open,Save,", and MenuScript skips the empty piece after the last.
        if (auto* M = dynamic_cast<TRpWebMenu*>(C); M && M->ParentMenu() == Name()) {
            FMenuOptions += M->Name() + u","_s;
            FSubMenus += M->Name() + u","_s;
        } else if (auto* O = dynamic_cast<TRpWebMenuOption*>(C); O && O->ParentMenu() == Name()) {
            FMenuOptions += O->Name() + u","_s;
        }
    }
}

void TRpWebMenuOption::Published(TPublished<TRpWebMenuOption>& P) {
    // The parent's Prepare compares this with its own Name exactly, so a reference in different
    // case leaves the option out of the menu.
    P.String("ParentMenu", &TRpWebMenuOption::ParentMenu, &TRpWebMenuOption::SetParentMenu);
    P.Boolean("InheritParentStyle", &TRpWebMenuOption::InheritParentStyle, &TRpWebMenuOption::SetInheritParentStyle).Default(0);
}

void TRpDropDown::Published(TPublished<TRpDropDown>& P) {
    // Height of the panel below the control, and also the distance by which the script moves the
    // controls under it when the panel opens or closes.
    P.Integer("DropHeight", &TRpDropDown::DropHeight, &TRpDropDown::SetDropHeight).Default(0);
    // The two markup texts become the control's content for the closed and the open state. They go
    // into innerHTML, so they are read as HTML and not as plain text.
    P.String("HTMLClosed", &TRpDropDown::HTMLClosed, &TRpDropDown::SetHTMLClosed);
    P.String("HTMLOpen", &TRpDropDown::HTMLOpen, &TRpDropDown::SetHTMLOpen);
    P.Boolean("DropScrolled", &TRpDropDown::DropScrolled, &TRpDropDown::SetDropScrolled).Default(0);
    P.String("URLDropdownContent", &TRpDropDown::URLDropdownContent, &TRpDropDown::SetURLDropdownContent);
    // The export here treats lm_fromFile differently: the panel becomes an IFRAME whose source is
    // set on opening. The other methods give a DIV.
    P.Enum("DropDownLoadMethod", &TRpDropDown::DropDownLoadMethod, &TRpDropDown::SetDropDownLoadMethod,
           {"lm_text", "lm_get", "lm_fromFile", "lm_none"})
        .Default(lm_text);
}

// ---- the printables without a text ----------------------------------------------------------------

void TRpWebPrintable::Print(int OfsX, int OfsY) { HandToFilter(this, OfsX, OfsY); }

// Picture for controls that have no look of their own: a frame with the control's name in it.
// PaintCorners comes last so that its marks lie on top.
void TRpWebPrintable::Paint() {
    TRpPrintable::Paint();
    TCanvas* C = Canvas();
    if (!C) return;
    // A clear brush leaves the inside of the rectangle as it is and keeps the text from getting a
    // filled background.
    C->Brush()->SetStyle(bsClear);
    C->Rectangle(0, 0, Width(), Height());
    C->TextOut(10, 10, Name());
    PaintCorners();
}

// Shared by the frame and the input. Draws the border in its colour and width and then the
// control's name at the given place, so the two differ only in the values they pass.
void TRpWebPrintable::PaintBorderedName(TColor BorderColor, TRpWebBorderWidths BorderWidth, int BorderPixelWidth,
                                        bool Rounded, int CornerRadius, int NameX, int NameY) {
    TRpPrintable::Paint();
    TCanvas* C = Canvas();
    if (!C) return;
    C->Brush()->SetStyle(bsClear);
    C->Pen()->SetStyle(psSolid);
    C->Pen()->SetColor(BorderColor);
    int W = BorderPixelWidth;
    // A pixel width above 0 wins. Otherwise the names stand for 5, 3 and 1 pixels, so b_medium
    // without a pixel width is drawn 3 pixels wide.
    if (W <= 0) W = BorderWidth == b_thick ? 5 : BorderWidth == b_medium ? 3 : 1;
    C->Pen()->SetWidth(W);
    if (Rounded) {
        // RoundRect takes the width and height of the corner's ellipse, not its radius: a
        // CornerRadius of 10 gives a corner of 18.
        const int Corner = RoundToInt(CornerRadius * 1.8);
        C->RoundRect(0, 0, Width(), Height(), Corner, Corner);
    } else {
        C->Rectangle(0, 0, Width(), Height());
    }
    C->TextOut(NameX, NameY, Name());
    PaintCorners();
}

void TRpReportFrame::Paint() {
    PaintBorderedName(BorderColor(), BorderWidth(), BorderPixelWidth(), RoundedCorners(), CornerRadius(), 10, 10);
}

// An input has no rounded corners, so it passes false and a radius of 0, and its name stands
// nearer to the edge.
void TRpWebInput::Paint() { PaintBorderedName(BorderColor(), BorderWidth(), BorderPixelWidth(), false, 0, 5, 5); }

// Draws the whole label itself, background, border and text, without calling the base class's
// Paint. The order matters: the filled shape would cover the text if it came later.
void TRpWebLabel::Paint() {
    TCanvas* C = Canvas();
    if (!C) return;
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(Color());
    C->Pen()->SetStyle(psSolid);
    C->Pen()->SetWidth(1);
    // A pixel width counts only when there is a border style. Otherwise the pen stays at 1, and
    // the text position below is worked out from that.
    if (BorderStyle() != b_none) {
        C->Pen()->SetColor(BorderColor());
        if (BorderPixelWidth() > 0) C->Pen()->SetWidth(BorderPixelWidth());
    }
    const int Pw = C->Pen()->Width();
    // The rounded shape is moved inwards by the pen's width, so that a thick outline is not cut
    // off at the control's edge. With a width of 100 and a pen of 2 it runs from 2 to 99.
    if (RoundedCorners())
        C->RoundRect(Pw, Pw, Width() - Pw + 1, Height() - Pw + 1, 2 * CornerRadius(), 2 * CornerRadius());
    else
        C->Rectangle(0, 0, Width(), Height());
    // The font must be set before the text is measured, or the sizes below would belong to the
    // font used before.
    C->SetFont(Font());
    C->Brush()->SetStyle(bsClear);
    const String Text = Caption();
    const int Tw = C->TextWidth(Text), Th = C->TextHeight(Text);
    // With a width of 100, a text of 40 and a pen of 1, the text starts at 2 on the left, at 59
    // for right alignment and at (100 - 41) / 2 = 29 for centred.
    int X = Pw + 1;
    if (Alignment() == taRightJustify) X = Width() - Tw - Pw;
    else if (Alignment() == taCenter) X = (Width() - (Tw + Pw)) / 2;
    // The same sums for the height: 30 high, a text of 12 and a pen of 1 give 2 for the top, 17
    // for the bottom and 8 for the middle.
    int Y = Pw + 1;
    if (VerticalAlignment() == tlBottom) Y = Height() - Th - Pw;
    else if (VerticalAlignment() == tlCenter) Y = (Height() - (Th + Pw)) / 2;
    C->TextOut(X, Y, Text);
    PaintCorners();
}

// The frame creates and owns its style list. WebStyle hands out a pointer that lasts as long as
// the frame.
TRpReportFrame::TRpReportFrame(TComponent* AOwner) : TRpWebPrintable(AOwner), FWebStyle(NewOwned<TStringList>()) {}
TRpReportFrame::~TRpReportFrame() = default;
TStrings* TRpReportFrame::WebStyle() const { return FWebStyle.get(); }
REF_SETTER(TRpReportFrame, ContentFrame, TRef::Frame)

void TRpReportFrame::Published(TPublished<TRpReportFrame>& P) {
    PublishBorder(P);
    // Makes the page fetch RequestURL into the frame when it loads. If the URL is blank, the
    // export shows a message and writes no loading code.
    P.Boolean("AutoLoad", &TRpReportFrame::AutoLoad, &TRpReportFrame::SetAutoLoad).Default(0);
    P.String("RequestURL", &TRpReportFrame::RequestURL, &TRpReportFrame::SetRequestURL);
    P.String("IndexKeyname", &TRpReportFrame::IndexKeyname, &TRpReportFrame::SetIndexKeyname);
    P.String("ContentFrame", &TRpReportFrame::ContentFrame, &TRpReportFrame::SetContentFrame);
    // "subForm" is exported as an IFRAME and "asNormal" as a DIV. The default is cast because
    // TRpFrameMode is a scoped enum, which does not turn into a number by itself.
    P.Enum("FrameMode", &TRpReportFrame::FrameMode, &TRpReportFrame::SetFrameMode, {"asNormal", "subForm"}).Default(static_cast<Int64>(TRpFrameMode::asNormal));
    // The two minimum sizes limit how far a neighbouring dragging splitter may shrink the frame;
    // DragLimits reads them as its margin.
    P.Integer("MinimumWidth", &TRpReportFrame::MinimumWidth, &TRpReportFrame::SetMinimumWidth).Default(0);
    P.Integer("MinimumHeight", &TRpReportFrame::MinimumHeight, &TRpReportFrame::SetMinimumHeight).Default(0);
    P.Boolean("RoundedCorners", &TRpReportFrame::RoundedCorners, &TRpReportFrame::SetRoundedCorners).Default(0);
    P.Boolean("UseShadow", &TRpReportFrame::UseShadow, &TRpReportFrame::SetUseShadow).Default(0);
    P.Integer("CornerRadius", &TRpReportFrame::CornerRadius, &TRpReportFrame::SetCornerRadius).Default(0);
}

// The finder has no element of its own. It ties together controls named here, and FinderScript
// writes the click functions for its buttons. Both buttons may be TRpWebButton or TRpWebButtonOld,
// but not a menu or a menu option.
REF_SETTER(TRpWebFinder, SearchButton, TRef::ButtonAny)
REF_SETTER(TRpWebFinder, NextButton, TRef::ButtonAny)
REF_SETTER(TRpWebFinder, SearchInput, TRef::Input)
REF_SETTER(TRpWebFinder, SearchCaseCheck, TRef::CheckBox)
REF_SETTER(TRpWebFinder, SearchWordCheck, TRef::CheckBox)
REF_SETTER(TRpWebFinder, SearchJumpCheck, TRef::CheckBox)
REF_SETTER(TRpWebFinder, SearchLabel, TRef::Label)
REF_SETTER(TRpWebFinder, TargetFrame, TRef::Frame)

void TRpWebFinder::Published(TPublished<TRpWebFinder>& P) {
    P.String("SearchButton", &TRpWebFinder::SearchButton, &TRpWebFinder::SetSearchButton);
    P.String("NextButton", &TRpWebFinder::NextButton, &TRpWebFinder::SetNextButton);
    P.String("SearchInput", &TRpWebFinder::SearchInput, &TRpWebFinder::SetSearchInput);
    P.String("SearchCaseCheck", &TRpWebFinder::SearchCaseCheck, &TRpWebFinder::SetSearchCaseCheck);
    P.String("SearchWordCheck", &TRpWebFinder::SearchWordCheck, &TRpWebFinder::SetSearchWordCheck);
    P.String("SearchJumpCheck", &TRpWebFinder::SearchJumpCheck, &TRpWebFinder::SetSearchJumpCheck);
    P.String("SearchLabel", &TRpWebFinder::SearchLabel, &TRpWebFinder::SetSearchLabel);
    P.String("TargetFrame", &TRpWebFinder::TargetFrame, &TRpWebFinder::SetTargetFrame);
    // Shown in the search label when the search is started with an empty text.
    P.String("NoTextErrorMsg", &TRpWebFinder::NoTextErrorMsg, &TRpWebFinder::SetNoTextErrorMsg);
    // Has to agree with the style of the named check box itself. FinderScript uses it to decide
    // whether to read the box's checked property or the data-checked attribute that CheckBoxScript
    // keeps.
    P.Enum("CheckBoxStyle", &TRpWebFinder::CheckBoxStyle, &TRpWebFinder::SetCheckBoxStyle, {"cbHtml", "cbText", "cbImage"})
        .Default(cbHtml);
}

// The index button has to be a plain TRpWebButton. Its click function is written by IndexScript
// under the button's name.
REF_SETTER(TRpWebIndex, IndexButton, TRef::ButtonExact)
REF_SETTER(TRpWebIndex, ContentFrame, TRef::Frame)
REF_SETTER(TRpWebIndex, IndexFrame, TRef::Frame)

void TRpWebIndex::Published(TPublished<TRpWebIndex>& P) {
    P.String("IndexButton", &TRpWebIndex::IndexButton, &TRpWebIndex::SetIndexButton);
    P.String("ContentFrame", &TRpWebIndex::ContentFrame, &TRpWebIndex::SetContentFrame);
    P.String("IndexFrame", &TRpWebIndex::IndexFrame, &TRpWebIndex::SetIndexFrame);
    // Has no check on setting, unlike the three references above it. The export writes no index
    // code while it is blank.
    P.String("IndexControl", &TRpWebIndex::IndexControl, &TRpWebIndex::SetIndexControl);
}

// The extractor copies one page of the content frame into the display frame. Button, input and
// label serve to choose the page and report it.
REF_SETTER(TRpWebPageExtractor, ContentFrame, TRef::Frame)
REF_SETTER(TRpWebPageExtractor, DisplayFrame, TRef::Frame)
REF_SETTER(TRpWebPageExtractor, SelectButton, TRef::ButtonExact)
REF_SETTER(TRpWebPageExtractor, PageInput, TRef::Input)
REF_SETTER(TRpWebPageExtractor, PageLabel, TRef::Label)

void TRpWebPageExtractor::Published(TPublished<TRpWebPageExtractor>& P) {
    P.String("ContentFrame", &TRpWebPageExtractor::ContentFrame, &TRpWebPageExtractor::SetContentFrame);
    P.String("DisplayFrame", &TRpWebPageExtractor::DisplayFrame, &TRpWebPageExtractor::SetDisplayFrame);
    P.String("SelectButton", &TRpWebPageExtractor::SelectButton, &TRpWebPageExtractor::SetSelectButton);
    P.String("PageInput", &TRpWebPageExtractor::PageInput, &TRpWebPageExtractor::SetPageInput);
    P.String("PageLabel", &TRpWebPageExtractor::PageLabel, &TRpWebPageExtractor::SetPageLabel);
}

// The data field has to be a drop list and not an input, because the export calls the list's
// ItemClick function when the page loads.
REF_SETTER(TRpWebCrossTab, ContentFrame, TRef::Frame)
REF_SETTER(TRpWebCrossTab, DisplayFrame, TRef::Frame)
REF_SETTER(TRpWebCrossTab, XTabButton, TRef::ButtonExact)
REF_SETTER(TRpWebCrossTab, DataFieldInput, TRef::DropList)

void TRpWebCrossTab::Published(TPublished<TRpWebCrossTab>& P) {
    P.String("ContentFrame", &TRpWebCrossTab::ContentFrame, &TRpWebCrossTab::SetContentFrame);
    P.String("DisplayFrame", &TRpWebCrossTab::DisplayFrame, &TRpWebCrossTab::SetDisplayFrame);
    P.String("XTabButton", &TRpWebCrossTab::XTabButton, &TRpWebCrossTab::SetXTabButton);
    P.String("DataFieldInput", &TRpWebCrossTab::DataFieldInput, &TRpWebCrossTab::SetDataFieldInput);
    // The row and column fields and the data variable are compared with the ids of the DIVs in the
    // content frame. They are not checked against the controls of this report.
    P.String("RowField", &TRpWebCrossTab::RowField, &TRpWebCrossTab::SetRowField);
    P.String("ColumnField", &TRpWebCrossTab::ColumnField, &TRpWebCrossTab::SetColumnField);
    P.String("DataVariable", &TRpWebCrossTab::DataVariable, &TRpWebCrossTab::SetDataVariable);
    P.String("DisplayTablename", &TRpWebCrossTab::DisplayTablename, &TRpWebCrossTab::SetDisplayTablename);
    P.String("XTabTitle", &TRpWebCrossTab::XTabTitle, &TRpWebCrossTab::SetXTabTitle);
    P.Boolean("DoRowTotals", &TRpWebCrossTab::DoRowTotals, &TRpWebCrossTab::SetDoRowTotals).Default(0);
    P.Boolean("DoColumnTotals", &TRpWebCrossTab::DoColumnTotals, &TRpWebCrossTab::SetDoColumnTotals).Default(0);
    // Chooses where the name of the data field comes from: the text shown in DataFieldInput if
    // set, the fixed DataVariable if not. The export insists on whichever of the two applies.
    P.Boolean("UseDataVarInput", &TRpWebCrossTab::UseDataVarInput, &TRpWebCrossTab::SetUseDataVarInput).Default(0);
    // The colours have no default, so they are written to the file whatever their values.
    P.Integer("HeadingColor", &TRpWebCrossTab::HeadingColor, &TRpWebCrossTab::SetHeadingColor).NoDefault();
    P.Integer("HeadingBackground", &TRpWebCrossTab::HeadingBackground, &TRpWebCrossTab::SetHeadingBackground).NoDefault();
    P.Integer("CellColor", &TRpWebCrossTab::CellColor, &TRpWebCrossTab::SetCellColor).NoDefault();
    P.Integer("CellBackground", &TRpWebCrossTab::CellBackground, &TRpWebCrossTab::SetCellBackground).NoDefault();
    P.Integer("BorderColor", &TRpWebCrossTab::BorderColor, &TRpWebCrossTab::SetBorderColor).NoDefault();
    P.Integer("BorderWidth", &TRpWebCrossTab::BorderWidth, &TRpWebCrossTab::SetBorderWidth).Default(1);
    P.Integer("FontSize", &TRpWebCrossTab::FontSize, &TRpWebCrossTab::SetFontSize).Default(10);
    P.Integer("RowHeight", &TRpWebCrossTab::RowHeight, &TRpWebCrossTab::SetRowHeight).Default(20);
    P.Integer("Padding", &TRpWebCrossTab::Padding, &TRpWebCrossTab::SetPadding).Default(5);
    // Pixel offsets of the finished table inside the display frame, written as left and top of its
    // style.
    P.Integer("TableOffsetX", &TRpWebCrossTab::TableOffsetX, &TRpWebCrossTab::SetTableOffsetX).Default(50);
    P.Integer("TableOffsetY", &TRpWebCrossTab::TableOffsetY, &TRpWebCrossTab::SetTableOffsetY).Default(50);
}

TRpWebCheckBox::TRpWebCheckBox(TComponent* AOwner) : TRpPCheckBox(AOwner) {}
TRpWebCheckBox::~TRpWebCheckBox() = default;

// As with the other web controls, nothing is drawn outside an HTML export; the check box of the
// base class is not printed.
void TRpWebCheckBox::Print(int OfsX, int OfsY) { HandToFilter(this, OfsX, OfsY); }

void TRpWebCheckBox::Published(TPublished<TRpWebCheckBox>& P) {
    P.Enum("CheckBoxStyle", &TRpWebCheckBox::CheckBoxStyle, &TRpWebCheckBox::SetCheckBoxStyle, {"cbHtml", "cbText", "cbImage"})
        .Default(cbHtml);
    // The margins move the text of a cbHtml box, while the native box stays at its place. In the
    // other two styles they move the single element that makes up the control.
    P.Integer("LeftMargin", &TRpWebCheckBox::LeftMargin, &TRpWebCheckBox::SetLeftMargin).Default(0);
    P.Integer("TopMargin", &TRpWebCheckBox::TopMargin, &TRpWebCheckBox::SetTopMargin).Default(0);
    P.String("Text", &TRpWebCheckBox::Text, &TRpWebCheckBox::SetText);
    P.String("CheckedText", &TRpWebCheckBox::CheckedText, &TRpWebCheckBox::SetCheckedText);
    P.String("URLCheckedImage", &TRpWebCheckBox::URLCheckedImage, &TRpWebCheckBox::SetURLCheckedImage);
    P.String("URLUnCheckedImage", &TRpWebCheckBox::URLUnCheckedImage, &TRpWebCheckBox::SetURLUnCheckedImage);
    // Used by Paint to show something at design time. The page takes its pictures from the two
    // URLs above.
    P.String("DesignBMPFile", &TRpWebCheckBox::DesignBMPFile, &TRpWebCheckBox::SetDesignBMPFile);
    PublishBorder(P);
}

void TRpWebCheckBox::Paint() {
    TCanvas* C = Canvas();
    if (!C) return;
    C->SetPen(Pen());
    C->SetBrush(Brush());
    C->SetFont(Font());
    const TRect R = ClientRect();
    C->Rectangle(R.Left, R.Top, R.Right, R.Bottom);
    // The line marks off a square at the right end, as wide as the control is high. The export
    // puts the native check box in that same area, at x + W - H.
    if (FCheckBoxStyle == cbHtml) {
        C->MoveTo(R.Right - R.Height(), R.Top);
        C->LineTo(R.Right - R.Height(), R.Bottom);
    }
    if (FCheckBoxStyle == cbImage) {
        // The picture the designer gave, or word that it is missing; a file that does not load
        // leaves the box as it is.
        if (QFile::exists(FDesignBMPFile)) {
            try {
                // The picture is owned by this block and freed at its end, also when loading
                // throws. Graphic may still be null after loading, so it is tested before drawing.
                TOwned<TPicture> Design = NewOwned<TPicture>();
                Design->LoadFromFile(FDesignBMPFile);
                if (Design->Graphic()) C->Draw(0, 0, Design->Graphic());
            } catch (const Exception&) {
            }
        } else {
            C->TextOut(R.Left + 4, R.Top + 2, u"Not found "_s + FDesignBMPFile);
        }
    } else {
        // The cbHtml and cbText styles both show the unchecked text here, whatever the state of
        // the box.
        C->TextOut(R.Left + 4, R.Top + 2, FText);
    }
    PaintCorners();
}

// The page select writes the click function of the button named here, so it needs the button's
// name to be an identifier.
REF_SETTER(TRpWebPageSelect, PageButton, TRef::ButtonAny)
REF_SETTER(TRpWebPageSelect, PageInput, TRef::Input)
REF_SETTER(TRpWebPageSelect, WebPageLabel, TRef::Label)
REF_SETTER(TRpWebPageSelect, TargetFrame, TRef::Frame)

void TRpWebPageSelect::Published(TPublished<TRpWebPageSelect>& P) {
    P.String("PageButton", &TRpWebPageSelect::PageButton, &TRpWebPageSelect::SetPageButton);
    P.String("PageInput", &TRpWebPageSelect::PageInput, &TRpWebPageSelect::SetPageInput);
    P.String("WebPageLabel", &TRpWebPageSelect::WebPageLabel, &TRpWebPageSelect::SetWebPageLabel);
    P.String("TargetFrame", &TRpWebPageSelect::TargetFrame, &TRpWebPageSelect::SetTargetFrame);
}

TRpWebSplitter::TRpWebSplitter(TComponent* AOwner) : TRpShape(AOwner) {}

// Gives a new splitter a solid white rectangle. SetRpWebColor comes last and colours both brush
// and pen, which makes the outline merge with the bar.
void TRpWebSplitter::AfterConstruction() {
    TRpShape::AfterConstruction();
    SetShape(rpsRectangle);
    Brush()->SetStyle(bsSolid);
    Pen()->SetStyle(psSolid);
    SetRpWebColor(u"#FFFFFF"_s);
}
TRpWebSplitter::~TRpWebSplitter() = default;

// Keeps the text and colours brush and pen alike. A text that does not parse changes nothing.
void TRpWebSplitter::SetRpWebColor(const String& Value) {
    TColor C;
    if (!ParseWebColor(Value, C)) return;
    FRpWebColor = Value;
    Brush()->SetColor(C);
    Pen()->SetColor(C);
}

// A control of another kind will do as the upper limit, because the collapse script reads only the
// top and height of the element with that name.
REF_SETTER(TRpWebSplitter, TopSplitterName, TRef::AnyControl)
REF_SETTER(TRpWebSplitter, LeftFrame, TRef::Frame)
REF_SETTER(TRpWebSplitter, RightFrame, TRef::Frame)
REF_SETTER(TRpWebSplitter, WebStatusLabel, TRef::Label)

void TRpWebSplitter::Print(int OfsX, int OfsY) { HandToFilter(this, OfsX, OfsY); }

// Shape and styles are set again before each drawing, so a value changed through the inherited
// properties does not alter the look of the bar.
void TRpWebSplitter::Paint() {
    SetShape(rpsRectangle);
    Pen()->SetStyle(psSolid);
    Brush()->SetStyle(bsSolid);
    TRpShape::Paint();
}

void TRpWebSplitter::Published(TPublished<TRpWebSplitter>& P) {
    // A marker is exported without handlers, "drag" moves the neighbouring frames, and the other
    // two collapse an area at a click. With "toSplitter" the area ends at the control named in
    // TopSplitterName.
    P.Enum("ActionMode", &TRpWebSplitter::ActionMode, &TRpWebSplitter::SetActionMode, {"marker", "toSplitter", "drag", "click"})
        .Default(marker);
    P.Enum("Direction", &TRpWebSplitter::Direction, &TRpWebSplitter::SetDirection, {"UpDown", "LeftRight"}).Default(UpDown);
    // "isClosed" has an effect for the two collapsing modes only. AcceptControl notes such a
    // splitter so that the page can close it on loading.
    P.Enum("InitialState", &TRpWebSplitter::InitialState, &TRpWebSplitter::SetInitialState, {"isOpen", "isClosed"}).Default(isOpen);
    P.String("TopSplitterName", &TRpWebSplitter::TopSplitterName, &TRpWebSplitter::SetTopSplitterName);
    P.String("LeftFrame", &TRpWebSplitter::LeftFrame, &TRpWebSplitter::SetLeftFrame);
    P.String("RightFrame", &TRpWebSplitter::RightFrame, &TRpWebSplitter::SetRightFrame);
    P.String("Text", &TRpWebSplitter::Text, &TRpWebSplitter::SetText);
    P.String("TextClosed", &TRpWebSplitter::TextClosed, &TRpWebSplitter::SetTextClosed);
    // Written only while it is the bar's colour: a colour given to the brush itself is kept.
    P.String("RpWebColor", &TRpWebSplitter::RpWebColor, &TRpWebSplitter::SetRpWebColor)
        .Stored(std::function<bool(TObject*)>([](TObject* O) {
            // The text is kept out of the file as soon as either brush or pen has another colour,
            // because reading it would set both of them again.
            auto* S = static_cast<TRpWebSplitter*>(O);
            TColor C;
            return !ParseWebColor(S->RpWebColor(), C) || (C == S->Brush()->Color() && C == S->Pen()->Color());
        }));
    P.Integer("FlashColor", &TRpWebSplitter::FlashColor, &TRpWebSplitter::SetFlashColor).NoDefault();
    P.String("WebStatusMessage", &TRpWebSplitter::WebStatusMessage, &TRpWebSplitter::SetWebStatusMessage);
    P.String("WebStatusLabel", &TRpWebSplitter::WebStatusLabel, &TRpWebSplitter::SetWebStatusLabel);
    // For a dragging splitter, 0 in PositionMax means that no upper limit is given. PositionMin
    // raises the lower limit when it is greater than the one found from the neighbours.
    P.Integer("PositionMax", &TRpWebSplitter::PositionMax, &TRpWebSplitter::SetPositionMax).Default(0);
    P.Integer("PositionMin", &TRpWebSplitter::PositionMin, &TRpWebSplitter::SetPositionMin).Default(0);
    PublishBorder(P);
}

TRpWebInput::TRpWebInput(TComponent* AOwner) : TRpWebPrintable(AOwner) {}

void TRpWebInput::Published(TPublished<TRpWebInput>& P) {
    // Written into the value attribute of the INPUT element, escaped, so quotes in it do not end
    // the attribute.
    P.String("InitialValue", &TRpWebInput::InitialValue, &TRpWebInput::SetInitialValue);
    PublishBorder(P);
}

// Takes a list of button names, checked as a whole: the first name that is no button on the first
// band gives a message and the former list stays. During loading the check is skipped, and
// TabsScript later passes over names it cannot resolve.
void TRpWebTabs::SetTabButtons(const String& Value) {
    if (!ComponentState().Contains(csLoading)) {
        TCustomRpReport* R = ReportOf(this);
        for (const String& N : SplitNames(Value)) {
            if (!Matches(FindOnFirstBand(R, N), TRef::Button)) {
                ShowMessage(u"'"_s + N + u"' is not a TRpWebButton control name"_s);
                return;
            }
        }
    }
    FTabButtons = Value;
}

// Here the colour is kept as text only. Parsing serves as the check, and the parsed value is
// thrown away, because the script writes the text itself.
void TRpWebTabs::SetSelectedColor(const String& Value) {
    TColor C;
    if (ParseWebColor(Value, C)) FSelectedColor = Value;
}

void TRpWebTabs::SetSelectedFontColor(const String& Value) {
    TColor C;
    if (ParseWebColor(Value, C)) FSelectedFontColor = Value;
}

void TRpWebTabs::Published(TPublished<TRpWebTabs>& P) {
    P.String("TabButtons", &TRpWebTabs::TabButtons, &TRpWebTabs::SetTabButtons);
    // Counts from 0 over the buttons that were found. A value outside that range leaves the page
    // without a chosen tab at the start.
    P.Integer("InitialTab", &TRpWebTabs::InitialTab, &TRpWebTabs::SetInitialTab).Default(0);
    P.String("SelectedColor", &TRpWebTabs::SelectedColor, &TRpWebTabs::SetSelectedColor);
    P.String("SelectedFontColor", &TRpWebTabs::SelectedFontColor, &TRpWebTabs::SetSelectedFontColor);
}

TRpWebCanvas::TRpWebCanvas(TComponent* AOwner) : TRpWebPrintable(AOwner), FRenderCode(NewOwned<TStringList>()) {}
TRpWebCanvas::~TRpWebCanvas() = default;
TStrings* TRpWebCanvas::RenderCode() const { return FRenderCode.get(); }
void TRpWebCanvas::SetRenderCode(TStrings* Value) { FRenderCode->Assign(Value); }

void TRpWebCanvas::Published(TPublished<TRpWebCanvas>& P) {
    // Lines of script for the canvas. They must define the function named after the control with
    // "Draw" added, because the page calls it on loading.
    P.Object("RenderCode", &TRpWebCanvas::RenderCode, &TRpWebCanvas::SetRenderCode);
    PublishBorder(P);
}

// ---- the export: elements and scripts ----------------------------------------------------------------

namespace {

// A script string literal of a text.
String Q(const String& S) { return u"\""_s + EscapeJS(S) + u"\""_s; }

// A reference to a control as the scripts use it in a function's or a variable's name: a control's
// name is an identifier, and a reference that is none (read unchecked from a damaged or foreign
// report file) counts as unset. Put into the script as it stands, it would break every script of
// the page, or run the file's text as code in the browser.
String ScriptName(const String& Name) {
    // Blanks around the name are dropped first, so " Menu1 " gives Menu1, while "Menu 1" is no
    // identifier and gives an empty text. Callers test for empty and leave out the code that would
    // use the name.
    const String N = Name.trimmed();
    return IsValidIdent(N) ? N : String();
}

// Text from a template: each "@KEY@" of the template replaced by its value, in one pass over the
// template, so that a value holding "@KEY@" (a control's text) is never replaced in its turn.
String Tpl(const char* Text, std::initializer_list<std::pair<const char*, String>> Subs) {
    // At marks how far the template has been copied. In "x@y @N@" the first pair encloses "y ",
    // which is no key, so "x@y " is copied and the search goes on at the second "@", which then
    // opens the real key N.
    const String T = QString::fromUtf8(Text);
    String S;
    S.reserve(T.size());
    qsizetype At = 0;
    while (At < T.size()) {
        const qsizetype Open = T.indexOf(u'@', At);
        const qsizetype Close = Open < 0 ? -1 : T.indexOf(u'@', Open + 1);
        // With no closing "@" left there can be no further key. The rest is copied after the loop.
        if (Close < 0) break;
        const QStringView Key = QStringView(T).mid(Open + 1, Close - Open - 1);
        const auto It = std::find_if(Subs.begin(), Subs.end(), [&](const auto& P) { return Key == QLatin1String(P.first); });
        if (It == Subs.end()) {
            // not a key: the "@" stays, and the second one may open the next key
            S += QStringView(T).mid(At, Close - At);
            At = Close;
            continue;
        }
        S += QStringView(T).mid(At, Open - At);
        // An empty value simply removes the key. Callers use that for optional script lines, which
        // bring their own line end with them.
        S += It->second;
        At = Close + 1;
    }
    S += QStringView(T).mid(At);
    return S;
}

// Adds a script to the page line by line, one list entry per line. A line break at the end of the
// text would give an empty entry, which is dropped.
void Js(TRpGHTMLDocumentFilter* F, const String& Text) {
    QStringList L = Text.split(u'\n');
    if (!L.isEmpty() && L.last().isEmpty()) L.removeLast();
    F->javalist << L;
}

// The text ends in a semicolon, so callers can put further style parts behind it. A pixel width of
// 3 gives "border-width:3px;", and a width of 0 with b_medium gives "border-width:medium;".
String BorderText(TRpWebBorderStyles Style, TColor Color, TRpWebBorderWidths Width, int PixelWidth) {
    return u"border-style:"_s + WebBorderStyleText(Style) + u";border-color:"_s + HTMLColor(Color) + u";border-width:"_s +
           (PixelWidth >= 1 ? String::number(PixelWidth) + u"px;"_s : WebBorderWidthText(Width) + u";"_s);
}

String Visibility(TControl* C) { return C->Visible() ? u"visible"_s : u"hidden"_s; }
// Records the class of the control in the element. The splitter scripts read it to tell frames,
// which are resized, and buttons, which keep their width. The blanks at both ends separate it from
// the neighbouring attributes.
String DataCont(TObject* O) { return u" data-cont=\""_s + O->ClassName() + u"\" "_s; }

// Builds a style rule for the element with the id N. The first part ends at the number, and the
// unit "px" begins the second part, with or without a shadow.
String RoundedRule(const String& N, int R, bool Shadow) {
    // arg applies only to the literal behind the name, so a percent sign could not be replaced
    // inside N. It fills all three places marked %1 with the same radius.
    String S = u"#"_s + N + u"{position: relative;border: 8px solid #666;\t-webkit-border-radius: %1px; -moz-border-radius: %1px;border-radius: %1"_s.arg(R);
    S += Shadow ? u"px;-webkit-box-shadow: 2px 2px 4px #888;-moz-box-shadow: 2px 2px 4px #888;\tbox-shadow: 2px 2px 4px #888;}"_s : u"px;}"_s;
    return S;
}

// Collects statements that the page runs when it has loaded. The order of the calls is the order
// of the list, so code that needs another statement's result has to be added after it.
void AddLoad(TRpGHTMLDocumentFilter* F, const String& S) { F->FDropDownsToLoad << S; }

// Lists and main menus close themselves when the document sees a mouse move. This listener stops
// the event at the element N, so that moving over the list or menu itself does not close it. It is
// needed on each element that belongs to the open part.
void MouseMoveStopper(TRpGHTMLDocumentFilter* F, const String& N) {
    AddLoad(F, u"   document.getElementById(\""_s + N + u"\").addEventListener(\"mousemove\", "_s + N + u"mousemove);"_s);
    Js(F, u"function "_s + N + u"mousemove(e){ e=e || window.event; e.stopPropagation();}"_s);
}

// Opening lines of the page functions. They load the page list if it is empty and give up with a
// message if there still are no pages, which protects the use of plist behind them. ButtonScript
// looks for the "return;" in this text when a menu has to be closed first.
const char* const PagePreamble = R"JS(  if (Target_num_pages == 0) { getDivContents(); }
  if (Target_num_pages == 0) { setStatus(@LBL@, "No pages loaded"); return; }
)JS";

// ---- scripts -------------------------------------------------------------------------------------

void ButtonScript(TRpGHTMLDocumentFilter* F, TRpWebButton* B) {
    // Writes the hover functions and then, depending on the action, the click function. An action
    // that lacks a needed setting gives a message and leaves after the hover part, so the page has
    // no click function for that button.
    const String N = B->Name();
    // The colours become script variables under the button's name, because TabsScript also refers
    // to the BC variable when it resets a tab.
    Js(F, Tpl("var @N@BC = @BC@;\nvar @N@FC = @FC@;", {{"N", N}, {"BC", Q(HTMLColor(B->Color()))}, {"FC", Q(HTMLColor(B->FlashColor()))}}));
    // Writes one hover function, for entering or leaving. Colour is the name of a script variable
    // and goes in without quotes, while Image and Status are texts and are quoted.
    auto Hover = [&](const char* Fn, const String& Image, const String& Colour, const String& Status, bool Show) {
        String S = u"function "_s + N + QLatin1String(Fn) + u"() {\n  var el = document.getElementById("_s + Q(N) + u");\n"_s;
        // A BUTTON element keeps the look the browser gives it. For a DIV the image has
        // precedence, and the colour is used when no image is set.
        if (!B->UseHTMLButton()) {
            if (!Image.isEmpty()) S += u"  if (el) el.style.background = \"url(\" + "_s + Q(Image) + u" + \")\";\n"_s;
            else S += u"  if (el) el.style.backgroundColor = "_s + Colour + u";\n"_s;
        }
        if (!B->WebStatusLabel().trimmed().isEmpty()) S += u"  setStatus("_s + Q(B->WebStatusLabel()) + u", "_s + Q(Status) + u");\n"_s;
        // The hint is shown on entering, if there is one. On leaving it is hidden in every case.
        if (Show && !B->Hint().trimmed().isEmpty()) S += u"  showHint("_s + Q(N) + u", "_s + Q(B->Hint()) + u");\n"_s;
        if (!Show) S += u"  hideHint();\n"_s;
        Js(F, S + u"}"_s);
    };
    Hover("MouseEnter", B->URLOverImage(), N + u"FC"_s, B->WebStatusMessage(), true);
    Hover("MouseLeave", B->URLUpImage(), N + u"BC"_s, String(), false);

    auto* Option = dynamic_cast<TRpWebMenuOption*>(B);
    // The parent's name becomes part of a function name, so it goes through ScriptName. A button
    // that is no menu option, or an option without a usable parent, gets no closing call.
    const String ParentMenu = Option ? ScriptName(Option->ParentMenu()) : String();
    // CloseParent works its way up from submenu to submenu and finally closes the main menu, which
    // hides the whole tree.
    const String Close = !ParentMenu.isEmpty() ? u"  "_s + ParentMenu + u"CloseParent();\n"_s : String();
    const String Disp = B->DisplayControl();
    const String Lbl = Q(B->WebPageLabel());
    const String Pre = Tpl(PagePreamble, {{"LBL", Lbl}});
    String Body;
    switch (B->ButtonAction()) {
        // The hover functions stay. The click function is left to a control that names this
        // button, such as a page select, finder or index.
        case TRpButtonAction::null: return;
        case TRpButtonAction::get:
            if (B->RequestURL().trimmed().isEmpty()) {
                ShowMessage(N + u" has no RequestURL. No code generated."_s);
                return;
            }
            if (Disp.trimmed().isEmpty()) {
                ShowMessage(N + u" has no DisplayControl. No code generated."_s);
                return;
            }
            // Resets page, page count and zoom before the request, since they belong to the report
            // shown until now. ReportCont names the frame the answer goes to, and it is set before
            // the request is sent.
            Body = Tpl(R"JS(  Target_Control = @D@;
  CurrentPage = 1;
  Target_num_pages = 0;
  CurrentZoom = 1.0;
  CurrentRequestURL = @U@;
@STATUS@  ReportCont = @D@;
  initHTTPRequest();
  xmlhttp.open("GET", @U@, true);
  xmlhttp.setRequestHeader("Content-Type", "utf8");
  xmlhttp.send();
)JS",
                       {{"D", Q(Disp)}, {"U", Q(B->RequestURL())},
                        {"STATUS", B->WebPageLabel().trimmed().isEmpty() ? String() : u"  setStatus("_s + Lbl + u", \"Page 1\");\n"_s}});
            break;
        case TRpButtonAction::post: {
            // The names were checked when they were set, but not while loading, so an empty list
            // is tested again here.
            const QStringList Inputs = SplitNames(B->WebInputName());
            if (B->RequestURL().trimmed().isEmpty()) {
                ShowMessage(N + u" has no RequestURL. No code generated."_s);
                return;
            }
            if (Inputs.isEmpty()) {
                ShowMessage(N + u" has no inputs. No code generated."_s);
                return;
            }
            // The callback is a function of its own because makePost receives it by name. It puts
            // the answer into the frame that ReportCont names at that moment.
            Js(F, Tpl(R"JS(function @N@PostCallback() {
  if (xmlhttp.readyState == 4 && xmlhttp.status == 200) {
    var rc = document.getElementById(ReportCont);
    if (rc) rc.innerHTML = xmlhttp.responseText;
  }
})JS",
                      {{"N", N}}));
            // Builds a form body out of the inputs: Name with "Ann" and City with "Rome" give
            // "Name=Ann&City=Rome&". Names and values are both encoded, so an "&" in a value does
            // not split it.
            Body = u"  var sendstr = \"\";\n"_s;
            for (int i = 0; i < Inputs.size(); ++i)
                Body += Tpl("  var v@I@ = getInputValue(@M@);\n  v@I@ = encodeURIComponent(v@I@);\n  sendstr = sendstr + encodeURIComponent(@M@) + \"=\" + v@I@ + \"&\";\n",
                            {{"I", String::number(i)}, {"M", Q(Inputs[i])}});
            // First cuts off the last "&" of the body. The page state is then reset, and
            // CurrentRequestURL is cleared because this report did not come from a GET address.
            // The request is sent last.
            Body += Tpl(R"JS(  sendstr = sendstr.substring(0, sendstr.length - 1);
  ReportCont = @D@;
  var rc = document.getElementById(ReportCont);
  if (rc) rc.scrollTop = 0;
  setStatus("pagelabel", "Page 1");
  Target_Control = @D@;
  CurrentPage = 1;
  Target_num_pages = 0;
  CurrentRequestURL = "";
  makePost(@U@, sendstr, @N@PostCallback);
)JS",
                        {{"D", Q(Disp)}, {"U", Q(B->RequestURL())}, {"N", N}});
            break;
        }
        case TRpButtonAction::inWindow:
            // With the default settings the window features read "left=100,scrollbars=yes,
            // top=100, width=400, height=400". The URL also serves as the window's name, so a
            // second click uses the same window again.
            Body = u"  window.open("_s + Q(B->RequestURL()) + u", "_s + Q(B->RequestURL()) + u", "_s +
                   Q(u"left=%1,scrollbars=yes, top=%2, width=%3, height=%4"_s.arg(B->ReportWindowLeft())
                         .arg(B->ReportWindowTop())
                         .arg(B->ReportWindowWidth())
                         .arg(B->ReportWindowHeight())) +
                   u");\n"_s;
            break;
        case TRpButtonAction::first:
            // CurrentPage counts from 1 and plist from 0, hence the "- 1" here and in the other
            // page actions.
            Body = Pre + u"  CurrentPage = 1;\n  plist[CurrentPage-1].scrollIntoView();\n  setStatus("_s + Lbl + u", \"Page 1\");\n"_s;
            break;
        case TRpButtonAction::prev:
            // Math.max holds the page at 1, so on the first page the button scrolls to its top
            // again.
            Body = Pre + u"  CurrentPage = Math.max(CurrentPage - 1, 1);\n  plist[CurrentPage-1].scrollIntoView();\n  setStatus("_s + Lbl +
                   u", \"Page \" + CurrentPage);\n"_s;
            break;
        case TRpButtonAction::next:
            // On the last page the function returns before CurrentPage changes, so the number
            // cannot run past the end of plist.
            Body = Pre + u"  if (CurrentPage + 1 > Target_num_pages) return;\n  CurrentPage = CurrentPage + 1;\n"
                         u"  plist[CurrentPage-1].scrollIntoView();\n  setStatus("_s + Lbl + u", \"Page \" + CurrentPage);\n"_s;
            break;
        case TRpButtonAction::last:
            Body = Pre + u"  CurrentPage = Target_num_pages;\n  plist[CurrentPage-1].scrollIntoView();\n  setStatus("_s + Lbl +
                   u", \"Page \" + CurrentPage + \" (last)\");\n"_s;
            break;
        case TRpButtonAction::zoom:
            // Asks the filter for the shared zoom functions that this click calls, such as scaleV
            // and scaleF.
            F->zoomCode = true;
            // The sizes in the page are already scaled, so the step is taken relative to
            // CurrentZoom. Going from 100 to 150 writes 150 into zoomInput, and then from 150 to
            // 75 writes 0.75 / 1.5 = 50. After the loop the input gets the wanted percentage back,
            // and CurrentZoom is kept for the next step.
            Body = Tpl(R"JS(  var p = parseFloat(getInputValue(@I@));
  if (isNaN(p) || p <= 0) return;
  var cscale = (p / 100) / CurrentZoom;
  setInputValue("zoomInput", Math.round(cscale * 100));
  var dc = document.getElementById(@D@);
  if (dc) {
    var kids = dc.children;
    for (var i = 0; i < kids.length; i++) {
      var k = kids[i];
      if (k.tagName != "DIV" && k.tagName != "A" && k.tagName != "P") continue;
      k.style.left = scaleV(numericStyleVal(k.style.left), @I@);
      k.style.top = scaleV(numericStyleVal(k.style.top), @I@);
      k.style.height = scaleV(numericStyleVal(k.style.height), @I@);
      k.style.width = scaleV(numericStyleVal(k.style.width), @I@);
      k.style.fontSize = scaleF(numericStyleVal(k.style.fontSize), @I@);
    }
  }
  CurrentZoom = p / 100;
  setInputValue("zoomInput", Math.round(p));
)JS",
                       {{"I", Q(B->WebInputName().trimmed())}, {"D", Q(Disp)}});
            break;
        case TRpButtonAction::scripted:
            // The lines are copied unchanged and nothing is wrapped around them. For a menu option
            // this also means that the script itself has to close the menu.
            for (int i = 0; i < B->ClickScript()->Count(); ++i) F->javalist << B->ClickScript()->Strings(i);
            return;
        case TRpButtonAction::testEcho:
            // The name is escaped for HTML first and then quoted for the script, in the reverse
            // order of how the browser takes the two apart.
            Body = u"  var d = document.getElementById("_s + Q(Disp) + u");\n  if (d) d.innerHTML += "_s + Q(EscapeHTML(N) + u" was clicked<br>"_s) +
                   u";\n"_s;
            break;
    }
    // Opening a window leaves the menu as it is. In the other actions that come this far, the menu
    // closes at the end and also before an early "return;", which turns into "{
    // Menu1CloseParent(); return; }" for a parent called Menu1.
    const bool Closes = B->ButtonAction() != TRpButtonAction::inWindow;
    // A menu option closes its menu after its action; the page actions that return early close it first.
    if (Closes && !Close.isEmpty()) Body = Body.replace(u"return;"_s, u"{ "_s + Close.trimmed() + u" return; }"_s) + Close;
    Js(F, u"function "_s + N + u"Click() {\n"_s + Body + u"}"_s);
}

// Writes the variables and functions of one menu. It relies on the name lists that Prepare has
// collected; with empty lists the menu still opens, but shows nothing.
void MenuScript(TRpGHTMLDocumentFilter* F, TRpWebMenu* M) {
    const String N = M->Name();
    const bool Sub = M->MenuMode() == subMenu;
    // The lists end in a comma, and SkipEmptyParts keeps that from giving a nameless child.
    QStringList Kids = M->MenuOptions().split(u',', Qt::SkipEmptyParts);
    QStringList Subs = M->SubMenus().split(u',', Qt::SkipEmptyParts);
    QStringList Siblings;
    // Submenus of the same parent open in the same area, so opening one has to close the others.
    // Their names come from the parent's list, with this menu left out. A parent that cannot be
    // found gives no siblings.
    if (Sub) {
        if (auto* Parent = dynamic_cast<TRpWebMenu*>(FindOnFirstBand(ReportOf(M), M->ParentMenu())))
            for (const String& S : Parent->SubMenus().split(u',', Qt::SkipEmptyParts))
                if (const String Sibling = ScriptName(S); !Sibling.isEmpty() && Sibling != N) Siblings << Sibling;
    }
    auto Array = [](const QStringList& L) {
        QStringList Q_;
        for (const String& S : L) Q_ << Q(S);
        return u"["_s + Q_.join(u", "_s) + u"]"_s;
    };
    String CloseSiblings;
    // The call is made only if the function exists in the page, since a missing one would stop the
    // click with an error.
    for (const String& S : Siblings) CloseSiblings += u"  if (typeof "_s + S + u"Close == \"function\") "_s + S + u"Close();\n"_s;
    // A click toggles the menu. A main menu stacks its children under itself: at top 10 and height
    // 20 the first goes to 31, and with children 20 high and a border of 1 the next goes to 52. A
    // submenu starts at its own top and moves them to the right by its width and border. Close
    // hides the children and then closes the submenus through their own Close functions, so a
    // whole tree folds up.
    Js(F, Tpl(R"JS(var @N@Closed = true;
var @N@Expanded = 0;
var @N@Subs = [];
var @N@Submnus = [];
var @N@Kids = @KIDS@;
var @N@SubNames = @SUBS@;
function @N@Click() {
  if (!@N@Closed) { @N@Close(); return; }
  var me = document.getElementById(@QN@);
  if (!me) return;
  var top = numericStyleVal(me.style.top);
  var height = numericStyleVal(me.style.height);
  var left = numericStyleVal(me.style.left);
  var width = numericStyleVal(me.style.width);
  var ch = @CH@;
  @N@Subs = [];
  @N@Submnus = [];
@SIBLINGS@  for (var i = 0; i < @N@Kids.length; i++) {
    var k = document.getElementById(@N@Kids[i]);
    if (!k) continue;
    k.style.top = ch + "px";
    ch += numericStyleVal(k.style.height) + @BW@;
    k.style.left = (@LEFT@) + "px";
    k.style.visibility = "visible";
    @N@Subs.push(@PUSH@);
    if (@N@SubNames.indexOf(@N@Kids[i]) >= 0) @N@Submnus.push(@N@Kids[i]);
  }
  @N@Closed = false;
}
var @N@BC = @BC@;
var @N@FC = @FC@;
function @N@MouseEnter() {
  var el = document.getElementById(@QN@);
  if (el) el.style.backgroundColor = @N@FC;
@ENTER@}
function @N@MouseLeave() {
  var el = document.getElementById(@QN@);
  if (el) el.style.backgroundColor = @N@BC;
@LEAVE@  hideHint();
}
function @N@Close() {
  for (var i = 0; i < @N@Kids.length; i++) {
    var k = document.getElementById(@N@Kids[i]);
    if (k) k.style.visibility = "hidden";
  }
  for (var j = 0; j < @N@SubNames.length; j++) {
    var f = window[@N@SubNames[j] + "Close"];
    if (typeof f == "function") f();
  }
  @N@Closed = true;
}
function @N@CloseParent() {
  @CLOSEPARENT@
})JS",
              {{"N", N},
               {"QN", Q(N)},
               {"KIDS", Array(Kids)},
               {"SUBS", Array(Subs)},
               {"CH", Sub ? u"top"_s : u"top + height + 1"_s},
               {"SIBLINGS", CloseSiblings},
               {"BW", String::number(M->BorderPixelWidth())},
               {"LEFT", Sub ? u"left + width + "_s + String::number(M->BorderPixelWidth()) : u"left"_s},
               {"PUSH", Sub ? N + u"Kids[i]"_s : u"k"_s},
               {"BC", Q(HTMLColor(M->Color()))},
               {"FC", Q(HTMLColor(M->FlashColor()))},
               {"ENTER", (M->WebStatusLabel().trimmed().isEmpty() ? String() : u"  setStatus("_s + Q(M->WebStatusLabel()) + u", "_s + Q(M->WebStatusMessage()) + u");\n"_s) +
                             (M->Hint().trimmed().isEmpty() ? String() : u"  showHint("_s + Q(N) + u", "_s + Q(M->Hint()) + u");\n"_s)},
               {"LEAVE", M->WebStatusLabel().trimmed().isEmpty() ? String() : u"  setStatus("_s + Q(M->WebStatusLabel()) + u", \" \");\n"_s},
               {"CLOSEPARENT", Sub && !ScriptName(M->ParentMenu()).isEmpty()
                                   ? u"if (typeof "_s + ScriptName(M->ParentMenu()) + u"CloseParent == \"function\") "_s + ScriptName(M->ParentMenu()) +
                                         u"CloseParent(); else "_s + N + u"Close();"_s
                                   : N + u"Close();"_s}}));
}

void DropListScript(TRpGHTMLDocumentFilter* F, TRpWebDropList* D) {
    // Reset also serves as the document's mousemove listener. It then receives an event in place
    // of a text, and its first line turns that into "hidden", which folds the list. The item
    // elements are found by the control's name plus "i" and the index, the same ids LabelElement
    // gives them. The number of items is fixed at export.
    Js(F, Tpl(R"JS(function @N@Click() { @N@Reset("visible"); }
var seltxt = "";
function @N@ItemClick(inum) {
  var it = document.getElementById(@QN@ + "i" + inum);
  if (!it) return;
  // the item's own text: a hidden item (an item chosen while the list is folded, as the page's
  // load does for a cross tab) has no rendered text
  seltxt = it.textContent;
  setText(@QN@, seltxt);
  @N@Reset("hidden");
}
function @N@Reset(vval) {
  if (vval != "hidden" && vval != "visible") vval = "hidden";
  for (var i = 0; i < @COUNT@; i++) {
    var it = document.getElementById(@QN@ + "i" + i);
    if (it) it.style.visibility = vval;
  }
}
function @N@ItemMouseEnter(n) {
  var it = document.getElementById(@QN@ + "i" + n);
  if (it) it.style.backgroundColor = @FLASH@;
}
function @N@ItemMouseLeave(n) {
  var it = document.getElementById(@QN@ + "i" + n);
  if (it) it.style.backgroundColor = @BACK@;
}
function @N@MouseEnter() {}
function @N@MouseLeave() {})JS",
              {{"N", D->Name()}, {"QN", Q(D->Name())}, {"COUNT", String::number(D->Items()->Count())},
               {"FLASH", Q(HTMLColor(D->ContentFlashColor()))}, {"BACK", Q(HTMLColor(D->Color()))}}));
}

void DataScript(TRpGHTMLDocumentFilter* F, TRpWebData* D) {
    // The names of days and months are shared by the date controls of the page, so the flag lets
    // them be written once per filter.
    if (!F->DoneWebData) {
        F->DoneWebData = true;
        Js(F, R"JS(var daynames = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];
var monthnames = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];)JS");
    }
    String Value;
    // Each case gives a script expression, not a finished text: the date is worked out in the
    // browser. Value has to be set for each data type, because it is put into an assignment below.
    switch (D->DataType()) {
        // The script counts months from 0, hence the "+ 1": 5 March 2024 gives "5/3/2024". Where
        // month names are used, the number is the index as it is.
        case wShortDate: Value = u"currentdate.getDate() + \"/\" + (currentdate.getMonth() + 1) + \"/\" + currentdate.getFullYear()"_s; break;
        case wLongDate:
            Value = u"daynames[currentdate.getDay()] + \" \" + currentdate.getDate() + \" \" + monthnames[currentdate.getMonth()] + \" \" + currentdate.getFullYear()"_s;
            break;
        case wFullDateTime:
            Value = u"daynames[currentdate.getDay()] + \" \" + currentdate.getDate() + \" \" + monthnames[currentdate.getMonth()] + \" \" + "
                    "currentdate.getFullYear() + \" \" + currentdate.getHours() + \":\" + currentdate.getMinutes()"_s;
            break;
        case wTimehhmm: Value = u"currentdate.getHours() + \":\" + currentdate.getMinutes()"_s; break;
        case wTimehhmmss: Value = u"currentdate.getHours() + \":\" + currentdate.getMinutes() + \":\" + currentdate.getSeconds()"_s; break;
        case wDay: Value = u"daynames[currentdate.getDay()]"_s; break;
        case wMonth: Value = u"monthnames[currentdate.getMonth()]"_s; break;
        case wLocale: Value = u"currentdate.toLocaleString()"_s; break;
    }
    // The function reads the clock anew on each call, so the page can run it once on loading and
    // again through setInterval.
    Js(F, Tpl("function @N@setData() {\n  var currentdate = new Date();\n  var datetime = @V@;\n  setText(@QN@, datetime);\n}",
              {{"N", D->Name()}, {"QN", Q(D->Name())}, {"V", Value}}));
}

void DropDownScript(TRpGHTMLDocumentFilter* F, TRpDropDown* D) {
    const bool FromFile = D->DropDownLoadMethod() == lm_fromFile;
    // Opening shows the panel and moves the controls that start at or below the bottom edge down
    // by DropHeight; closing moves them back. With the bottom at 60 and a height of 100, a control
    // at 70 goes to 170 and returns to 70. The panel itself also carries the class rpcontrol and
    // is left out, or it would move away from its control.
    Js(F, Tpl(R"JS(function @N@Click() {
  var me = document.getElementById(@QN@);
  var panel = document.getElementById(@QN@ + "Cont");
  if (!me || !panel) return;
  var sign;
  if (panel.style.visibility == "hidden") {
    panel.style.visibility = "visible";
    me.innerHTML = @OPEN@;
    sign = 1;
@SRC@  } else {
    panel.style.visibility = "hidden";
    me.innerHTML = @CLOSED@;
    sign = -1;
  }
  var bottom = numericStyleVal(me.style.top) + numericStyleVal(me.style.height);
  var els = document.getElementsByClassName("rpcontrol");
  for (var i = 0; i < els.length; i++) {
    var e = els[i];
    if (e === panel) continue;
    var t = numericStyleVal(e.style.top);
    if (t >= bottom) e.style.top = (t + sign * @H@) + "px";
  }
})JS",
              {{"N", D->Name()}, {"QN", Q(D->Name())}, {"OPEN", Q(D->HTMLOpen())}, {"CLOSED", Q(D->HTMLClosed())},
               {"H", String::number(D->DropHeight())},
               {"SRC", FromFile ? u"    panel.src = "_s + Q(D->URLDropdownContent()) + u";\n"_s : String()}}));
    // For a panel filled from a file, the closed markup is put in when the page loads. In the
    // other cases the element starts out with the control's caption.
    if (FromFile) AddLoad(F, u"   document.getElementById("_s + Q(D->Name()) + u").innerHTML = "_s + Q(D->HTMLClosed()) + u";"_s);
}

void FrameLoadScript(TRpGHTMLDocumentFilter* F, TRpReportFrame* R) {
    // Uses a request object of its own and not the page's shared xmlhttp, so several frames can
    // load at the same time without replacing each other's request.
    Js(F, Tpl(R"JS(function @N@LoadContent() {
  CurrentPage = 1;
  var req = new XMLHttpRequest();
  req.onreadystatechange = function() {
    if (req.readyState == 4 && req.status == 200) {
      var fr = document.getElementById(@QN@);
      if (fr) fr.innerHTML = req.responseText;
    }
  };
  req.open("GET", @U@, true);
  req.setRequestHeader("Content-Type", "utf8");
  req.send();
})JS",
              {{"N", R->Name()}, {"QN", Q(R->Name())}, {"U", Q(R->RequestURL())}}));
}

void CheckBoxScript(TRpGHTMLDocumentFilter* F, TRpWebCheckBox* C) {
    // A cbHtml box is a native INPUT that keeps its own state, so it needs no click function.
    if (C->CheckBoxStyle() == cbHtml) return;
    const bool Image = C->CheckBoxStyle() == cbImage;
    // The state lives in the data-checked attribute, which AcceptControl writes with the starting
    // value. A click changes the look and then the attribute, and FinderScript reads the same
    // attribute for its word check.
    Js(F, Tpl(R"JS(function @N@Click() {
  var el = document.getElementById(@QN@);
  if (!el) return;
  if (el.getAttribute("data-checked") == "checked") {
    @OFF@;
    el.setAttribute("data-checked", "unchecked");
  } else {
    @ON@;
    el.setAttribute("data-checked", "checked");
  }
})JS",
              {{"N", C->Name()},
               {"QN", Q(C->Name())},
               {"OFF", Image ? u"el.style.background = \"url(\" + "_s + Q(C->URLUnCheckedImage()) + u" + \")\""_s : u"setText("_s + Q(C->Name()) + u", "_s + Q(C->Text()) + u")"_s},
               {"ON", Image ? u"el.style.background = \"url(\" + "_s + Q(C->URLCheckedImage()) + u" + \")\""_s : u"setText("_s + Q(C->Name()) + u", "_s + Q(C->CheckedText()) + u")"_s}}));
}

void PageSelectScript(TRpGHTMLDocumentFilter* F, TRpWebPageSelect* S) {
    // The function is written under the button's name, not the page select's. The button should
    // therefore have the "null" action: if it writes a click function too, the one written later
    // in the page counts.
    const String Button = ScriptName(S->PageButton());
    if (Button.isEmpty()) return;
    // The number is brought into the range of the loaded pages: an empty input gives 1, and 12 in
    // a report of 10 pages gives 10, which is also shown in the input. The opening lines have
    // already made sure that there is a page to scroll to.
    Js(F, Tpl(R"JS(function @B@Click() {
@PRE@  var n = parseInt(getInputValue(@I@), 10);
  if (isNaN(n)) { n = 1; setInputValue(@I@, n); }
  if (n < 1) n = 1;
  if (n > Target_num_pages) { n = Target_num_pages; setInputValue(@I@, n); }
  CurrentPage = n;
  plist[n - 1].scrollIntoView();
  setStatus(@LBL@, "Page " + n);
})JS",
              {{"B", Button}, {"PRE", Tpl(PagePreamble, {{"LBL", Q(S->WebPageLabel())}})}, {"I", Q(S->PageInput())},
               {"LBL", Q(S->WebPageLabel())}}));
}

void FinderScript(TRpGHTMLDocumentFilter* F, TRpWebFinder* W) {
    // Both names become parts of function names. Without a usable search button there is nothing
    // to start the search, so no code is written at all.
    const String Search = ScriptName(W->SearchButton()), Next = ScriptName(W->NextButton());
    if (Search.isEmpty()) return;
    // With a separate button for the next hit, the search button starts a new search at each
    // click. Without one, a repeated click on the same text steps through the hits.
    const bool HasNext = !Next.isEmpty();
    // Stays empty if no word check box is named, and the script then keeps the "open" match type.
    // Otherwise a ticked box switches to "def" just before the search.
    String WordCheck;
    if (!W->SearchWordCheck().trimmed().isEmpty())
        WordCheck = W->CheckBoxStyle() != cbHtml
                        ? u"  var wc = document.getElementById("_s + Q(W->SearchWordCheck()) + u");\n  if (wc && wc.getAttribute(\"data-checked\") == \"checked\") RpWHilitor.setMatchType(\"def\");\n"_s
                        : u"  var wc = document.getElementById("_s + Q(W->SearchWordCheck()) + u");\n  if (wc && wc.checked) RpWHilitor.setMatchType(\"def\");\n"_s;
    // The variables carry no control name and are shared by the page, which lets the button for
    // the next hit use the results of the search button. gotoNextHit goes round in a circle: after
    // hit 3 of 3 the index becomes (2 + 1) % 3 = 0, shown as "hit 1 of 3". The match type has to
    // be set before apply, which fills searchHits and returns the count.
    Js(F, Tpl(R"JS(var searchHits = [];
var currentHit = 0;
var currSearchText = "";
var RpWHilitor = null;
function resetSearch() {
  searchHits.length = 0;
  currentHit = 0;
  currSearchText = "";
  setStatus(@LBL@, "");
}
function gotoNextHit() {
  if (searchHits.length == 0) return;
  currentHit = (currentHit + 1) % searchHits.length;
  searchHits[currentHit].scrollIntoView();
  setStatus(@LBL@, "hit " + (currentHit + 1) + " of " + searchHits.length);
}
function @B@Click() {
  if (typeof Hilitor != "function") return;
  // a missing search box reads as 0, a typed "0" is a text like any other
  var stext = document.getElementById(@I@) ? String(getInputValue(@I@)) : "";
  if (stext == "") { setStatus(@LBL@, @ERR@); return; }
@AGAIN@  RpWHilitor = new Hilitor(@T@, "EM", searchHits);
  RpWHilitor.setMatchType("open");
@WORD@  currSearchText = stext;
  currentHit = 0;
  var n = RpWHilitor.apply(stext);
  setStatus(@LBL@, " found " + n);
  if (searchHits.length > 0) searchHits[0].scrollIntoView();
})JS",
              {{"B", Search}, {"LBL", Q(W->SearchLabel())}, {"I", Q(W->SearchInput())}, {"ERR", Q(W->NoTextErrorMsg())},
               {"T", Q(W->TargetFrame())},
               {"WORD", WordCheck},
               // searched again, the same text goes to the next hit, unless the hits went with the report
               // they were in (another one loaded into the frame): that one is searched
               {"AGAIN", HasNext ? String() : u"  if (stext == currSearchText && searchHits.length > 0 && document.body.contains(searchHits[0])) { gotoNextHit(); return; }\n"_s}}));
    // The next button gets its hover functions here as well as its click, so that hovering
    // explains the button in the search label.
    if (HasNext)
        Js(F, Tpl(R"JS(function @B@MouseEnter() { setStatus(@LBL@, "Move to search text"); }
function @B@MouseLeave() { setStatus(@LBL@, ""); }
function @B@Click() { gotoNextHit(); })JS",
                  {{"B", Next}, {"LBL", Q(W->SearchLabel())}}));
}

void IndexScript(TRpGHTMLDocumentFilter* F, TRpWebIndex* W) {
    // Becomes part of a function and a variable name. AcceptControl calls this function only if it
    // is a usable identifier.
    const String IndexFrame = ScriptName(W->IndexFrame());
    // The button may be missing. The frame's click handler is written all the same, so an index
    // made in another way can still be used.
    if (const String Button = ScriptName(W->IndexButton()); !Button.isEmpty())
        Js(F, Tpl("function @B@Click() { makeIndex(@C@, @I@, @K@, false); }",
                  {{"B", Button}, {"C", Q(W->ContentFrame())}, {"I", Q(W->IndexFrame())}, {"K", Q(W->IndexControl())}}));
    // The finished statement doubles as the mark that this frame has its handler. A second index
    // control for the same frame finds it in the list and leaves, which keeps one click from being
    // handled twice.
    const String Listener = u"   document.getElementById("_s + Q(IndexFrame) + u").addEventListener(\"click\", "_s + IndexFrame + u"Click);"_s;
    if (F->FDropDownsToLoad.contains(Listener)) return;
    AddLoad(F, Listener);
    // A click is turned into a height inside the scrolled frame and from there into an index
    // entry. Equal names are told apart by their rank: for a sorted index A, A, B and a click on
    // the second A, nth is 1, and the search in indNames passes over the first A. The content is
    // scrolled to 25 pixels above the place found, and the former mark is removed before the new
    // one is kept.
    Js(F, Tpl(R"JS(var @IF@Marked = null;
function @IF@Click(e) {
  e = e || window.event;
  var fr = document.getElementById(@I@);
  var cont = document.getElementById(@C@);
  if (!fr || !cont) return;
  var y = e.clientY - fr.getBoundingClientRect().top + fr.scrollTop;
  var el = getHits(fr, y);
  if (!el) return;
  var name = sindNames[selIndex];
  // the k-th of equal names in the sorted index is the k-th of them in the report (namesakes)
  var nth = 0;
  for (var s = 0; s < selIndex; s++) if (sindNames[s] == name) nth++;
  var pos = -1;
  for (var u = 0; u < indNames.length && pos < 0; u++) if (indNames[u] == name && nth-- == 0) pos = u;
  if (pos < 0) return;
  cont.scrollTop = numericStyleVal(indYs[pos]) - 25;
  if (@IF@Marked) @IF@Marked.style.backgroundColor = "transparent";
  el.style.backgroundColor = "#F0C0C0";
  @IF@Marked = el;
})JS",
              {{"IF", IndexFrame}, {"I", Q(IndexFrame)}, {"C", Q(W->ContentFrame())}}));
}

void ExtractorScript(TRpGHTMLDocumentFilter* F, TRpWebPageExtractor* W) {
    // The page function takes its control names as parameters, so one copy serves all extractors,
    // and each button's click passes its own names.
    if (!F->DoneExtractPage) {
        F->DoneExtractPage = true;
        // A page consists of the DIVs whose top lies between its start and the start of the next.
        // With pages at 0, 1000 and 2000, page 2 takes tops from 1000 up to, but not including,
        // 2000, and a DIV at 1250 is copied to 250. The last page has no lower bound. Clones are
        // used, so the source frame keeps its content.
        Js(F, R"JS(function extractPage(plabel, pinput, srcframe, targframe) {
  if (Target_num_pages == 0) { Target_Control = srcframe; getDivContents(); }
  if (Target_num_pages == 0) { setStatus(plabel, "No pages loaded"); return; }
  var n = parseInt(getInputValue(pinput), 10);
  if (isNaN(n)) { n = 1; setInputValue(pinput, n); }
  if (n < 1) n = 1;
  if (n > Target_num_pages) { n = Target_num_pages; setInputValue(pinput, n); }
  var src = document.getElementById(srcframe);
  var targ = document.getElementById(targframe);
  if (!src || !targ) return;
  var top = numericStyleVal(plist[n - 1].style.top);
  var bottom = n < plist.length ? numericStyleVal(plist[n].style.top) : Infinity;
  targ.innerHTML = "";
  var divs = src.getElementsByTagName("DIV");
  for (var i = 0; i < divs.length; i++) {
    var t = numericStyleVal(divs[i].style.top);
    if (t >= top && t < bottom) {
      var c = divs[i].cloneNode(true);
      c.style.top = (t - top) + "px";
      targ.appendChild(c);
    }
  }
  setStatus(plabel, "Page " + n);
})JS");
    }
    // Without a usable button name the shared function is still written, but nothing in the page
    // calls it for this extractor.
    if (const String Button = ScriptName(W->SelectButton()); !Button.isEmpty())
        Js(F, Tpl("function @B@Click() { extractPage(@L@, @I@, @C@, @D@); }",
                  {{"B", Button}, {"L", Q(W->PageLabel())}, {"I", Q(W->PageInput())}, {"C", Q(W->ContentFrame())},
                   {"D", Q(W->DisplayFrame())}}));
}

void CrossTabScript(TRpGHTMLDocumentFilter* F, TRpWebCrossTab* X) {
    // One border text for the table, its cells and its headings, such as "1px solid" followed by
    // the colour.
    const String Border = String::number(X->BorderWidth()) + u"px solid "_s + HTMLColor(X->BorderColor());
    // The style rules are written with the first cross table that is exported and apply to table,
    // td and th in general. Colours, font size and padding of a further cross table on the page
    // therefore do not come into play.
    if (!F->DoneCrossTab) {
        F->DoneCrossTab = true;
        F->FStylesheet << u" table { border: "_s + Border + u"; border-collapse:collapse; font-size:"_s + String::number(X->FontSize()) + u"pt;}"_s
                       << u" td {align:right;  border: "_s + Border + u"; padding: "_s + String::number(X->Padding()) + u"px; }"_s
                       << u" th { height: "_s + String::number(X->RowHeight()) + u"px; color:"_s + HTMLColor(X->HeadingColor()) +
                              u"; background-color:"_s + HTMLColor(X->HeadingBackground()) + u"; border: "_s + Border + u"; padding: "_s +
                              String::number(X->Padding()) + u"px; }"_s
                       << u" "_s;
        // The k-th row, column and data value found in the source belong together. Rows A, A, B
        // with columns X, Y, X and values 1, 2, 3 give A: 1, 2 and B: 3, 0; the row totals are 3
        // and 3, the column totals 4 and 2, and the corner 6. Totals take one extra line or column
        // at the end of the data. Names and title are escaped before they go into the table's
        // markup.
        Js(F, R"JS(var xtabRownames = [];
var xtabRowfield = "";
var xtabColnames = [];
var xtabColfield = "";
var xtabnumrows = 0;
var xtabnumcols = 0;
var xtabDatafield = "";
var xtabData = [];
var maxcolw = 0;
var xtabfontsize = 10;
var xtabTitle = "(xtabTitle is unset)";
function numval(ns) {
  var s = String(ns);
  // the whole part: up to the decimal point, or the decimal comma of a Russian report
  var dot = s.search(/[.,]/);
  if (dot >= 0) s = s.substring(0, dot);
  var d = s.replace(/[^0-9-]/g, "");
  var v = parseInt(d, 10);
  return isNaN(v) ? 0 : v;
}
function doXtab(srcId, dispId, tableName, rowTotals, colTotals, offX, offY, dataInput) {
  var src = document.getElementById(srcId);
  var disp = document.getElementById(dispId);
  if (!src || !disp) return;
  if (dataInput != "") {
    xtabDatafield = getText(dataInput);
    if (String(xtabDatafield).indexOf("Select") >= 0) { disp.innerHTML = "<p>Please select a variable to analyse</p>"; return; }
  }
  xtabRownames = []; xtabColnames = []; xtabData = [];
  var divs = src.getElementsByTagName("DIV");
  var rows = [], cols = [], vals = [];
  for (var i = 0; i < divs.length; i++) {
    var t = getContText(divs[i]);
    if (divs[i].id == xtabRowfield) { rows.push(t); if (xtabRownames.indexOf(t) < 0) xtabRownames.push(t); }
    else if (divs[i].id == xtabColfield) { cols.push(t); if (xtabColnames.indexOf(t) < 0) xtabColnames.push(t); }
    else if (divs[i].id == xtabDatafield) vals.push(numval(t));
  }
  xtabnumrows = xtabRownames.length + (colTotals ? 1 : 0);
  xtabnumcols = xtabColnames.length + (rowTotals ? 1 : 0);
  for (var r = 0; r < xtabnumrows; r++) { xtabData.push([]); for (var c = 0; c < xtabnumcols; c++) xtabData[r].push(0); }
  var n = Math.min(rows.length, cols.length, vals.length);
  for (var k = 0; k < n; k++) {
    var ri = xtabRownames.indexOf(rows[k]), ci = xtabColnames.indexOf(cols[k]);
    if (ri < 0 || ci < 0) { disp.innerHTML = "bad index<br>"; return; }
    xtabData[ri][ci] += vals[k];
    if (rowTotals) xtabData[ri][xtabColnames.length] += vals[k];
    if (colTotals) { xtabData[xtabRownames.length][ci] += vals[k]; if (rowTotals) xtabData[xtabRownames.length][xtabColnames.length] += vals[k]; }
  }
  var colNames = xtabColnames.slice(); if (rowTotals) colNames.push("Total");
  var rowNames = xtabRownames.slice(); if (colTotals) rowNames.push("Total");
  var h = "<table id=\"" + rpEscapeHtml(tableName) + "\" style=\"position:absolute;left:" + offX + "px;top:" + offY + "px;\">";
  h += "<tr><th colspan=\"" + (colNames.length + 1) + "\">" + rpEscapeHtml(xtabTitle) + "</th></tr><tr><th></th>";
  for (var c2 = 0; c2 < colNames.length; c2++) h += "<th>" + rpEscapeHtml(colNames[c2]) + "</th>";
  h += "</tr>";
  for (var r2 = 0; r2 < rowNames.length; r2++) {
    h += "<tr><th>" + rpEscapeHtml(rowNames[r2]) + "</th>";
    for (var c3 = 0; c3 < colNames.length; c3++) h += "<td style=\"text-align:right;width:70px\">" + xtabData[r2][c3] + "</td>";
    h += "</tr>";
  }
  disp.innerHTML = h + "</table>";
})JS");
    }
    // The click fills the shared xtab variables first and then calls doXtab, which reads them.
    // With a data input, the line for the data field is left out, because doXtab takes its name
    // from the drop list at that moment.
    if (const String Button = ScriptName(X->XTabButton()); !Button.isEmpty())
        Js(F, Tpl(R"JS(function @B@Click() {
  xtabRowfield = @R@;
  xtabColfield = @C@;
@DATA@  xtabTitle = @T@;
  doXtab(@SRC@, @DISP@, @TN@, @RT@, @CT@, @OX@, @OY@, @IN@);
})JS",
                  {{"B", Button}, {"R", Q(X->RowField())}, {"C", Q(X->ColumnField())},
                   {"DATA", X->UseDataVarInput() ? String() : u"  xtabDatafield = "_s + Q(X->DataVariable()) + u";\n"_s},
                   {"T", Q(X->XTabTitle())}, {"SRC", Q(X->ContentFrame())}, {"DISP", Q(X->DisplayFrame())}, {"TN", Q(X->DisplayTablename())},
                   {"RT", X->DoRowTotals() ? u"true"_s : u"false"_s}, {"CT", X->DoColumnTotals() ? u"true"_s : u"false"_s},
                   {"OX", String::number(X->TableOffsetX())}, {"OY", String::number(X->TableOffsetY())},
                   {"IN", X->UseDataVarInput() ? Q(X->DataFieldInput()) : u"\"\""_s}}));
}

void TabsScript(TRpGHTMLDocumentFilter* F, TRpWebTabs* T) {
    TCustomRpReport* R = ReportOf(T);
    // Holds the buttons in the order of the list, which InitialTab counts by. Names that lead to
    // no button are skipped, since a loaded list has not been checked.
    std::vector<TRpWebButton*> Buttons;
    for (const String& N : SplitNames(T->TabButtons()))
        if (auto* B = dynamic_cast<TRpWebButton*>(FindOnFirstBand(R, N))) Buttons.push_back(B);
    if (Buttons.empty()) return;
    // Images are used only if each button has both of them. A single button without them puts the
    // whole strip into colour mode, so that all tabs show their state in the same way.
    bool ImageMode = true;
    for (TRpWebButton* B : Buttons) ImageMode = ImageMode && !B->URLUpImage().isEmpty() && !B->URLOverImage().isEmpty();
    const String N = T->Name();
    const String FontColor = Q(HTMLColor(T->Font()->Color()));
    // Writes the function that gives all tabs their unselected look. It also puts back the hover
    // handlers, which the selected tab had lost.
    String Reset = u"var tb;\nfunction "_s + N + u"ResetTabs() {\n"_s;
    for (TRpWebButton* B : Buttons) {
        const String BN = B->Name();
        Reset += u"  tb = document.getElementById("_s + Q(BN) + u");\n  if (tb) {\n    tb.onmouseenter = "_s + BN + u"MouseEnter;\n    tb.onmouseleave = "_s + BN +
                 u"MouseLeave;\n"_s +
                 (ImageMode ? u"    tb.style.background = \"url(\" + "_s + Q(B->URLUpImage()) + u" + \")\";\n"_s
                            : u"    tb.style.backgroundColor = "_s + BN + u"BC;\n"_s) +
                 u"    tb.style.color = "_s + FontColor + u";\n  }\n"_s;
    }
    // DoNil takes the place of the hover handlers on the selected tab, so that moving the mouse
    // over it does not undo its colour.
    Js(F, Reset + u"}\nfunction DoNil() {}"_s);
    for (TRpWebButton* B : Buttons) {
        const String BN = B->Name();
        // Setting onclick replaces the handler from the element's attribute. The button's own
        // click is not lost, because TClick calls it.
        AddLoad(F, u"   document.getElementById("_s + Q(BN) + u").onclick = "_s + BN + u"TClick;"_s);
        // The order counts: first all tabs are reset, then the button's own action runs, and last
        // this tab gets the selected look and loses its hover handlers. Reset at the end would
        // wipe out the selection. The button's click is called only if it exists, as a button with
        // the "null" action has none.
        Js(F, Tpl(R"JS(function @B@TClick() {
  @N@ResetTabs();
  if (typeof @B@Click == "function") @B@Click();
  var el = document.getElementById(@QB@);
  if (!el) return;
  @LOOK@;
  el.style.color = @SF@;
  el.onmouseenter = DoNil;
  el.onmouseleave = DoNil;
})JS",
                  {{"B", BN}, {"N", N}, {"QB", Q(BN)},
                   {"LOOK", ImageMode ? u"el.style.background = \"url(\" + "_s + Q(B->URLOverImage()) + u" + \")\""_s
                                      : u"el.style.backgroundColor = "_s + Q(T->SelectedColor())},
                   {"SF", Q(T->SelectedFontColor())}}));
    }
    // Added after the handlers of all tabs, and goes through TClick so that the first tab also
    // runs its action on loading.
    if (T->InitialTab() >= 0 && T->InitialTab() < int(Buttons.size()))
        AddLoad(F, u"   "_s + Buttons[std::size_t(T->InitialTab())]->Name() + u"TClick();"_s);
}

void CanvasScript(TRpGHTMLDocumentFilter* F, TRpWebCanvas* C) {
    const String N = C->Name();
    // A canvas without code gets a small drawing function that says so. The lines are added to the
    // control's own RenderCode, so they stay there after the export, and a second export finds the
    // list filled.
    if (C->RenderCode()->Count() == 0) {
        C->RenderCode()->Add(u"function "_s + N + u"Draw() {"_s);
        C->RenderCode()->Add(u"  var c = document.getElementById("_s + Q(N) + u");"_s);
        C->RenderCode()->Add(u"  if (!c || !c.getContext) return;"_s);
        C->RenderCode()->Add(u"  var ctx = c.getContext(\"2d\");"_s);
        C->RenderCode()->Add(u"  ctx.fillStyle = \"#C00000\";"_s);
        C->RenderCode()->Add(u"  ctx.fillText(\"This control needs code\", 15, 15);"_s);
        C->RenderCode()->Add(u"}"_s);
    }
    // The element's handlers do nothing unless the render code defines them (a later definition wins).
    Js(F, u"function "_s + N + u"Click() {}\nfunction "_s + N + u"Mouseenter() {}\nfunction "_s + N + u"Mouseleave() {}"_s);
    // The user's lines come after the empty handlers, which is what lets their definitions win.
    for (int i = 0; i < C->RenderCode()->Count(); ++i) F->javalist << C->RenderCode()->Strings(i);
    // The function must exist by then: the standard lines above define it, and render code of
    // one's own has to do the same.
    AddLoad(F, u"   "_s + N + u"Draw();"_s);
}

// The frames (and splitters) beside a dragging splitter, and the limits of its position.
void DragLimits(TRpWebSplitter* S, int& Lowest, int& Highest, QStringList& Before, QStringList& After) {
    // UpDown means a horizontal bar that moves up and down, so tops and heights count. Otherwise
    // lefts and widths do.
    const bool Vertical = S->Direction() == UpDown;
    TWinControl* Band = FirstBand(ReportOf(S));
    Lowest = 0;
    // The band's size is the first upper limit, which neighbours and PositionMax can only lower.
    // Without a band, 10000 stands in.
    Highest = Band ? (Vertical ? Band->Height() - Band->Top() : Band->Width() - Band->Left()) : 10000;
    if (Band) {
        for (int i = 0; i < Band->ControlCount(); ++i) {
            TControl* C = Band->Controls(i);
            // Only frames and other splitters, judged by exact class name, are resized by
            // dragging. Labels or buttons next to the bar stay as they are.
            if (C == S || (C->ClassName() != u"TRpReportFrame"_s && C->ClassName() != u"TRpWebSplitter"_s)) continue;
            auto* Fr = dynamic_cast<TRpReportFrame*>(C);
            // The least size a neighbour keeps: for a frame its own minimum, for another splitter
            // 20 pixels in height or 15 in width.
            const int Margin = Fr ? (Vertical ? Fr->MinimumHeight() : Fr->MinimumWidth()) : (Vertical ? 20 : 15);
            if (Vertical) {
                // The neighbour must lie wholly within the length of the bar. One that sticks out
                // at either end is not resized and sets no limit.
                if (C->Left() < S->Left() || C->Left() + C->Width() > S->Left() + S->Width()) continue;
                // A gap of 1 to 14 pixels counts as lying beside the bar. Controls that overlap
                // it, touch it without a gap or stand further away are not taken.
                const int Above = S->Top() - (C->Top() + C->Height()), Below = C->Top() - (S->Top() + S->Height());
                if (Above >= 1 && Above <= 14) {
                    Before << C->Name();
                    // The tightest neighbour decides: a frame at top 100 with a minimum height of
                    // 50 keeps the bar from going above 150.
                    Lowest = std::max(Lowest, C->Top() + Margin);
                } else if (Below >= 1 && Below <= 14) {
                    After << C->Name();
                    // The other side in the same way: a frame at top 300, 200 high with a minimum
                    // of 50, gives 300 + 200 - 50 = 450 as the limit.
                    Highest = std::min(Highest, C->Top() + C->Height() - Margin);
                }
            } else {
                if (C->Top() < S->Top() || C->Top() + C->Height() > S->Top() + S->Height()) continue;
                const int Left = S->Left() - (C->Left() + C->Width()), Right = C->Left() - (S->Left() + S->Width());
                if (Left >= 1 && Left <= 14) {
                    Before << C->Name();
                    Lowest = std::max(Lowest, C->Left() + Margin);
                } else if (Right >= 1 && Right <= 14) {
                    After << C->Name();
                    Highest = std::min(Highest, C->Left() + C->Width() - Margin);
                }
            }
        }
    }
    // The splitter's own settings can narrow the range found from the neighbours but not widen it.
    if (Lowest < S->PositionMin()) Lowest = S->PositionMin();
    if (S->PositionMax() > 0 && S->PositionMax() < Highest) Highest = S->PositionMax();
    // Applied last, so the lower limit is 100 at the least, whatever the neighbours or PositionMin
    // say.
    Lowest = std::max(Lowest, 100);
}

// Writes the hover functions for each splitter that is not a marker, and then either the dragging
// code or one of two collapse scripts. Both kinds define a Click function, because the element
// calls it.
void SplitterScript(TRpGHTMLDocumentFilter* F, TRpWebSplitter* S) {
    const String N = S->Name();
    const bool Vertical = S->Direction() == UpDown;
    Js(F, Tpl(R"JS(function @N@MouseEnter() {
@STATUS@  var el = document.getElementById(@QN@);
  if (el) el.style.backgroundColor = @FLASH@;
}
function @N@MouseLeave() {
@CLEAR@  var el = document.getElementById(@QN@);
  if (el) el.style.backgroundColor = @BACK@;
})JS",
              {{"N", N}, {"QN", Q(N)}, {"FLASH", Q(HTMLColor(S->FlashColor()))}, {"BACK", Q(HTMLColor(S->Brush()->Color()))},
               {"STATUS", S->WebStatusLabel().trimmed().isEmpty() ? String() : u"  setStatus("_s + Q(S->WebStatusLabel()) + u", "_s + Q(S->WebStatusMessage()) + u");\n"_s},
               {"CLEAR", S->WebStatusLabel().trimmed().isEmpty() ? String() : u"  setStatus("_s + Q(S->WebStatusLabel()) + u", \" \");\n"_s}}));
    if (S->ActionMode() == drag) {
        int Lowest, Highest;
        QStringList Before, After;
        // In the script, a position at or past a limit is set 2 pixels inside and the drag ends
        // there: with limits of 150 and 450, a move to 140 leaves the bar at 152. Neighbours
        // before the bar change their size by the distance moved, and those after it also change
        // their position.
        DragLimits(S, Lowest, Highest, Before, After);
        auto Array = [](const QStringList& L) {
            QStringList R;
            for (const String& X : L) R << Q(X);
            return u"["_s + R.join(u", "_s) + u"]"_s;
        };
        // The element's click does nothing for a dragging splitter.
        Js(F, Tpl(R"JS(function @N@Click() {}
var @N@selected = null;
var @N@pos = 0;
var @N@moff = 0;
var @N@BC = "";
var @N@Before = @BEFORE@;
var @N@After = @AFTER@;
function pauseEvent(e) {
  if (e.stopPropagation) e.stopPropagation();
  if (e.preventDefault) e.preventDefault();
  return false;
}
function @N@mousedown(e) {
  e = e || window.event;
  var el = document.getElementById(@QN@);
  if (!el) return;
  @N@selected = el;
  @N@pos = numericStyleVal(el.style.@EDGE@);
  @N@moff = e.@CLIENT@ - @N@pos;
  @N@BC = el.style.borderColor;
  el.style.borderColor = "red";
  pauseEvent(e);
}
function @N@docmousemove(e) {
  e = e || window.event;
  if (!@N@selected) return;
  var p = e.@CLIENT@ - @N@moff;
  var stop = false;
  if (p <= @LOW@) { p = @LOW@ + 2; stop = true; }
  if (p >= @HIGH@) { p = @HIGH@ - 2; stop = true; }
  var d = p - @N@pos;
  @N@selected.style.@EDGE@ = p + "px";
  for (var i = 0; i < @N@Before.length; i++) {
    var b = document.getElementById(@N@Before[i]);
    if (b) b.style.@SIZE@ = (numericStyleVal(b.style.@SIZE@) + d) + "px";
  }
  for (var j = 0; j < @N@After.length; j++) {
    var a = document.getElementById(@N@After[j]);
    if (a) {
      a.style.@SIZE@ = (numericStyleVal(a.style.@SIZE@) - d) + "px";
      a.style.@EDGE@ = (numericStyleVal(a.style.@EDGE@) + d) + "px";
    }
  }
  @N@pos = p;
  if (stop) @N@mouseup(e);
  pauseEvent(e);
}
function @N@mouseup(e) {
  if (!@N@selected) return;
  @N@selected.style.borderColor = @N@BC;
  @N@selected = null;
  if (window.getSelection) window.getSelection().removeAllRanges();
})JS",
                  {{"N", N}, {"QN", Q(N)}, {"BEFORE", Array(Before)}, {"AFTER", Array(After)},
                   {"EDGE", Vertical ? u"top"_s : u"left"_s}, {"SIZE", Vertical ? u"height"_s : u"width"_s},
                   {"CLIENT", Vertical ? u"clientY"_s : u"clientX"_s}, {"LOW", String::number(Lowest)},
                   {"HIGH", String::number(Highest)}}));
        // Moves are heard on the whole document, because the mouse easily leaves the narrow bar
        // during a drag. The function returns at once while no drag is going on.
        AddLoad(F, u"   document.addEventListener(\"mousemove\", "_s + N + u"docmousemove);"_s);
        AddLoad(F, u"   document.getElementById("_s + Q(N) + u").addEventListener(\"mouseup\", "_s + N + u"mouseup);"_s);
        AddLoad(F, u"   document.getElementById("_s + Q(N) + u").addEventListener(\"mousedown\", "_s + N + u"mousedown);"_s);
        // The collapse code below would define the same Click function again and must not follow.
        return;
    }
    // Collapse (toSplitter or click): the controls between the other splitter (or the top) and
    // this one are hidden; those below move up, frames grow by the distance.
    if (Vertical) {
        // Say the upper splitter is at 100 and 10 high, and this one at 300. Controls between 110
        // and 300 are hidden, the bar goes to 112, and a frame at 310 goes to 122 and grows by
        // 188. _otop is 190, and Reset computes 112 + 190 - 2 = 300. Moved elements and their
        // heights are kept in two lists of equal order, so Reset gives back the exact former
        // heights. Controls already hidden are not listed, so Reset does not reveal them.
        Js(F, Tpl(R"JS(var @N@Up = 0;
var @N@_otop = 0;
var @N@Hidden = [];
var @N@Moved = [];
var @N@Heights = [];
function @N@Click() {
  if (@N@Up) { @N@Reset(); return; }
  var me = document.getElementById(@QN@);
  if (!me) return;
  var splitTop = numericStyleVal(me.style.top);
  var btop = 0, bheight = 0;
@TOP@  @N@_otop = splitTop - btop - bheight;
  var els = document.body.getElementsByClassName("rpcontrol");
  for (var i = 0; i < els.length; i++) {
    var e = els[i];
    var t = numericStyleVal(e.style.top);
    if (t > btop + bheight && t < splitTop && e.style.visibility != "hidden") {
      e.style.visibility = "hidden";
      @N@Hidden.push(e);
    } else if (t >= splitTop) {
      var nt = t - splitTop + btop + bheight + 2;
      e.style.top = nt + "px";
      @N@Moved.push(e);
      @N@Heights.push(e.style.height);
      if (e.getAttribute("data-cont") == "TRpReportFrame") e.style.height = (numericStyleVal(e.style.height) + (t - nt)) + "px";
    }
  }
  @N@Up = 1;
  setStatus(@QN@, @CLOSED@);
}
function @N@Reset() {
  for (var i = 0; i < @N@Moved.length; i++) {
    var e = @N@Moved[i];
    e.style.top = (numericStyleVal(e.style.top) + @N@_otop - 2) + "px";
    e.style.height = @N@Heights[i];
  }
  for (var j = 0; j < @N@Hidden.length; j++) @N@Hidden[j].style.visibility = "visible";
  @N@Hidden = [];
  @N@Moved = [];
  @N@Heights = [];
  @N@Up = 0;
  setStatus(@QN@, @TEXT@);
})JS",
                  {{"N", N}, {"QN", Q(N)}, {"CLOSED", Q(S->TextClosed())}, {"TEXT", Q(S->Text())},
                   {"TOP", S->ActionMode() == toSplitter && !S->TopSplitterName().trimmed().isEmpty()
                               ? u"  var ts = document.getElementById("_s + Q(S->TopSplitterName()) +
                                     u");\n  if (ts) { btop = numericStyleVal(ts.style.top); bheight = numericStyleVal(ts.style.height); }\n"_s
                               : String()}}));
    } else {
        // The bar goes to the left edge plus 2. With the bar at 200, a frame at 210 that is 300
        // wide goes to 12 and becomes 498 wide; Reset gives 210 and 300 again. The bar itself and
        // buttons are moved but keep their width, and both functions must make the same exception.
        // Only controls whose top lies within the bar's height are hidden.
        Js(F, Tpl(R"JS(var @N@Closed = 0;
var @N@_oleft = 0;
var @N@Hidden = [];
var @N@Moved = [];
function @N@Click() {
  if (@N@Closed) { @N@Reset(); return; }
  var me = document.getElementById(@QN@);
  if (!me) return;
  var sl = numericStyleVal(me.style.left);
  var st = numericStyleVal(me.style.top);
  var sb = st + numericStyleVal(me.style.height);
  @N@_oleft = sl;
  var els = document.body.getElementsByClassName("rpcontrol");
  for (var i = 0; i < els.length; i++) {
    var e = els[i];
    var l = numericStyleVal(e.style.left);
    var t = numericStyleVal(e.style.top);
    if (l >= 0 && l < sl && t >= st && t < sb) {
      e.style.visibility = "hidden";
      @N@Hidden.push(e);
    } else if (e.style.visibility != "hidden" && l >= sl && t >= st) {
      e.style.left = (l - sl + 2) + "px";
      if (e !== me && e.getAttribute("data-cont") != "TRpWebButton") e.style.width = (numericStyleVal(e.style.width) + sl - 2) + "px";
      @N@Moved.push(e);
    }
  }
  @N@Closed = 1;
}
function @N@Reset() {
  var me = document.getElementById(@QN@);
  for (var i = 0; i < @N@Moved.length; i++) {
    var e = @N@Moved[i];
    e.style.left = (numericStyleVal(e.style.left) + @N@_oleft - 2) + "px";
    if (e !== me && e.getAttribute("data-cont") != "TRpWebButton") e.style.width = (numericStyleVal(e.style.width) - @N@_oleft + 2) + "px";
  }
  for (var j = 0; j < @N@Hidden.length; j++) @N@Hidden[j].style.visibility = "visible";
  @N@Hidden = [];
  @N@Moved = [];
  @N@Closed = 0;
})JS",
                  {{"N", N}, {"QN", Q(N)}}));
    }
}

// ---- elements ------------------------------------------------------------------------------------

void LabelElement(TRpGHTMLDocumentFilter* F, TRpWebLabel* L, int x, int y) {
    // The name is the element's id and the beginning of its script functions, so the elements
    // below and the script writers must use it in the same form.
    const String N = L->Name();
    const int W = L->Width(), H = L->Height();
    TFont* Font = L->Font();
    const String Bg = L->Transparent() ? u"transparent"_s : HTMLColor(L->Color());
    const String Align = L->Alignment() == taLeftJustify ? u"left"_s : L->Alignment() == taRightJustify ? u"right"_s : u"center"_s;
    String LineHeight = u"normal"_s;
    // A line as high as the element puts a single line of text in its middle. For the bottom, two
    // thirds of the font size are added: size 12 in a height of 30 gives 38 pixels and pushes the
    // text down.
    if (L->VerticalAlignment() == tlCenter) LineHeight = String::number(H) + u"px"_s;
    else if (L->VerticalAlignment() == tlBottom) LineHeight = String::number(Round(Font->Size() * 2.0L / 3) + H) + u"px"_s;
    const String Weight = Font->Style().Contains(fsBold) ? u"Bold"_s : u"normal"_s;
    const String Italic = Font->Style().Contains(fsItalic) ? u"font-style:italic;"_s : String();
    // Blanks are replaced after escaping, or the "&" of "&nbsp;" would itself be escaped. They
    // keep runs of blanks and stop the text from wrapping.
    const String Caption = L->CaptionIsHtml() ? L->Caption() : EscapeHTML(L->Caption()).replace(u' ', u"&nbsp;"_s);
    if (L->RoundedCorners()) {
        // The raised radius is stored in the control itself, not just used for this rule.
        if (L->CornerRadius() < 5) L->SetCornerRadius(5);
        F->FStylesheet << RoundedRule(N, L->CornerRadius(), L->UseShadow());
    }
    const bool Button = L->Is<TRpWebButton>();
    String Events;
    // Drop lists and buttons, menus and options among them, call three functions named after the
    // control, so their script writers have to supply these. A drop-down needs the click alone,
    // and a plain label or a date gets no handlers.
    if (L->Is<TRpWebDropList>() || Button)
        Events = u" onclick=\"%1Click()\" onmouseenter=\"%1MouseEnter()\" onmouseleave=\"%1MouseLeave()\" "_s.arg(N);
    else if (L->Is<TRpDropDown>())
        Events = u" onclick=\"%1Click()\" "_s.arg(N);
    String Vis = Visibility(L);
    // Options and submenus start hidden whatever their Visible says, since they appear when their
    // menu opens. The option also stops mouse moves, or the main menu would close as soon as the
    // mouse reached it.
    if (L->Is<TRpWebMenuOption>()) {
        Vis = u"hidden"_s;
        MouseMoveStopper(F, N);
    } else if (auto* M = dynamic_cast<TRpWebMenu*>(L); M && M->MenuMode() == subMenu) {
        Vis = u"hidden"_s;
    }
    const String Cursor = WebCursorText(L->WebCursor());
    const String Border = BorderText(L->BorderStyle(), L->BorderColor(), L->BorderWidth(), L->BorderPixelWidth());
    // Null for labels that are no buttons. The tests for the HTML button and the image below
    // depend on it.
    auto* B = dynamic_cast<TRpWebButton*>(L);
    const String Styles = u"text-align:"_s + Align + u";line-height:"_s + LineHeight + u";font-family:"_s + EscapeHTML(Font->Name()) +
                          u";font-size:"_s + String::number(Font->Size()) + u"pt;font-weight:"_s + Weight + u";"_s + Italic + u"color:"_s +
                          HTMLColor(Font->Color()) + u";background-color:"_s + Bg + u";"_s + Border;
    // The BUTTON element gets place, size and cursor only; fonts, colours and border are left to
    // the browser.
    if (B && B->UseHTMLButton()) {
        F->AddLine(u"<BUTTON ID=\""_s + N + u"\" class=\"rpcontrol\""_s + Events + DataCont(L) + u" style=\"visibility:"_s + Vis + u";cursor:"_s +
                   Cursor + u";position:absolute;left:%1px;top:%2px;width:%3px;height:%4px\">"_s.arg(x).arg(y).arg(W).arg(H) + Caption +
                   u"</BUTTON>"_s);
    } else {
        // Comes after Styles in the attribute, so the image takes precedence over the background
        // colour given there.
        const String UpImage = B && !B->URLUpImage().isEmpty() ? u"background:url("_s + EscapeHTML(B->URLUpImage()) + u");"_s : String();
        F->AddLine(u"<DIV ID=\""_s + N + u"\" "_s + DataCont(L) + Events + u" class=\"rpcontrol\" style=\"overflow:hidden;visibility:"_s + Vis +
                   u";cursor:"_s + Cursor + u";position:absolute;top:%1px;left:%2px;width:%3px;height:%4px;"_s.arg(y).arg(x).arg(W).arg(H) +
                   Styles + UpImage + u"\">"_s + Caption + u"</DIV>"_s);
    }

    if (auto* D = dynamic_cast<TRpWebDropList*>(L)) {
        // Only a warning: the element and its script are still written, with a count of 0.
        if (D->Items()->Count() == 0) ShowMessage(u"Warning : "_s + N + u" has no items."_s);
        // A mouse move outside the list folds it. The stopper on the next line and those on the
        // items keep it open while the mouse is over them.
        AddLoad(F, u"   document.addEventListener(\"mousemove\", "_s + N + u"Reset);"_s);
        MouseMoveStopper(F, N);
        for (int i = 0; i < D->Items()->Count(); ++i) {
            const String Id = N + u"i"_s + String::number(i);
            // The items are stacked under the control, slightly narrower than it: with y = 50 and
            // a height of 20, item 0 is at 71 and item 1 at 91. They start hidden, and their ids
            // must match what DropListScript looks for.
            F->AddLine(u"<DIV ID=\""_s + Id + u"\" "_s + u" onclick=\"%1ItemClick(%2)\"   onmouseenter=\"%1ItemMouseEnter(%2)\" onmouseleave=\"%1ItemMouseLeave(%2)\" "_s.arg(N).arg(i) +
                       u" class=\"rpcontrol\" style=\"overflow:hidden;visibility:hidden;cursor:"_s + Cursor +
                       u";position:absolute;top:%1px;left:%2px;width:%3px;height:%4px;"_s.arg(y + H * (i + 1) + 1).arg(x + 1).arg(W - 2).arg(H) +
                       Styles + u"\">"_s + EscapeHTML(D->Items()->Strings(i)) + u"</DIV>"_s);
            MouseMoveStopper(F, Id);
        }
        DropListScript(F, D);
    } else if (auto* M = dynamic_cast<TRpWebMenu*>(L)) {
        // Menus are tested before plain buttons, because a menu is a button as well and would
        // otherwise get a button's click. Only the main menu listens for mouse moves: closing it
        // closes its submenus too.
        if (M->MenuMode() == mainMenu) AddLoad(F, u"   document.addEventListener(\"mousemove\", "_s + N + u"Close);"_s);
        MouseMoveStopper(F, N);
        MenuScript(F, M);
    } else if (B) {
        // The flags tell the filter that the page needs the shared request code.
        // RpWebScanHeadFlags sets the same ones from the band alone.
        if (B->ButtonAction() == TRpButtonAction::post) F->PostCode = true;
        if (B->ButtonAction() == TRpButtonAction::get) F->GetCode = true;
        ButtonScript(F, B);
    } else if (auto* D = dynamic_cast<TRpWebData*>(L)) {
        DataScript(F, D);
        AddLoad(F, u"   "_s + N + u"setData();"_s);
        // The number is widened before it is multiplied, because 3,000,000 seconds times 1000 no
        // longer fit into 32 bits.
        if (D->UpdateInterval() > 0) AddLoad(F, u"   setInterval("_s + N + u"setData, "_s + String::number(qint64(D->UpdateInterval()) * 1000) + u");"_s);
    } else if (auto* D = dynamic_cast<TRpDropDown*>(L)) {
        // Must agree with FromFile in DropDownScript, which sets the panel's src and needs an
        // IFRAME for it.
        const String Tag = D->DropDownLoadMethod() == lm_fromFile ? u"IFRAME"_s : u"DIV"_s;
        // The panel lies 1 pixel below the control, is as wide as it and starts hidden. Its id is
        // the control's name plus "Cont", by which the click function finds it.
        F->AddLine(u"<"_s + Tag + u" ID=\""_s + N + u"Cont\" class=\"rpcontrol\" "_s + DataCont(L) + u" style=\"overflow:"_s +
                   (D->DropScrolled() ? u"auto"_s : u"hidden"_s) + u";visibility:hidden;cursor:"_s + Cursor +
                   u";position:absolute;top:%1px;left:%2px;width:%3px;height:%4px;"_s.arg(y + H + 1).arg(x).arg(W).arg(D->DropHeight()) +
                   u"text-align:"_s + Align + u";font-family:"_s + EscapeHTML(Font->Name()) + u";font-size:"_s + String::number(Font->Size()) +
                   u"pt;font-weight:"_s + Weight + u";"_s + Italic + u"color:"_s + HTMLColor(Font->Color()) + u";background-color:#FFFFFF;"_s +
                   Border + u"\"></"_s + Tag + u">"_s);
        DropDownScript(F, D);
    }
}

}  // namespace

// Works out from the first band which shared scripts the page will need, without writing an
// element. This allows the flags to be known before the controls are handed over one by one. It
// only sets flags and clears none, so what was set before stays.
void RpWebScanHeadFlags(TRpGHTMLDocumentFilter* Filter) {
    TWinControl* B = FirstBand(Filter->parentreport);
    if (!B) return;
    for (int i = 0; i < B->ControlCount(); ++i) {
        TControl* C = B->Controls(i);
        const String Cls = C->ClassName();
        // a menu option is a button too: its click asks for a report or posts like a button's
        if (auto* W = dynamic_cast<TRpWebButton*>(C)) {
            if (W->ButtonAction() == TRpButtonAction::post) Filter->PostCode = true;
            if (W->ButtonAction() == TRpButtonAction::get) Filter->GetCode = true;
            // The same three actions raise these flags again when the button itself is exported,
            // so a new action with shared code needs both places.
            if (W->ButtonAction() == TRpButtonAction::zoom) Filter->zoomCode = true;
        } else if (Cls.compare(u"TRpReportFrame"_s, Qt::CaseInsensitive) == 0) {
            // The static cast rests on the class name tested just before. A frame that loads
            // itself needs the same request code as a "get" button.
            if (static_cast<TRpReportFrame*>(C)->AutoLoad()) Filter->GetCode = true;
        } else if (Cls.compare(u"TRpWebFinder"_s, Qt::CaseInsensitive) == 0) {
            Filter->SearchCode = true;
        } else if (Cls.compare(u"TRpWebIndex"_s, Qt::CaseInsensitive) == 0) {
            Filter->IndexCode = true;
        }
    }
}

// Entry point for each control handed over by Print. It finds the control's class by a chain of
// casts and writes its element, its script or both. Helpers such as the finder, page select, tabs
// and index have no element and only add script for the controls they name.
void TRpGHTMLDocumentFilter::AcceptControl(Extended Xoff, Extended Yoff, TControl* GControl) {
    if (!GControl) return;
    // The left position is cut off to a whole pixel, so 10.7 gives 10, while the top on the next
    // line is rounded and then moved by the offset of the current page.
    const int x = int(Xoff);
    const int y = int(Round(Yoff)) + PageOffset();
    const int W = GControl->Width(), H = GControl->Height();
    const String N = GControl->Name();
    const String Vis = Visibility(GControl);
    // The control types share no base with a WebCursor that could be asked here, so each is tried
    // in turn. Labels and their descendants are missing because LabelElement reads their cursor
    // itself.
    const String Cursor = [&] {
        if (auto* C = dynamic_cast<TRpReportFrame*>(GControl)) return WebCursorText(C->WebCursor());
        if (auto* C = dynamic_cast<TRpWebInput*>(GControl)) return WebCursorText(C->WebCursor());
        if (auto* C = dynamic_cast<TRpWebCheckBox*>(GControl)) return WebCursorText(C->WebCursor());
        if (auto* C = dynamic_cast<TRpWebSplitter*>(GControl)) return WebCursorText(C->WebCursor());
        if (auto* C = dynamic_cast<TRpWebCanvas*>(GControl)) return WebCursorText(C->WebCursor());
        return u"default"_s;
    }();

    if (auto* L = dynamic_cast<TRpWebLabel*>(GControl)) {
        // Covers the whole label family, from plain labels to buttons, menus, lists, dates and
        // drop-downs. LabelElement sorts them out.
        LabelElement(this, L, x, y);
    } else if (auto* S = dynamic_cast<TRpWebSplitter*>(GControl)) {
        // Only a splitter that collapses has a click for the page's load to run.
        if (S->InitialState() == isClosed && (S->ActionMode() == click || S->ActionMode() == toSplitter)) FSplittersToClose << N;
        TFont* Font = S->Font();
        const String Border = BorderText(S->BorderStyle(), S->BorderColor(), S->BorderWidth(), S->BorderPixelWidth());
        const String Align = S->Alignment() == taLeftJustify ? u"left"_s : S->Alignment() == taRightJustify ? u"right"_s : u"center"_s;
        const String TextStyle = u"text-align:"_s + Align + u";font-family:"_s + EscapeHTML(Font->Name()) + u";font-size:"_s +
                                 String::number(Font->Size()) + u"pt;color:"_s + HTMLColor(Font->Color()) + u";font-weight:"_s +
                                 (Font->Style().Contains(fsBold) ? u"bold"_s : u"normal"_s) + u";"_s;
        // Begins with a semicolon, because it is put directly behind another style entry. arg
        // fills the numbers of the literal before the colour and border are added.
        const String Box = u";cursor:"_s + Cursor + u";position:absolute;left:%1px;top:%2px;width:%3px;height:%4px;background-color:"_s.arg(x).arg(y).arg(W).arg(H) +
                           HTMLColor(S->Brush()->Color()) + u";"_s + Border;
        // A marker only marks a position for another splitter: it shows its text, has no handlers
        // and gets no script.
        if (S->ActionMode() == marker) {
            AddLine(u"<DIV ID=\""_s + N + u"\" class=\"rpcontrol\" style=\"visibility:"_s + Vis + u";overflow:hidden"_s + Box + TextStyle + u"\">"_s +
                    EscapeHTML(S->Text()) + u"</DIV>"_s);
        } else {
            // The click handler is written for a dragging splitter too, which is why
            // SplitterScript gives that one an empty Click function.
            AddLine(u"<DIV ID=\""_s + N + u"\" class=\"rpcontrol\" onclick=\"%1Click()\" onmouseenter=\"%1MouseEnter()\" onmouseleave=\"%1MouseLeave()\" "_s.arg(N) +
                    DataCont(S) + u" style=\"visibility:"_s + Vis + Box + TextStyle + u"\">"_s + EscapeHTML(S->Text()) + u"</DIV>"_s);
            SplitterScript(this, S);
        }
    } else if (auto* I = dynamic_cast<TRpWebInput*>(GControl)) {
        // The input has no script of its own. Buttons, finders and page selects read it by its id.
        AddLine(u"<INPUT ID=\""_s + N + u"\" class=\"rpcontrol\" value=\""_s + EscapeHTML(I->InitialValue()) + u"\" "_s + DataCont(I) +
                u" style=\"cursor:"_s + Cursor + u";position:absolute;left:%1px;top:%2px;width:%3px;height:%4px\"/>"_s.arg(x).arg(y).arg(W).arg(H));
    } else if (auto* C = dynamic_cast<TRpWebCheckBox*>(GControl)) {
        TFont* Font = C->Font();
        const String BoxText = u"background-color:"_s + HTMLColor(C->Brush()->Color()) + u";border-style:"_s + WebBorderStyleText(C->BorderStyle()) +
                               u";border-color:"_s + HTMLColor(C->BorderColor()) + u";border-width:"_s +
                               (C->BorderPixelWidth() >= 1 ? String::number(C->BorderPixelWidth()) + u"px;"_s : WebBorderWidthText(C->BorderWidth()) + u";"_s);
        const String FontText = u"font-family:"_s + EscapeHTML(Font->Name()) + u"; font-size:"_s + String::number(Font->Size()) + u"pt;"_s +
                                (Font->Style().Contains(fsItalic) ? u"font-style:italic;"_s : String()) +
                                (Font->Style().Contains(fsBold) ? u"font-weight:bold;"_s : String()) + u"color:"_s + HTMLColor(Font->Color()) + u";"_s;
        // The state at export becomes the data-checked attribute of the text and image styles,
        // from which the click function goes on.
        const String State = C->Checked() ? u"checked"_s : u"unchecked"_s;
        const int L = x + C->LeftMargin(), T = y + C->TopMargin();
        // Two elements make up this style: a native box in the square at the right and a text
        // beside it. At x = 10, with a width of 120 and a height of 20, the box goes to 110 and
        // the text is 100 wide. The text's id is the control's name plus "Text", so that the name
        // itself belongs to the box.
        if (C->CheckBoxStyle() == cbHtml) {
            AddLine(u"<INPUT ID=\""_s + N + u"\" type=\"checkbox\" "_s + DataCont(C) + u" class=\"rpcontrol\" "_s + u" style=\"visibility:"_s + Vis +
                    u";cursor:"_s + Cursor + u";position:absolute;left:%1px;top:%2px;\"/>"_s.arg(x + W - H).arg(y));
            AddLine(u"<DIV ID=\""_s + N + u"Text\""_s + u" class=\"rpcontrol\" style=\"cursor:"_s + Cursor +
                    u";position:absolute;left:%1px;top:%2px; width:%3px;height:%4px;"_s.arg(L).arg(T).arg(W - H).arg(H) + FontText + BoxText + u"\">"_s +
                    EscapeHTML(C->Text()) + u"</div>"_s);
        } else {
            // Common opening of the text and image styles; it stops inside the style attribute,
            // which each of the two then completes. The look has to fit the state, so both choose
            // between the checked and the unchecked value.
            const String Head = u"<DIV ID=\""_s + N + u"\""_s + u" onclick=\"%1Click()\" "_s.arg(N) + u" class=\"rpcontrol\" data-checked=\""_s + State +
                                u"\" style=\"cursor:"_s + Cursor + u";position:absolute;left:%1px;top:%2px; width:%3px;height:%4px;"_s.arg(L).arg(T).arg(W).arg(H);
            if (C->CheckBoxStyle() == cbText)
                AddLine(Head + FontText + BoxText + u"\">"_s + EscapeHTML(C->Checked() ? C->CheckedText() : C->Text()) + u"</div>"_s);
            else
                AddLine(Head + u"background:url("_s + EscapeHTML(C->Checked() ? C->URLCheckedImage() : C->URLUnCheckedImage()) + u");"_s + BoxText +
                        u"\"></div>"_s);
            CheckBoxScript(this, C);
        }
    } else if (auto* P = dynamic_cast<TRpWebPageSelect*>(GControl)) {
        PageSelectScript(this, P);
    } else if (auto* Fd = dynamic_cast<TRpWebFinder*>(GControl)) {
        SearchCode = true;
        FinderScript(this, Fd);
    } else if (auto* X = dynamic_cast<TRpWebCrossTab*>(GControl)) {
        // The settings are checked one after the other, and the first one missing gives its
        // message. No script is written then, so the button has no cross table function that would
        // work on empty names.
        if (X->ContentFrame().trimmed().isEmpty() || X->DisplayFrame().trimmed().isEmpty()) {
            ShowMessage(N + u" has frames and/or input not specified. No code written."_s);
        } else if (X->RowField().trimmed().isEmpty() || X->ColumnField().trimmed().isEmpty()) {
            ShowMessage(N + u" has unset row and/or column fields . No code written."_s);
        } else if (X->UseDataVarInput() && ScriptName(X->DataFieldInput()).isEmpty()) {
            ShowMessage(N + u" uses data variable input which is not set . No code written."_s);
        } else if (!X->UseDataVarInput() && X->DataVariable().trimmed().isEmpty()) {
            ShowMessage(N + u" uses data variable which is not set . No code written."_s);
        } else {
            // Chooses the first item of the drop list when the page loads, so that the list shows
            // a text for doXtab to read. The name becomes part of a function name, which is why
            // the test above uses ScriptName and not just a blank check.
            if (X->UseDataVarInput()) AddLoad(this, u"   "_s + ScriptName(X->DataFieldInput()) + u"ItemClick(0);"_s);
            CrossTabScript(this, X);
        }
    } else if (auto* Cv = dynamic_cast<TRpWebCanvas*>(GControl)) {
        // Width and height are attributes and not style entries, because they set the size of the
        // canvas's drawing area. As a style they would merely stretch the drawing. The handler
        // names are spelled "Mouseenter" and "Mouseleave" here, as CanvasScript defines them.
        AddLine(u"<canvas ID=\""_s + N + u"\" width=\"%1\" height=\"%2\" "_s.arg(W).arg(H) +
                u" onclick=\"%1Click()\" onmouseenter=\"%1Mouseenter()\" onmouseleave=\"%1Mouseleave()\" "_s.arg(N) +
                u" class=\"rpcontrol\" style=\"cursor:"_s + Cursor + u";position:absolute;left:%1px;top:%2px;"_s.arg(x).arg(y) +
                BorderText(Cv->BorderStyle(), Cv->BorderColor(), Cv->BorderWidth(), Cv->BorderPixelWidth()) + u"\"></canvas>"_s);
        CanvasScript(this, Cv);
    } else if (auto* E = dynamic_cast<TRpWebPageExtractor*>(GControl)) {
        if (E->ContentFrame().trimmed().isEmpty() || E->DisplayFrame().trimmed().isEmpty() || E->PageInput().trimmed().isEmpty()) {
            ShowMessage(N + u" has frames or input not specified. No code written."_s);
        } else {
            // The content frame serves as the source alone, so it is hidden on loading and the
            // reader sees the display frame.
            AddLoad(this, u"   document.getElementById("_s + Q(E->ContentFrame()) + u").style.visibility=\"hidden\";"_s);
            ExtractorScript(this, E);
        }
    } else if (auto* Tb = dynamic_cast<TRpWebTabs*>(GControl)) {
        TabsScript(this, Tb);
    } else if (auto* R = dynamic_cast<TRpReportFrame*>(GControl)) {
        TFont* Font = R->Font();
        const String FontText = u"font-family:"_s + EscapeHTML(Font->Name()) + u";font-size:"_s + String::number(Font->Size()) + u"pt;font-weight:"_s +
                                (Font->Style().Contains(fsBold) ? u"Bold"_s : u"normal"_s) + u";"_s +
                                (Font->Style().Contains(fsItalic) ? u"font-style:italic;"_s : String()) + u"color:"_s + HTMLColor(Font->Color()) + u";"_s;
        // Has no semicolon at the end, unlike the width from BorderText; it is added where the
        // element is put together.
        const String BW = R->BorderPixelWidth() >= 1 ? String::number(R->BorderPixelWidth()) + u"px"_s : WebBorderWidthText(R->BorderWidth());
        if (R->RoundedCorners()) {
            // As with labels, the smallest radius is 5 and is written back to the control before
            // the rule is made.
            if (R->CornerRadius() < 5) R->SetCornerRadius(5);
            FStylesheet << RoundedRule(N, R->CornerRadius(), R->UseShadow());
        }
        // The same tag has to open and close the element, so it is chosen once and used twice.
        const String Tag = R->FrameMode() == TRpFrameMode::subForm ? u"IFRAME"_s : u"DIV"_s;
        AddLine(u"<"_s + Tag + u" ID=\""_s + N + u"\""_s + DataCont(R) + u" class=\"rpcontrol\" style=\""_s + FontText + u"visibility: "_s + Vis +
                u" ;border-style:"_s + WebBorderStyleText(R->BorderStyle()) + u";border-color:"_s + HTMLColor(R->BorderColor()) +
                u";overflow:auto;cursor:"_s + Cursor + u";position:absolute;left:%1px;top:%2px;width:%3px;height:%4px;border-width:"_s.arg(x).arg(y).arg(W).arg(H) +
                BW + u";\"> </"_s + Tag + u">"_s);
        // The function is written first and its call is added to the load list. A frame without
        // AutoLoad stays empty until a button fills it.
        if (R->AutoLoad()) {
            if (R->RequestURL().trimmed().isEmpty()) {
                ShowMessage(N + u" is AutoLoad but has no RequestURL. No code generated."_s);
            } else {
                FrameLoadScript(this, R);
                AddLoad(this, u"   "_s + N + u"LoadContent();"_s);
            }
        }
    } else if (auto* Ix = dynamic_cast<TRpWebIndex*>(GControl)) {
        // The frame's name has to be an identifier, because IndexScript builds its click function
        // from it. The other two settings are used as quoted texts and only have to be filled in;
        // the button may be left out.
        if (ScriptName(Ix->IndexFrame()).isEmpty() || Ix->ContentFrame().trimmed().isEmpty() || Ix->IndexControl().trimmed().isEmpty()) {
            ShowMessage(N + u" is missing frame or button mames. No code generated."_s);
        } else {
            // Asks the filter for the shared index functions, among them makeIndex and getHits,
            // that the written code calls.
            IndexCode = true;
            IndexScript(this, Ix);
        }
    }
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TRpDropDown::~TRpDropDown() = default;
TRpWebCrossTab::~TRpWebCrossTab() = default;
TRpWebData::~TRpWebData() = default;
TRpWebDropList::~TRpWebDropList() = default;
TRpWebFinder::~TRpWebFinder() = default;
TRpWebIndex::~TRpWebIndex() = default;
TRpWebMenuOption::~TRpWebMenuOption() = default;
TRpWebPageExtractor::~TRpWebPageExtractor() = default;
TRpWebPageSelect::~TRpWebPageSelect() = default;
TRpWebTabs::~TRpWebTabs() = default;
