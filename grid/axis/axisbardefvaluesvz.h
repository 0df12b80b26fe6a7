// The grid's default values for the bar settings a bar does not assign itself (the fallbacks of
// the axis bars' assignable properties that come from the grid).
#pragma once

#include "grid/axis/axisbartitlevz.h"
#include "grid/base/buttonsvz.h"
#include "platform/gui/stdctrls.h"
#include "platform/rtl/classes.h"

#include <functional>

// The grid's defaults for the bars' titles. Alignment and colour follow the grid (left-justified, the
// grid's title colour) until they are set here; a stream holds them only once they are set.
class TAxisBarCaptionDefValuesVz : public TPersistent {
    SDELKA_CLASS(TAxisBarCaptionDefValuesVz, TPersistent)
public:
    TAxisBarCaptionDefValuesVz() = default;
    void Assign(TPersistent* Source) override;
    static void Published(TPublished<TAxisBarCaptionDefValuesVz>& P);

    bool AlignmentAssigned() const { return FAlignmentAssigned; }
    bool ColorAssigned() const { return FColorAssigned; }
    // The own values; a reader that knows the grid falls back to it while they are not assigned.
    TAlignment Alignment() const { return FAlignmentAssigned ? FAlignment : taLeftJustify; }
    void SetAlignment(TAlignment Value);
    TColor Color(TColor GridTitleColor) const { return FColorAssigned ? FColor : GridTitleColor; }
    void SetColor(TColor Value);
    bool EndEllipsis() const { return FEndEllipsis; }
    void SetEndEllipsis(bool Value);
    bool TitleButton() const { return FTitleButton; }
    void SetTitleButton(bool Value) { FTitleButton = Value; }
    bool ToolTips() const { return FToolTips; }
    void SetToolTips(bool Value) { FToolTips = Value; }
    TTextOrientationVz Orientation() const { return FOrientation; }
    void SetOrientation(TTextOrientationVz Value);

    // A value changed (the grid repaints or lays out again).
    TNotifyEvent OnChanged;

protected:
    void Changed() {
        if (OnChanged) OnChanged(this);
    }

private:
    TAlignment FAlignment = taLeftJustify;
    bool FAlignmentAssigned = false;
    TColor FColor = clBtnFace;
    bool FColorAssigned = false;
    bool FEndEllipsis = false;
    bool FTitleButton = false;
    bool FToolTips = false;
    TTextOrientationVz FOrientation = tohHorizontal;
};

// The grid's defaults for the bars' settings. A stream holds the values that differ from a fresh
// object's.
class TAxisBarDefValuesVz : public TPersistent {
    SDELKA_CLASS(TAxisBarDefValuesVz, TPersistent)
public:
    TAxisBarDefValuesVz() = default;
    ~TAxisBarDefValuesVz() override;
    void Assign(TPersistent* Source) override;
    static void Published(TPublished<TAxisBarDefValuesVz>& P);

    bool AlwaysShowEditButton() const { return FAlwaysShowEditButton; }
    void SetAlwaysShowEditButton(bool Value) { Store(FAlwaysShowEditButton, Value); }
    bool AutoDropDown() const { return FAutoDropDown; }
    void SetAutoDropDown(bool Value) { Store(FAutoDropDown, Value); }
    bool DblClickNextVal() const { return FDblClickNextVal; }
    void SetDblClickNextVal(bool Value) { Store(FDblClickNextVal, Value); }
    bool DropDownShowTitles() const { return FDropDownShowTitles; }
    void SetDropDownShowTitles(bool Value) { Store(FDropDownShowTitles, Value); }
    bool DropDownSizing() const { return FDropDownSizing; }
    void SetDropDownSizing(bool Value) { Store(FDropDownSizing, Value); }
    bool EndEllipsis() const { return FEndEllipsis; }
    void SetEndEllipsis(bool Value) { Store(FEndEllipsis, Value); }
    bool HighlightRequired() const { return FHighlightRequired; }
    void SetHighlightRequired(bool Value) { Store(FHighlightRequired, Value); }
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout Value) { Store(FLayout, Value); }
    bool ToolTips() const { return FToolTips; }
    void SetToolTips(bool Value) { Store(FToolTips, Value); }
    TEditButtonDrawBackTimeVz EditButtonDrawBackTime() const { return FEditButtonDrawBackTime; }
    void SetEditButtonDrawBackTime(TEditButtonDrawBackTimeVz Value) { Store(FEditButtonDrawBackTime, Value); }

    // The title defaults, made by CreateTitleDefValues on first use; their changes reach OnChanged
    // with the title defaults as the sender.
    TAxisBarCaptionDefValuesVz* Title();
    void SetTitle(TAxisBarCaptionDefValuesVz* Value);

    // A value changed (the grid repaints).
    TNotifyEvent OnChanged;

protected:
    // The class of the title defaults (a data grid's adds its own values).
    virtual TAxisBarCaptionDefValuesVz* CreateTitleDefValues();

private:
    template <class T>
    void Store(T& Field, T Value) {
        if (Field == Value) return;
        Field = Value;
        if (OnChanged) OnChanged(this);
    }
    bool FAlwaysShowEditButton = false;
    bool FAutoDropDown = false;
    bool FDblClickNextVal = false;
    bool FDropDownShowTitles = false;
    bool FDropDownSizing = false;
    bool FEndEllipsis = false;
    bool FHighlightRequired = false;
    TTextLayout FLayout = tlTop;
    bool FToolTips = false;
    TEditButtonDrawBackTimeVz FEditButtonDrawBackTime = edbtAlwaysVz;
    TAxisBarCaptionDefValuesVz* FTitle = nullptr;
};

// Makes the column defaults of a bar's drop-down list. The add-ons that make the list grid install
// one that answers the list grid's own defaults class; without it a bar's list has plain defaults.
using TAxisBarDefValuesFactoryVz = std::function<TAxisBarDefValuesVz*()>;
TAxisBarDefValuesFactoryVz& DropDownListColumnDefValuesFactory();
