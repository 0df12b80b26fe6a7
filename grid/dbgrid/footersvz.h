// Column footers of the data grid: each column has one footer definition for every column-footer
// row (its single Footer, or the item of its Footers for that row). What a footer shows and its
// sum definition in the grid's sum list are the model's (grid/dbmodel/footervaluesvz.h); the
// footer here adds its alignment, colour, font, tooltips, wrapping and ellipsis.
#pragma once

#include "grid/axis/lookupgrideventsvz.h"
#include "grid/dbmodel/footervaluesvz.h"
#include "platform/gui/graphics.h"
#include "platform/gui/gridtypes.h"
#include "platform/gui/types.h"
#include "platform/rtl/collections.h"
#include "platform/rtl/variant.h"

class TColumnVz;
class TCustomDBGridVz;
class TDBSum;

// The appearance values set on the footer itself rather than followed from the grid.
enum TColumnFooterVzValue { cvFooterAlignment, cvFooterFont, cvFooterColor, cvFooterToolTips };
using TColumnFooterValues = TSet<TColumnFooterVzValue, 8>;

class TColumnFooterVz : public TColumnFooterDataVz {
    SDELKA_CLASS(TColumnFooterVz, TColumnFooterDataVz)
protected:
    explicit TColumnFooterVz(TCollection* Collection);
    ~TColumnFooterVz() override = default;

public:
    // A footer outside any collection: the column's single Footer.
    static TColumnFooterVz* CreateApart(TColumnVz* Column);
    void AfterConstruction() override;
    void BeforeDestruction() override;
    static void Published(TPublished<TColumnFooterVz>& P);
    // From another footer: the appearance values it has set, then the rest through the setters.
    void Assign(TPersistent* Source) override;
    // Forgets the appearance values set on the footer.
    void RestoreDefaults();

    TColumnVz* Column() const { return FColumn; }
    TColumnFooterValues AssignedValues() const { return FAssignedValues; }

    TAlignment Alignment();
    void SetAlignment(TAlignment Value);
    TColor Color();
    void SetColor(TColor Value);
    TFont* Font();
    void SetFont(TFont* Value) { FFont->Assign(Value); }
    bool ToolTips();
    void SetToolTips(bool Value);
    bool EndEllipsis() const { return FEndEllipsis; }
    void SetEndEllipsis(bool Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);

    TAlignment DefaultAlignment();
    TColor DefaultColor();
    TFont* DefaultFont();
    bool DefaultToolTips();

    // The stored-tests of the form stream.
    bool AlignmentStored();
    bool ColorStored();
    bool FontStored() const { return FAssignedValues.Contains(cvFooterFont); }
    bool ToolTipsStored() const { return FAssignedValues.Contains(cvFooterToolTips) && FToolTips; }

protected:
    String FooterColumnFieldName() override;
    TDBSumListProducer* FooterSumList() override;
    bool FooterColumnEnsureSums() override;
    void NotifyColumn(bool AllItems) override;

private:
    void FontChanged(TObject* Sender);
    void RefreshDefaultFont();
    void InvalidateGridFooter();
    TCustomDBGridVz* GridOfColumn() const;

    TColumnVz* FColumn = nullptr;
    TColumnFooterValues FAssignedValues;
    TAlignment FAlignment = taLeftJustify;
    TColor FColor = clWindow;
    TOwned<TFont> FFont;
    bool FToolTips = false;
    bool FEndEllipsis = false;
    bool FWordWrap = false;
    bool FCopyingFont = false;
};

// The grid's defaults of its columns' footers.
class TColumnFooterDefValuesVz : public TPersistent {
    SDELKA_CLASS(TColumnFooterDefValuesVz, TPersistent)
public:
    ~TColumnFooterDefValuesVz() override;
    TColumnFooterDefValuesVz() = default;
    static void Published(TPublished<TColumnFooterDefValuesVz>& P);
    void Assign(TPersistent* Source) override {
        if (auto* s = dynamic_cast<TColumnFooterDefValuesVz*>(Source)) FToolTips = s->FToolTips;
        else TPersistent::Assign(Source);
    }
    bool ToolTips() const { return FToolTips; }
    void SetToolTips(bool Value) { FToolTips = Value; }

private:
    bool FToolTips = false;
};

class TColumnFootersVz : public TCollection {
    SDELKA_CLASS(TColumnFootersVz, TCollection)
protected:
    TColumnFootersVz(TColumnVz* Column, TClass FooterClass);
    ~TColumnFootersVz() override = default;

public:
    TColumnVz* Column() const { return FColumn; }
    TColumnFooterVz* Add() { return static_cast<TColumnFooterVz*>(TCollection::Add()); }
    TColumnFooterVz* Items(int Index) const { return ItemsAs<TColumnFooterVz>(Index); }
    void SetFooter(int Index, TColumnFooterVz* Value) { Items(Index)->Assign(Value); }
    TPersistent* GetOwner() override;

private:
    TColumnVz* FColumn;
};

// The grid's footer events.
using TGetFooterParamsEvent =
    TEvent<void(TObject* Sender, int DataCol, int Row, TColumnVz* Column, TFont* AFont, TColor& Background,
                TAlignment& Alignment, TGridDrawState State, String& Text)>;
using TDrawFooterCellEvent =
    TEvent<void(TObject* Sender, int DataCol, int Row, TColumnVz* Column, const TRect& Rect, TGridDrawState State)>;
