// Standard controls: TLabel and TPanel paint themselves; TEdit, TButton, TCheckBox and
// TRadioButton wrap the matching Qt widgets; TTimer is a QTimer with a floor of 10 ms.
#pragma once

#include "platform/gui/controls.h"
#include "platform/gui/forms.h"
#include "platform/rtl/checkboxstate.h"

#include <memory>

class QLineEdit;
class QPlainTextEdit;

class QTimer;

enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
// Their names in a component stream, in the order of the values.
inline constexpr std::initializer_list<const char*> TextLayoutNames = {"tlTop", "tlCenter", "tlBottom"};
inline constexpr std::initializer_list<const char*> BevelCutNames = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};

// The case an edit keeps its letters in, whatever is typed, pasted or set.
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
inline constexpr std::initializer_list<const char*> EditCharCaseNames = {"ecNormal", "ecUpperCase", "ecLowerCase"};
// S, or one character, in the case CharCase keeps.
String ApplyCharCase(const String& S, TEditCharCase CharCase);
Char ApplyCharCase(Char C, TEditCharCase CharCase);

class TLabel : public TGraphicControl {
    SDELKA_CLASS(TLabel, TGraphicControl)
protected:
    explicit TLabel(TComponent* AOwner);
    ~TLabel() override = default;

public:
    static void Published(TPublished<TLabel>& P);  // controlstream.cpp
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool Value);
    TWinControl* FocusControl() const { return FFocusControl; }
    void SetFocusControl(TWinControl* Value);

    // Sizes the label to its text (AutoSize), keeping the edge its alignment anchors.
    void AdjustBounds();

protected:
    void Paint() override;
    void TextChanged() override;
    void FontChanged() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    unsigned DrawTextFlags() const;
    void DoDrawText(HDC DC, TRect& Rect, unsigned Flags);
    bool FAutoSize = true;
    TAlignment FAlignment = taLeftJustify;
    TTextLayout FLayout = tlTop;
    bool FWordWrap = false;
    bool FTransparent = false;
    bool FShowAccelChar = true;
    TWinControl* FFocusControl = nullptr;
};

class TPanel : public TCustomControl {
    SDELKA_CLASS(TPanel, TCustomControl)
protected:
    explicit TPanel(TComponent* AOwner);
    ~TPanel() override = default;

public:
    static void Published(TPublished<TPanel>& P);  // controlstream.cpp
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut Value);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut Value);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int Value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int Value);
    // bsNone or bsSingle (a one-pixel window frame).
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);

    // Children align inside the bevels and the border.
    TRect AdjustClientRect() const override;

protected:
    void Paint() override;
    void TextChanged() override { Invalidate(); }

private:
    TAlignment FAlignment = taCenter;
    TBevelCut FBevelInner = bvNone;
    TBevelCut FBevelOuter = bvRaised;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    TFormBorderStyle FBorderStyle = bsNone;
};

class TEdit : public TWinControl {
    SDELKA_CLASS(TEdit, TWinControl)
protected:
    explicit TEdit(TComponent* AOwner);
    ~TEdit() override = default;

public:
    static void Published(TPublished<TEdit>& P);  // controlstream.cpp
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    Char PasswordChar() const { return FPasswordChar; }
    void SetPasswordChar(Char Value);
    int MaxLength() const { return FMaxLength; }  // 0: no limit
    void SetMaxLength(int Value);
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool Value) { FAutoSelect = Value; }
    // Upper or lower case: every letter typed, pasted or set goes into the text in that case; a new
    // case turns the text shown into it (not an edit: OnChange does not fire).
    TEditCharCase CharCase() const { return FCharCase; }
    void SetCharCase(TEditCharCase Value);
    // Whether the text follows CharCase (a masked edit keeps its mask's own letters).
    virtual bool CharCaseAppliesToText() const { return true; }
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }

    // Selection: SelStart counts from 0.
    int SelStart() const;
    void SetSelStart(int Value);
    int SelLength() const;
    void SetSelLength(int Value);
    String SelText() const;
    void SetSelText(const String& Value);
    void SelectAll();
    void Clear() { SetText(String()); }

    // A multi-line window: the text wraps at the control's width, fills the whole client area and
    // keeps its line breaks; Enter and Ctrl+Enter that reach the control start a new line. Text
    // and positions count a line break as the text set last wrote it (CR LF unless that text broke
    // its lines with LF alone). Changing it recreates the window.
    bool MultiLine() const { return FMultiLine; }
    void SetMultiLine(bool Value);
    // The caret's line and the number of lines as laid out (a wrapped line counts); a one-line
    // window has one line.
    int CaretLine() const;
    int LineCount() const;

    TNotifyEvent OnChange;

