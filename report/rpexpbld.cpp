/*
 * Builds and runs the form in which a user composes an expression, showing one panel at a time:
 * the expression, a dataset field, a function, its arguments or a variable. The insert handlers
 * show a panel and pump messages in WaitFor until a button there sets that panel's result field (1
 * accepts, 2 cancels), then return to the main page and put the text at the cursor.
 * RunExpressionBuilder creates a builder, modal or laid over a parent window, and hands the text
 * back. An argument can be composed in a further builder, so these message loops can nest.
 */
#include "report/rpexpbld.h"

#include "platform/db/db.h"
#include "platform/gui/buttons.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/listctrls.h"
#include "platform/gui/stdctrls.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/sysutils.h"
#include "report/rpenved.h"
#include "report/rpevaluator.h"
#include "report/rpevenvironment.h"
#include "report/rpevfunctions.h"

using namespace Qt::StringLiterals;

namespace {

// The pages share one rectangle below the top strip, so the client area is 400 by 360 and changing
// page moves nothing.
constexpr int PageTop = 40;
constexpr int PageWidth = 400;
constexpr int PageHeight = 320;

// The position is the category number: FillFunctions compares it with the digit that begins an
// entry's data, so an entry with the data "2N" is listed under "Math & trig". Reordering the names
// would put functions under the wrong heading; position 0 matches every entry.
const char* const CategoryNames[] = {"All",      "Date & time", "Math & trig", "Statistical",
                                     "Database", "Logical",     "Information", "Other"};

// The text an evaluation result shows; an error has none.
String ResultText(const TRpEvResult& R) {
    switch (R.Kind) {
        case resInt: return IntToStr(R.intResult);
        case resDouble: return FloatToStr(R.dblResult);
        case resString: return R.StringVal;
        case resBool: return R.booResult ? u"True"_s : u"False"_s;
        // An error leaves the switch and gives the empty text, which ValidationMessage takes as
        // the sign to report an error.
        case resError: break;
    }
    return String();
}

// Depth-first walk over owned components. Each dataset is added with its name as the text and
// itself as the item's object; FillLists depends on that object.
void AddDatasets(TComponent* Holder, TStrings* List) {
    for (int i = 0; i < Holder->ComponentCount(); ++i) {
        TComponent* C = Holder->Components(i);
        if (auto D = dynamic_cast<TDataSet*>(C)) List->AddObject(D->Name(), D);
        // components owned by the form's windowed controls, at any depth
        if (dynamic_cast<TWinControl*>(C)) AddDatasets(C, List);
    }
}

// Name as the expression language reads it: bare when it is one (ASCII letters, digits, "_" and
// the point between a dataset and its field, beginning with a letter), else in brackets. A name
// in another alphabet or with a blank, one that begins with "not" (read as a negation) or one a
// function has (read as the call) would not compile to the name bare.
String NameInExpression(const String& Name) {
    // Decides whether the name can stand bare; one failed test is enough for brackets.
    // "Orders.Total" stays as it is, "Order date" becomes "[Order date]" because of the blank,
    // "2nd" becomes "[2nd]" because a digit may not come first, and "Notes" becomes "[Notes]"
    // because of its first three letters.
    bool Bare = !Name.isEmpty() && Name.left(3).compare(u"not"_s, Qt::CaseInsensitive) != 0 &&
                !Name.contains(u']');
    for (int i = 0; Bare && i < Name.size(); ++i) {
        const QChar C = Name[i];
        const bool Letter = (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z');
        Bare = Letter || (i > 0 && ((C >= u'0' && C <= u'9') || C == u'_' || C == u'.'));
    }
    // The registry's name list ignores letter case, so a variable named like a function is
    // bracketed however it is written.
    if (Bare && GlobalFunctionLibrary()->EntryList()->IndexOf(Name) >= 0) Bare = false;
    return Bare ? Name : u"["_s + Name + u"]"_s;
}

}  // namespace

// Breaks are removed and nothing takes their place: "1 +", a line break and "2" give "1 +2".
String StripLineBreaks(const String& Text) {
    String R = Text;
    R.remove(QChar(u'\r'));
    R.remove(QChar(u'\n'));
    return R;
}

// Lists the datasets of the form first, then those of the data modules, so the form's own come up
// as the first choice. Form may be null; then only data modules contribute.
void RpFormDatasets(TComponent* Form, TStrings* List) {
    if (Form) AddDatasets(Form, List);
    if (!Screen) return;
    for (int i = 0; i < Screen->DataModuleCount(); ++i) {
        TDataModule* M = Screen->DataModules(i);
        // When the form is itself a data module, its datasets were added above and would otherwise
        // be listed twice.
        if (M == Form) continue;
        // Only components owned directly by the module are looked at; unlike a form, it is not
        // searched in depth.
        for (int k = 0; k < M->ComponentCount(); ++k)
            if (auto D = dynamic_cast<TDataSet*>(M->Components(k))) List->AddObject(D->Name(), D);
    }
}

// ---- TWordWrapEdit -------------------------------------------------------------------------------

void TWordWrapEdit::AfterConstruction() {
    inherited::AfterConstruction();
    SetWordWrap(true);
    SetScrollBars(ssNone);
}

// ---- TRpExpressionBuilder ------------------------------------------------------------------------

TPanel* TRpExpressionBuilder::NewPage(const char* Name) {
    // A page starts hidden, and ShowPage later makes one of them visible.
    TPanel* P = NewControl<TPanel>(this, this, Name, 0, PageTop, PageWidth, PageHeight);
    P->SetCaption(String());
    P->SetVisible(false);
    return P;
}

TButton* TRpExpressionBuilder::NewButton(TWinControl* Parent, const char* Name, const char* Caption, int Left, int Top,
                                         int Width) {
    TButton* B = NewControl<TButton>(this, Parent, Name, Left, Top, Width, 25);
    B->SetCaption(QString::fromUtf8(Caption));
    return B;
}

void TRpExpressionBuilder::AfterConstruction() {
    SetName(u"RpExpressionBuilder"_s);
    SetCaption(u"Expression Builder"_s);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(PageWidth);
    SetClientHeight(PageTop + PageHeight);

    TopPanel = NewControl<TPanel>(this, this, "TopPanel", 0, 0, PageWidth, PageTop);
    TopPanel->SetCaption(String());
    TopLabel = NewControl<TLabel>(this, TopPanel, "TopLabel", 10, 10, 300, 20);
    TopLabel->SetCaption(u"Expression Builder"_s);

    // The main page: the expression and what can be inserted into it.
    MainPage = NewPage("MainPage");
    Heading = NewControl<TLabel>(this, MainPage, "Heading", 20, 12, 341, 20);
    Heading->SetCaption(u"Enter expression:"_s);
    Expr = NewControl<TWordWrapEdit>(this, MainPage, "Expr", 20, 36, 341, 91);
    InsertGroup = NewControl<TGroupBox>(this, MainPage, "InsertGroup", 20, 135, 360, 135);
    InsertGroup->SetCaption(u"Insert at cursor position"_s);
    InsertDataFieldBtn = NewButton(InsertGroup, "InsertDataFieldBtn", "&Database field", 10, 20, 110);
    InsertFunctionBtn = NewButton(InsertGroup, "InsertFunctionBtn", "&Function", 125, 20, 110);
    InsertVariableBtn = NewButton(InsertGroup, "InsertVariableBtn", "&Variable", 240, 20, 110);
    const char* Ops[] = {"+", "-", "*", "/", "=", "<", ">", "<>", "<=", ">=", "Not", "And", "Or"};
    // The bound must equal the number of texts in Ops.
    for (int i = 0; i < 13; ++i) {
        // Seven buttons to a row, 49 pixels apart and 45 wide. The ninth, "<=", has i = 8, so it
        // lands in column 1 of row 1, at left 59 and top 87. The temporary string behind c_str()
        // lives until the call returns.
        TButton* B = NewButton(InsertGroup, ("Op" + std::to_string(i + 1)).c_str(), Ops[i], 10 + (i % 7) * 49,
                               55 + (i / 7) * 32, 45);
        // The caption doubles as the inserted text, so changing it changes the expression. The
        // blanks keep the word operators from running into the names beside them.
        B->OnClick = [this, B](TObject*) { InsertText(u" "_s + B->Caption() + u" "_s); };
        OperatorButtons.push_back(B);
    }
    ValidateBtn = NewButton(MainPage, "ValidateBtn", "Valida&te", 20, 280, 80);
    Clear = NewButton(MainPage, "Clear", "&Clear", 105, 280, 80);
    OK = NewButton(MainPage, "OK", "OK", 210, 280, 80);
    OK->SetDefault(true);
    Cancel = NewButton(MainPage, "Cancel", "Cancel", 295, 280, 80);
    Cancel->SetCancel(true);
    InsertDataFieldBtn->OnClick = TNotifyEvent(this, &TRpExpressionBuilder::InsertDataFieldClick);
    InsertFunctionBtn->OnClick = TNotifyEvent(this, &TRpExpressionBuilder::InsertFunctionClick);
    InsertVariableBtn->OnClick = TNotifyEvent(this, &TRpExpressionBuilder::InsertVariableClick);
    ValidateBtn->OnClick = TNotifyEvent(this, &TRpExpressionBuilder::ValidateClick);
    Clear->OnClick = [this](TObject*) { Expr->SetText(String()); };
    // Two signals are needed: ShowModal ends on the modal result, while the loop for a builder
    // over a parent window watches FExprResult. The modal result is therefore set only when the
    // form really is modal.
    OK->OnClick = [this](TObject*) {
        FExprResult = 1;
        if (FormState().Contains(fsModal)) SetModalResult(mrOk);
    };
    Cancel->OnClick = [this](TObject*) {
        FExprResult = 2;
        if (FormState().Contains(fsModal)) SetModalResult(mrCancel);
    };

    // A dataset field.
    DataFieldPage = NewPage("DataFieldPage");
    auto* G = NewControl<TGroupBox>(this, DataFieldPage, "DataFieldGroup", 10, 10, 380, 260);
    G->SetCaption(u"Insert database field in expression"_s);
    NewControl<TLabel>(this, G, "DatasetsLabel", 10, 20, 170, 18)->SetCaption(u"Select dataset"_s);
    AvailableDatasets = NewControl<TListBox>(this, G, "AvailableDatasets", 10, 40, 170, 210);
    NewControl<TLabel>(this, G, "FieldsLabel", 195, 20, 170, 18)->SetCaption(u"Available fields"_s);
    AvailableFields = NewControl<TListBox>(this, G, "AvailableFields", 195, 40, 175, 210);
    DataFieldOKBtn = NewButton(DataFieldPage, "DataFieldOKBtn", "OK", 210, 280, 80);
    DataFieldCancelBtn = NewButton(DataFieldPage, "DataFieldCancelBtn", "Cancel", 295, 280, 80);
    AvailableDatasets->OnClick = TNotifyEvent(this, &TRpExpressionBuilder::DatasetChosen);
    // A double click acts like OK. These handlers only store the answer; InsertDataFieldClick,
    // waiting in WaitFor, sees it and does the work.
    AvailableFields->OnDblClick = [this](TObject*) { FDatafieldResult = 1; };
    DataFieldOKBtn->OnClick = [this](TObject*) { FDatafieldResult = 1; };
    DataFieldCancelBtn->OnClick = [this](TObject*) { FDatafieldResult = 2; };

    // A function.
    FunctionPage = NewPage("FunctionPage");
    G = NewControl<TGroupBox>(this, FunctionPage, "FunctionGroup", 10, 10, 380, 260);
    G->SetCaption(u"Select function"_s);
    NewControl<TLabel>(this, G, "CategoryLabel", 10, 20, 170, 18)->SetCaption(u"Category"_s);
    Categories = NewControl<TComboBox>(this, G, "Categories", 10, 40, 170, 24);
    Categories->SetStyle(csDropDownList);
    for (const char* C : CategoryNames) Categories->Items()->Add(QString::fromLatin1(C));
    Categories->SetItemIndex(0);
    NewControl<TLabel>(this, G, "FunctionsLabel", 195, 20, 170, 18)->SetCaption(u"Available functions"_s);
    AvailableFunc = NewControl<TListBox>(this, G, "AvailableFunc", 195, 40, 175, 130);
    FuncName = NewControl<TLabel>(this, G, "FuncName", 10, 180, 360, 18);
    FuncDescription = NewControl<TLabel>(this, G, "FuncDescription", 10, 200, 360, 55);
    FuncDescription->SetAutoSize(false);
    FuncDescription->SetWordWrap(true);
    // Sets the full 360 by 55 area again, in case the label shrank to its empty caption while it
    // still sized itself.
    FuncDescription->SetBounds(10, 200, 360, 55);
    FunctionOKBtn = NewButton(FunctionPage, "FunctionOKBtn", "Continue", 210, 280, 80);
    FunctionCancelBtn = NewButton(FunctionPage, "FunctionCancelBtn", "Cancel", 295, 280, 80);
    // With nothing chosen the index is -1; it is raised to 0, which lists the functions of all
    // categories.
    Categories->OnChange = [this](TObject*) { FillFunctions(std::max(0, Categories->ItemIndex())); };
    AvailableFunc->OnClick = [this](TObject*) { ShowFunctionDetails(); };
    AvailableFunc->OnDblClick = [this](TObject*) { FFuncResult = 1; };
    FunctionOKBtn->OnClick = [this](TObject*) { FFuncResult = 1; };
    FunctionCancelBtn->OnClick = [this](TObject*) { FFuncResult = 2; };

    // The arguments of a function.
    FuncParamsPage = NewPage("FuncParamsPage");
    G = NewControl<TGroupBox>(this, FuncParamsPage, "FuncParamsGroup", 10, 10, 380, 260);
    G->SetCaption(u"Enter parameters for function"_s);
    CopyFuncName = NewControl<TLabel>(this, G, "CopyFuncName", 10, 20, 360, 18);
    CopyFuncDescription = NewControl<TLabel>(this, G, "CopyFuncDescription", 10, 40, 360, 36);
    CopyFuncDescription->SetAutoSize(false);
    CopyFuncDescription->SetWordWrap(true);
    CopyFuncDescription->SetBounds(10, 40, 360, 36);
    FuncParamSB = NewControl<TScrollBox>(this, G, "FuncParamSB", 10, 80, 360, 170);
    FuncParamOkBtn = NewButton(FuncParamsPage, "FuncParamOkBtn", "OK", 210, 280, 80);
    FuncArgCancelBtn = NewButton(FuncParamsPage, "FuncArgCancelBtn", "Cancel", 295, 280, 80);
    FuncParamOkBtn->OnClick = [this](TObject*) { FFuncParamsResult = 1; };
    FuncArgCancelBtn->OnClick = [this](TObject*) { FFuncParamsResult = 2; };

    // A variable of the environments.
    VariablePage = NewPage("VariablePage");
    G = NewControl<TGroupBox>(this, VariablePage, "VariableGroup", 10, 10, 380, 260);
    G->SetCaption(u"Select variable"_s);
    AvailableVariables = NewControl<TListBox>(this, G, "AvailableVariables", 10, 20, 360, 170);
    NewControl<TLabel>(this, G, "ValueLabel", 10, 200, 50, 18)->SetCaption(u"Value :"_s);
    VariableValue = NewControl<TLabel>(this, G, "VariableValue", 65, 200, 305, 50);
    VariableOKBtn = NewButton(VariablePage, "VariableOKBtn", "OK", 210, 280, 80);
    VariableCancelBtn = NewButton(VariablePage, "VariableCancelBtn", "Cancel", 295, 280, 80);
    ModifyVariables = NewButton(VariablePage, "ModifyVariables", "&Modify variables", 10, 280, 120);
    AvailableVariables->OnClick = TNotifyEvent(this, &TRpExpressionBuilder::VariableChosen);
    AvailableVariables->OnDblClick = [this](TObject*) { FVariableResult = 1; };
    VariableOKBtn->OnClick = [this](TObject*) { FVariableResult = 1; };
    VariableCancelBtn->OnClick = [this](TObject*) { FVariableResult = 2; };
    ModifyVariables->OnClick = TNotifyEvent(this, &TRpExpressionBuilder::ModifyVariablesClick);

    // Both key events feed the same test. FormKey takes the key by value, so the key itself is
    // left unchanged for the control that has the focus.
    OnKeyDown = [this](TObject*, Word& Key, TShiftState) { FormKey(Key); };
    OnKeyPress = [this](TObject*, Char& Key) { FormKey(Key.unicode()); };
    inherited::AfterConstruction();
    // FillFunctions writes to the function list and its two labels, and ShowPage walks the five
    // pages, so both must come after the pages are built.
    FillFunctions(0);
    ShowPage(MainPage);
}

// Only raises a flag: the running wait loop checks it after the current message and ends as if
// cancelled.
void TRpExpressionBuilder::FormKey(Word Key) {
    if (Key == 27 || Key == 32) Cancelled = true;
}

// Exactly one page is visible and enabled afterwards; the hidden ones are disabled too, so they
// take no input. Page must be one of the five and not null.
void TRpExpressionBuilder::ShowPage(TPanel* Page) {
    for (TPanel* P : {MainPage, DataFieldPage, FunctionPage, FuncParamsPage, VariablePage}) {
        P->SetVisible(P == Page);
        P->SetEnabled(P == Page);
    }
    Page->BringToFront();
}

// Result is a reference because a click handler changes the field while a message is being
// handled; a copy would never change. The caller must set the field to 0 first, or an old answer
// ends the wait at once. If the application terminates, the field can still be 0, which callers
// treat as a cancel because they test for 1.
void TRpExpressionBuilder::WaitFor(const int& Result) {
    // A key that ended an earlier panel's wait is spent: a modal builder stays open after it, and
    // its next panel waits for its own answer.
    Cancelled = false;
    while (Result == 0 && !Cancelled && !Application->Terminated()) Application->HandleMessage();
}

void TRpExpressionBuilder::Activate() {
    inherited::Activate();
    // The lists are rebuilt at each activation, which picks up new datasets and variables and puts
    // the choices back on the first items.
    FillLists();
    if (Expr->CanFocus()) SetActiveControl(Expr);
}

void TRpExpressionBuilder::DoClose(TCloseAction& Action) {
    inherited::DoClose(Action);
    // Answers any panel still waiting, so that its WaitFor loop ends when the form closes.
    FDatafieldResult = FFuncResult = FFuncParamsResult = FVariableResult = 2;
    // An accepted expression stays accepted: OK sets 1 before the form closes, and only other
    // values turn into a cancel.
    if (FExprResult != 1) FExprResult = 2;
}

void TRpExpressionBuilder::FillLists() {
    // Datasets of the form and of the data modules; the first is chosen.
    AvailableDatasets->Items()->Clear();
    // Position i here belongs to item i of the list box. The two are filled together and must stay
    // in step, since OfferedDataset looks a dataset up by the item's index.
    FOfferedDatasets.clear();
    RpFormDatasets(FDatasetForm, AvailableDatasets->Items());
    TStrings* Offered = AvailableDatasets->Items();
    FOfferedDatasets.reserve(size_t(Offered->Count()));
    for (int i = 0; i < Offered->Count(); ++i) {
        // The cast holds because RpFormDatasets adds nothing but datasets. The reference then
        // moves out of the list box, whose item keeps only the name, so later code must not read
        // its object.
        FOfferedDatasets.emplace_back(static_cast<TDataSet*>(Offered->Objects(i)));
        Offered->SetObjects(i, nullptr);
    }
    AvailableFields->Items()->Clear();
    if (AvailableDatasets->Items()->Count() > 0) {
        AvailableDatasets->SetItemIndex(0);
        DatasetChosen(AvailableDatasets);
    }
    // Variables: the local environment's names, then the global one's.
    AvailableVariables->Items()->Clear();
    // A name known to both environments is listed twice, and both items show the local expression,
    // because VariableChosen asks the local environment first.
    try {
        if (TRpEvEnvironment* Local = LocalEnvironment())
            for (int i = 0; i < Local->Count(); ++i) AvailableVariables->Items()->Add(Local->Strings(i));
        TRpEvEnvironment* Global = GlobalEnvironment();
        for (int i = 0; i < Global->Count(); ++i) AvailableVariables->Items()->Add(Global->Strings(i));
    } catch (const Exception&) {
        // the list keeps what was added before
    }
    if (AvailableVariables->Items()->Count() > 0) {
        AvailableVariables->SetItemIndex(0);
        VariableChosen(AvailableVariables);
    }
}

// Stores the environment's handle and not the bare pointer; null means there is no local
// environment.
void TRpExpressionBuilder::SetLocalEnvironment(TRpEvEnvironment* Value) {
    FLocalEnvironment = Value ? Value->Handle() : nullptr;
}

// Gives null for an index out of range, such as the -1 of an empty choice. The held reference may
// also be null, so callers test the result.
TDataSet* TRpExpressionBuilder::OfferedDataset(int Index) const {
    return Index >= 0 && Index < int(FOfferedDatasets.size()) ? FOfferedDatasets[size_t(Index)].Get() : nullptr;
}

void TRpExpressionBuilder::DatasetChosen(TObject*) {
    AvailableFields->Items()->Clear();
    TDataSet* D = OfferedDataset(AvailableDatasets->ItemIndex());
    if (!D) return;
    // A dataset that is closed and has no fields of its own set up has no field objects; its field
    // definitions can still supply the names.
    if (D->FieldCount() > 0)
        D->GetFieldNames(AvailableFields->Items());
    else
        for (int k = 0; k < D->FieldDefs()->Count(); ++k) AvailableFields->Items()->Add(D->FieldDefs()->Items(k)->Name());
}

void TRpExpressionBuilder::VariableChosen(TObject*) {
    const int i = AvailableVariables->ItemIndex();
    VariableValue->SetCaption(String());
    if (i < 0) return;
    const String Name = AvailableVariables->Items()->Strings(i);
    // Returns whether the environment knows the name, not whether there is text. A local variable
    // without a function therefore shows an empty value and the global one of that name is not
    // consulted.
    auto ExpressionOf = [&Name](TRpEvEnvironment* E, String& Text) {
        if (!E) return false;
        const int k = E->IndexOf(Name);
        if (k < 0) return false;
        TRpEvEmbeddedFunction* F = E->EmbeddedFunction(k);
        Text = F ? F->Expression() : String();
        return true;
    };
    String Text;
    if (!ExpressionOf(LocalEnvironment(), Text)) ExpressionOf(GlobalEnvironment(), Text);
    VariableValue->SetCaption(Text);
}

// Fills the list for one category, 0 meaning all, and chooses the first match. Registration order
// is kept.
void TRpExpressionBuilder::FillFunctions(int Category) {
    AvailableFunc->Items()->Clear();
    TRpFunctionLibrary* Lib = GlobalFunctionLibrary();
    for (int i = 0; i < Lib->EntryList()->Count(); ++i) {
        TRpLibraryEntry* E = Lib->GetEntry(i);
        if (!E) continue;
        bool Match = Category == 0;
        // An entry without data, or whose data does not begin with a digit, appears only under
        // "All".
        if (!Match && !E->Data().isEmpty()) {
            bool Ok = false;
            const int K = E->Data().left(1).toInt(&Ok);
            Match = Ok && K == Category;
        }
        // The entry is borrowed from the registry and kept as the item's object;
        // ShowFunctionDetails and InsertFunctionClick cast it back.
        if (Match) AvailableFunc->Items()->AddObject(E->Name(), E);
    }
    if (AvailableFunc->Items()->Count() > 0) AvailableFunc->SetItemIndex(0);
    ShowFunctionDetails();
}

void TRpExpressionBuilder::ShowFunctionDetails() {
    const int i = AvailableFunc->ItemIndex();
    // Reached when a category has no functions; the labels must not keep the details of the
    // previous choice.
    if (i < 0) {
        FuncName->SetCaption(String());
        FuncDescription->SetCaption(String());
        return;
    }
    auto E = static_cast<TRpLibraryEntry*>(AvailableFunc->Items()->Objects(i));
    const String D = E ? E->Description() : String();
    // Splits at the first bar: "F(X)|Some text" shows "F(X)" as the name and "Some text" below it.
    // Without a bar the whole text is the name.
    const qsizetype Bar = D.indexOf(u'|');
    FuncName->SetCaption(Bar < 0 ? D : D.left(Bar));
    FuncDescription->SetCaption(Bar < 0 ? String() : D.mid(Bar + 1));
}

// Replaces the selected text, or inserts at the cursor when nothing is selected. Callers show the
// main page first, since the edit cannot take the focus on a hidden page.
void TRpExpressionBuilder::InsertText(const String& Text) {
    Expr->SetSelText(Text);
    if (Expr->CanFocus()) SetActiveControl(Expr);
}

void TRpExpressionBuilder::InsertDataFieldClick(TObject*) {
    // Cleared before the wait, because the answer of the previous use is still in the field.
    FDatafieldResult = 0;
    ShowPage(DataFieldPage);
    WaitFor(FDatafieldResult);
    // The choices are read after the wait, when the user has made them.
    const int D = AvailableDatasets->ItemIndex(), F = AvailableFields->ItemIndex();
    const bool Ok = FDatafieldResult == 1 && !Cancelled;
    if (!ComponentState().Contains(csDestroying)) ShowPage(MainPage);
    // Dataset and field are joined before the name is tested, so one pair of brackets encloses
    // both: "[Orders.Order date]".
    if (Ok && D >= 0 && F >= 0)
        InsertText(
            NameInExpression(AvailableDatasets->Items()->Strings(D) + u"."_s + AvailableFields->Items()->Strings(F)));
}

void TRpExpressionBuilder::InsertFunctionClick(TObject*) {
    FFuncResult = 0;
    ShowPage(FunctionPage);
    WaitFor(FFuncResult);
    const int i = AvailableFunc->ItemIndex();
    // Any end other than an accepted choice returns to the main page and leaves the expression
    // alone.
    if (FFuncResult != 1 || Cancelled || i < 0) {
        ShowPage(MainPage);
        return;
    }
    auto E = static_cast<TRpLibraryEntry*>(AvailableFunc->Items()->Objects(i));
    const String Name = E->Name();
    // Drops the category digit and leaves one letter per argument: "5BVV" gives "BVV", three
    // arguments. With no letters the bare name is inserted, without parentheses.
    const String Kinds = E->Data().mid(1);
    String Insert = Name;
    if (!Kinds.isEmpty()) {
        String Arguments;
        if (!RunArguments(Name, Kinds, Arguments)) {
            ShowPage(MainPage);
            return;
        }
        Insert = Name + u"("_s + Arguments + u")"_s;
    }
    ShowPage(MainPage);
    InsertText(Insert);
}

// Makes a label, an edit and a builder button for each letter of Kinds, waits for the answer,
// joins the texts into Arguments and frees the controls again. Returns false, with Arguments
// untouched, when the panel was cancelled.
bool TRpExpressionBuilder::RunArguments(const String& Name, const String& Kinds, String& Arguments) {
    CopyFuncName->SetCaption(FuncName->Caption());
    CopyFuncDescription->SetCaption(FuncDescription->Caption());
    std::vector<TControl*> Made;
    const int W = FuncParamSB->Width();
    for (int i = 0; i < Kinds.size(); ++i) {
        String Text;
        switch (Kinds[i].unicode()) {
            case u'B': Text = u"Argument %1 - logical value"_s; break;
            case u'N': Text = u"Argument %1 - numeric value"_s; break;
            case u'S': Text = u"Argument %1 - text Value"_s; break;
            case u'V': Text = u"Argument %1 - value"_s; break;
            // An unknown letter still gets its row, only with an empty label, so the argument
            // count stays right.
            default: break;
        }
        auto* L = New<TLabel>(this);
        // Rows are 40 pixels high: the third argument (i = 2) has its label at 80 and its edit at
        // 95.
        L->SetBounds(10, 40 * i, W - 60, 15);
        L->SetParent(FuncParamSB);
        L->SetCaption(Text.isEmpty() ? Text : Text.arg(i + 1));
        auto* E = New<TEdit>(this);
        E->SetBounds(10, 40 * i + 15, W - 60, 21);
        E->SetParent(FuncParamSB);
        E->SetTag(i);
        auto* B = New<TSpeedButton>(this);
        B->SetBounds(W - 40, 40 * i + 15, 20, 20);
        B->SetParent(FuncParamSB);
        B->SetCaption(u"..."_s);
        B->SetTag(i);
        // The index and name are captured by value, because the click comes long after this pass
        // of the loop has ended.
        B->OnClick = [this, i, Name](TObject*) { ArgumentBuilderClick(i, Name); };
        Made.insert(Made.end(), {L, E, B});
        ArgumentEdits.push_back(E);
        ArgumentButtons.push_back(B);
    }
    // The range covers the rows made: three arguments need 120 pixels and fit the 170 pixel box,
    // five need 200 and scroll.
    FuncParamSB->VertScrollBar()->SetRange(40 * int(Kinds.size()));
    FuncParamSB->VertScrollBar()->SetIncrement(40);
    FFuncParamsResult = 0;
    ShowPage(FuncParamsPage);
    WaitFor(FFuncParamsResult);
    const bool Ok = FFuncParamsResult == 1 && !Cancelled;
    if (Ok) {
        QStringList Parts;
        // The texts are read before the edits are freed. An edit left empty still counts as an
        // argument: "a", nothing and "c" give "a,,c".
        for (TEdit* E : ArgumentEdits) Parts << E->Text();
        Arguments = Parts.join(u',');
    }
    // The vectors do not own the controls. They are emptied before the controls are freed, so no
    // pointer to a freed edit stays in them.
    ArgumentEdits.clear();
    ArgumentButtons.clear();
    for (auto it = Made.rbegin(); it != Made.rend(); ++it) (*it)->Free();
    return Ok;
}

// Opens a further builder over this one for a single argument. It runs its own message loop inside
// the wait of RunArguments, which goes on afterwards.
void TRpExpressionBuilder::ArgumentBuilderClick(int Index, const String& Function) {
    if (Index < 0 || Index >= int(ArgumentEdits.size())) return;
    TEdit* E = ArgumentEdits[size_t(Index)];
    // Works on a copy, because RunExpressionBuilder empties the text it is given when the user
    // cancels; the edit is written only on success.
    String Value = E->Text();
    if (RunExpressionBuilder(u"Enter %1. parameter for %2"_s.arg(Index + 1).arg(Function), Value, FDatasetForm,
                             LocalEnvironment(), this))
        E->SetText(Value);
    ShowPage(FuncParamsPage);
    if (E->CanFocus()) SetActiveControl(E);
    E->SelectAll();
}

void TRpExpressionBuilder::InsertVariableClick(TObject*) {
    FVariableResult = 0;
    ShowPage(VariablePage);
    WaitFor(FVariableResult);
    const int i = AvailableVariables->ItemIndex();
    const bool Ok = FVariableResult == 1 && !Cancelled;
    ShowPage(MainPage);
    // A variable name with a blank goes in bracketed: "Tax rate" becomes "[Tax rate]".
    if (Ok && i >= 0) InsertText(NameInExpression(AvailableVariables->Items()->Strings(i)));
}

void TRpExpressionBuilder::ModifyVariablesClick(TObject*) {
    EditEnvironment(LocalEnvironment(), true);
    // Brings added, renamed or removed variables into the list, with the first one chosen again.
    FillLists();
}

// Evaluates the text against the offered datasets and both environments, and words the outcome.
// The environments stay prepared only for the evaluation and are released in reverse order, also
// when an exception passes through.
String TRpExpressionBuilder::ValidationMessage() {
    TRpEvEnvironment* Global = GlobalEnvironment();
    TRpEvEnvironment* Local = LocalEnvironment();
    Global->Prepare();
    if (Local) Local->Prepare();
    TRpEvResult R;
    try {
        TOwned<TRpEvaluator> E = NewOwned<TRpEvaluator>();
        TOwned<TRpDataSetList> Sets = NewOwned<TRpDataSetList>();
        // Walks the list box by index and passes over datasets whose reference has become null.
        for (int i = 0; i < AvailableDatasets->Items()->Count(); ++i)
            if (TDataSet* D = OfferedDataset(i)) Sets->Add(D);
        E->SetDataSets(Sets.get());
        E->SetEnvironment(Local);
        try {
            // Evaluates the text without line breaks, in the form in which OK would return it.
            E->Calculate(StripLineBreaks(Expr->Text()), R);
        } catch (const Exception& X) {
            // a text the language cannot read is reported like any other error
            R = TRpEvResult();
            R.Kind = resError;
            R.StringVal = X.Message();
        }
    } catch (...) {
        // Takes whatever the inner handler does not turn into a result, such as a failure while
        // the evaluator is set up; the environments are released and the exception goes on.
        if (Local) Local->Unprepare();
        Global->Unprepare();
        throw;
    }
    if (Local) Local->Unprepare();
    Global->Unprepare();
    // A value with no text to show (an error, an empty text) is shown as an error, with its text.
    const String Text = ResultText(R);
    if (!Text.isEmpty()) return u"There are no errors. The result is : "_s + Text;
    return u"ERROR: "_s + R.StringVal;
}

void TRpExpressionBuilder::ValidateClick(TObject*) { ShowMessage(ValidationMessage()); }

// ---- running the builder -------------------------------------------------------------------------

bool RunExpressionBuilder(const String& AHeading, String& Expression, TComponent* DatasetForm,
                          TRpEvEnvironment* LocalEnvironment, TWinControl* ParentWindow) {
    // The builder has no owner, so this variable frees it on every way out, after the text has
    // been read from it.
    TOwned<TRpExpressionBuilder> B = NewOwned<TRpExpressionBuilder>(nullptr);
    B->SetDatasetForm(DatasetForm);
    B->SetLocalEnvironment(LocalEnvironment);
    if (ParentWindow) {
        // Over the parent window's top-left corner, without a border, in place of a dialog.
        B->SetBorderStyle(bsNone);
        B->SetPosition(poDesigned);
        const TPoint Origin = ParentWindow->ClientToScreen(TPoint(0, 0));
        B->SetBounds(Origin.X, Origin.Y, B->Width(), B->Height());
        // Filled here so that the lists are ready before the form is shown, without waiting for
        // Activate.
        B->FillLists();
    }
    if (!AHeading.isEmpty()) B->Heading->SetCaption(AHeading);
    B->Expr->SetText(Expression);
    // With the whole text selected, typing or a first insert replaces it unless the user moves the
    // cursor.
    B->Expr->SelectAll();
    B->FExprResult = 0;
    B->Cancelled = false;
    if (ParentWindow) {
        // Shown without ShowModal, so the loop below does the waiting. It ends on OK, on Cancel,
        // on a cancelling key or when the application terminates; the last two can leave the
        // result at 0, which counts as not accepted.
        B->Show();
        B->BringToFront();
        while (B->FExprResult == 0 && !B->Cancelled && !Application->Terminated()) Application->HandleMessage();
        B->Hide();
    } else {
        B->ShowModal();
        // Covers a dialog that ended without an answer in FExprResult: only the modal result mrOk
        // then counts as accepted.
        if (B->FExprResult == 0) B->FExprResult = B->ModalResult() == mrOk ? 1 : 2;
    }
    const bool Ok = B->FExprResult == 1;
    // A cancel empties the caller's text instead of leaving it, so a caller that wants to keep the
    // old expression must pass a copy or look at the returned value first.
    Expression = Ok ? StripLineBreaks(B->Expr->Text()) : String();
    return Ok;
}
