// The drop-down list settings of a bar: the list data set a bar offers its values from (which makes
// the bar a data-list bar), the list fields shown, the filter the typed text puts on the list, and
// the size, alignment, titles and special row of the drop-down.
#pragma once

#include "grid/axis/axisbarsvz.h"
#include "grid/base/popupformvz.h"

class TAxisBarDefValuesVz;
class TDataSource;
class TSpecRowVz;

// A column the application sets up for a bar's open drop-down list: the field it shows, its title
// and the width it asks for (0: the list sizes it).
class TDropDownBoxColumnVz : public TBaseColumnVz {
    SDELKA_CLASS(TDropDownBoxColumnVz, TBaseColumnVz)
protected:
    explicit TDropDownBoxColumnVz(TCollection* Collection) : TBaseColumnVz(Collection) {}
    ~TDropDownBoxColumnVz() override = default;

public:
    static void Published(TPublished<TDropDownBoxColumnVz>& P);
    void Assign(TPersistent* Source) override;
    int GetWidth() override { return FWidth; }
    void SetWidth(int Value) override;
    int Width() { return GetWidth(); }

private:
    int FWidth = 0;
};

class TColumnDropDownBoxVz : public TPersistent {
    SDELKA_CLASS(TColumnDropDownBoxVz, TPersistent)
public:
    explicit TColumnDropDownBoxVz(TAxisBarVz* AOwner);
    ~TColumnDropDownBoxVz() override;
    // From another drop-down box: alignment, auto drop, auto-fit, the column defaults, the columns
    // (the source's customised ones, else the own are cleared), the list options, rows, width,
    // sizing, titles, multi-titles and the list source (not the list fields, the filter, the special
    // row, the row height, the row lines or the local sort).
    void Assign(TPersistent* Source) override;
    TPersistent* GetOwner() override;
    // "DropDownBox", after the bar's name path and a dot.
    String GetNamePath() override;
    static void Published(TPublished<TColumnDropDownBoxVz>& P);

    TDropDownAlign Align() const { return FAlign; }
    void SetAlign(TDropDownAlign Value) { FAlign = Value; }
    bool AutoDrop() const { return FAutoDrop; }
    void SetAutoDrop(bool Value) { FAutoDrop = Value; }
    bool AutoFitColWidths() const { return FAutoFitColWidths; }
    void SetAutoFitColWidths(bool Value) { FAutoFitColWidths = Value; }
    const String& ListFieldNames() const { return FListFieldNames; }
    void SetListFieldNames(const String& Value);
    TDataSource* ListSource() const { return FListSource; }
    // A new source is asked to tell the bar's grid when it goes; the bar's type follows it.
    void SetListSource(TDataSource* Value);
    bool ListSourceAutoFilter() const { return FListSourceAutoFilter; }
    void SetListSourceAutoFilter(bool Value) { FListSourceAutoFilter = Value; }
    TListSearchFilterTypeVz ListSourceAutoFilterType() const { return FListSourceAutoFilterType; }
    void SetListSourceAutoFilterType(TListSearchFilterTypeVz Value) { FListSourceAutoFilterType = Value; }
    int RowHeight() const { return FRowHeight; }
    void SetRowHeight(int Value) { FRowHeight = Value; }
    int RowLines() const { return FRowLines; }
    void SetRowLines(int Value) { FRowLines = Value; }
    int Rows() const { return FRows; }
    void SetRows(int Value) { FRows = Value; }
    bool ShowTitles() const { return FShowTitles; }
    void SetShowTitles(bool Value) { FShowTitles = Value; }
    bool Sizable() const { return FSizable; }
    void SetSizable(bool Value) { FSizable = Value; }
    TSpecRowVz* SpecRow() const { return FSpecRow; }
    bool UseMultiTitle() const { return FUseMultiTitle; }
    void SetUseMultiTitle(bool Value) { FUseMultiTitle = Value; }
    int Width() const { return FWidth; }
    void SetWidth(int Value) { FWidth = Value; }
    // The open list's columns and their defaults, held by the owning bar. With customised columns
    // the open list shows them instead of one column per list field. Without an owner the readers
    // answer nil and the writers do nothing.
    TGridAxisBarsVz* Columns();
    void SetColumns(TGridAxisBarsVz* Value);
    TAxisBarDefValuesVz* ColumnDefValues();
    void SetColumnDefValues(TAxisBarDefValuesVz* Value);
    // The application set up columns of its own.
    bool IsColumnsStored();

    // The open list's grid options: column lines by default; sort markers on the titles with
    // dlgAutoSortMarkingVz (several with dlgMultiSortMarkingVz).
    TDBLookupGridVzOptions Options() const { return FOptions; }
    void SetOptions(TDBLookupGridVzOptions Value) { FOptions = Value; }
    // The sort markers of the open list's titles order its rows (an in-memory list data set sorts
    // itself; another keeps its order).
    bool SortLocal() const { return FSortLocal; }
    void SetSortLocal(bool Value) { FSortLocal = Value; }

    // The first of the list fields; empty without any.
    virtual String GetActualListField();
    // The filter's wildcard for several characters: "*", unless the list data set's kind answers
    // its own (through DataSetLikeWildcardRoutine: the in-memory table's "%").
    String GetLikeWildcardForSeveralCharacters();

private:
    ILookupGridOwnerVz* LookupGridOwner() const { return FOwner; }
    TAxisBarVz* FOwner;
    TDropDownAlign FAlign = daLeft;
    bool FAutoDrop = false;
    bool FAutoFitColWidths = true;
    String FListFieldNames;
    TWeakRef<TDataSource> FListSource;
    bool FListSourceAutoFilter = false;
    TListSearchFilterTypeVz FListSourceAutoFilterType = lsftBeginsWithVz;
    int FRowHeight = 0;
    int FRowLines = 0;
    int FRows = 7;
    bool FShowTitles = false;
    bool FSizable = false;
    TSpecRowVz* FSpecRow = nullptr;
    bool FUseMultiTitle = false;
    int FWidth = 0;
    TDBLookupGridVzOptions FOptions{dlgColLinesVz};
    bool FSortLocal = false;
};
