// The registry of dataset handlers through which code that knows a kind of dataset filters,
// sorts and searches for the data grid, with the in-memory table's handler.
#pragma once

#include "grid/dbmodel/columnfilterhostvz.h"
#include "grid/dbmodel/textsearchvz.h"
#include "platform/rtl/classes.h"

class TStrings;
class TBMListVz;

// Code that knows one dataset class (and its descendants) and does the grid's dataset work.
class TDataSetHandlerVz : public TObject {
    SDELKA_CLASS(TDataSetHandlerVz, TObject)
protected:
    explicit TDataSetHandlerVz(TClass ADataSetClass = nullptr) : FDataSetClass(ADataSetClass) {}
    ~TDataSetHandlerVz() override = default;

public:
    TClass DataSetClass() const { return FDataSetClass; }

    virtual String GetLikeWildcardForSeveralCharacters() { return QStringLiteral("*"); }
    virtual bool LocateText(IFilterHostGridVz* Grid, const String& FieldName, const String& Text,
                            TLocateTextOptionsVz Options, TLocateTextDirectionVz Direction,
                            TLocateTextMatchingVz Matching, TLocateTextTreeFindRangeVz TreeFindRange, int TimeOut,
                            const TLocateTextCheckCellVz& CheckCell);
    virtual bool MoveRecords(IFilterHostGridVz* Grid, TBMListVz* BookmarkList, int ToRecNo, int TreeLevel,
                             bool CheckOnly);
    virtual void ApplyFilter(IFilterHostGridVz* Grid, TDataSet* DataSet, bool IsReopen);
    virtual Variant GetDataSetValue(TDataSet* DataSet, const Variant& V1, const Variant& V2, const Variant& V3);
    virtual void ApplySorting(IFilterHostGridVz* Grid, TDataSet* DataSet, bool IsReopen);
    virtual void FillSTFilterListDataValues(IFilterHostGridVz* Grid, IFilterHostColumnVz* Column, TStrings* Items);
    virtual void FillSTFilterListCommandValues(IFilterHostGridVz* Grid, IFilterHostColumnVz* Column, TStrings* Items);

private:
    TClass FDataSetClass;
};

// The registry owns the handlers; a second handler for a class already served raises.
void RegisterDataSetHandler(TDataSetHandlerVz* Handler);
void UnregisterDataSetHandler(TDataSetHandlerVz* Handler);  // frees it
// The handler of the nearest registered ancestor class (earlier registration on a tie).
TDataSetHandlerVz* FindDataSetHandlerForClass(TClass DataSetClass);
TDataSetHandlerVz* FindDataSetHandlerForDataSet(TDataSet* DataSet);
// 0 for the class itself, 1 for its parent ... ; the largest integer when no ancestor has Name.
int ClassNameInheritanceDistance(TClass Class, const String& ClassName);

// The text search's test of a column: shown, and its values readable as text by the grid's
// behaviour centre (every shown column when the grid has none).
bool SearchColumnReadableVz(IFilterHostGridVz* Grid, int Index);