protected:
    QWidget* CreateWidget(QWidget* ParentWidget) override;
    void InitWidget() override;
    void DestroyWnd() override;
    String GetText() const override;
    void SetTextValue(const String& Value) override;
    void Dispatch(TMessage& Message) override;
    void KeyPress(Char& Key) override;
    virtual void Change();
    // Whether the next window is multi-line (a descendant may refuse it, e.g. while masked).
    virtual bool WantsMultiLineWindow() const { return FMultiLine; }
    // The window's one-line widget; nil without a window or when the window is multi-line.
    QLineEdit* LineWidget() const;
    QPlainTextEdit* PlainWidget() const;

private:
    String ToPlain(const String& S) const;
    String FromPlain(const String& S) const;
    int PlainToTextPos(int Pos) const;
    int TextToPlainPos(int Pos) const;
    bool FMultiLine = false;
    bool FMultiLineWindow = false;
    String FLineBreak = QStringLiteral("\r\n");
    bool FReadOnly = false;
    Char FPasswordChar;
    int FMaxLength = 0;
    bool FAutoSelect = true;
    bool FModified = false;
    TEditCharCase FCharCase = ecNormal;
    int FSelStart = 0;
    int FSelLength = 0;
};

class TButton : public TWinControl {
    SDELKA_CLASS(TButton, TWinControl)
protected:
    explicit TButton(TComponent* AOwner);
    ~TButton() override = default;

public:
    static void Published(TPublished<TButton>& P);  // controlstream.cpp
    bool Default() const { return FDefault; }
    void SetDefault(bool Value);
    bool Cancel() const { return FCancel; }
    void SetCancel(bool Value) { FCancel = Value; }
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int Value) { FModalResult = Value; }
    // Sets the form's ModalResult to the button's, then OnClick.
    void Click() override;

protected:
    QWidget* CreateWidget(QWidget* ParentWidget) override;
    void InitWidget() override;
    void TextChanged() override;
    void Dispatch(TMessage& Message) override;

private:
    bool FDefault = false;
    bool FCancel = false;
    int FModalResult = mrNone;
};

class TCheckBox : public TWinControl {
    SDELKA_CLASS(TCheckBox, TWinControl)
protected:
    explicit TCheckBox(TComponent* AOwner);
    ~TCheckBox() override = default;

public:
    static void Published(TPublished<TCheckBox>& P);  // controlstream.cpp
    bool Checked() const { return FState == cbChecked; }
    // A change fires OnClick, also when made by code.
    void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const { return FState; }
    void SetState(TCheckBoxState Value);
    bool AllowGrayed() const { return FAllowGrayed; }
    void SetAllowGrayed(bool Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);

protected:
    QWidget* CreateWidget(QWidget* ParentWidget) override;
    void InitWidget() override;
    void TextChanged() override;

private:
    TCheckBoxState FState = cbUnchecked;
    bool FAllowGrayed = false;
    TAlignment FAlignment = taRightJustify;
};

class TRadioButton : public TWinControl {
    SDELKA_CLASS(TRadioButton, TWinControl)
protected:
    explicit TRadioButton(TComponent* AOwner);
    ~TRadioButton() override = default;

public:
    static void Published(TPublished<TRadioButton>& P);  // controlstream.cpp
    bool Checked() const { return FChecked; }
    // Checking turns the sibling radio buttons off and fires OnClick, also when made by code.
    void SetChecked(bool Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);

protected:
    QWidget* CreateWidget(QWidget* ParentWidget) override;
    void InitWidget() override;
    void TextChanged() override;

private:
    bool FChecked = false;
    TAlignment FAlignment = taRightJustify;
};

class TTimer : public TComponent {
    SDELKA_CLASS(TTimer, TComponent)
protected:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;

public:
    static void Published(TPublished<TTimer>& P);  // controlstream.cpp
    void BeforeDestruction() override;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    unsigned Interval() const { return FInterval; }
    void SetInterval(unsigned Value);

    TNotifyEvent OnTimer;

    // The shortest interval a timer runs at.
    static constexpr unsigned MinInterval = 10;

protected:
    void Loaded() override;
    virtual void Timer();

private:
    void UpdateTimer();
    void DropTimer();
    QTimer* FTimer = nullptr;
    bool FEnabled = true;
    unsigned FInterval = 1000;
};
