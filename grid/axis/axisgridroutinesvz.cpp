/*
 * Holds the replaceable routines of the grids and the helpers they share for field values,
 * colours, fonts and text measurement. The routines live in one part of the grid environment and
 * are handed out by reference, so installing one is a plain assignment. Two small classes protect
 * writes: TModalEditRecordVz is made before a modal window opens and asked again before its result
 * is stored, and TBarWriteScopeVz is made before a record is put in edit and told to take back
 * when the write fails.
 */
#include "grid/axis/axisgridroutinesvz.h"

#include "grid/core/gridenvvz.h"
#include "grid/axis/axisbarsvz.h"
#include "grid/axis/axisgridlinkvz.h"
#include "platform/db/db.h"
#include "platform/db/fields.h"
#include "platform/gui/drawtext.h"
#include "platform/rtl/rtlmath.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>

namespace {
// Each member is an empty function until something is assigned; calling an empty one throws, so
// callers test it first.
struct TAxisGridRoutinesVz {
    TEditMemoRoutineVz EditMemo;
    TEditPictureRoutineVz EditPicture;
    TAxisGridDataListFactoryVz DataListFactory;
    TDataSetLikeWildcardRoutineVz DataSetLikeWildcard;
};
TAxisGridRoutinesVz& AxisGridRoutinesVz() { return GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TAxisGridRoutinesVz>>(); }
}  // namespace

TEditMemoRoutineVz& EditMemoRoutine() { return AxisGridRoutinesVz().EditMemo; }

TEditPictureRoutineVz& EditPictureRoutine() { return AxisGridRoutinesVz().EditPicture; }

TAxisGridDataListFactoryVz& AxisGridDataListFactory() { return AxisGridRoutinesVz().DataListFactory; }

TDataSetLikeWildcardRoutineVz& DataSetLikeWildcardRoutine() { return AxisGridRoutinesVz().DataSetLikeWildcard; }

double CalculatorStartValueVz(const String& Text) {
    Double value = 0;
    // Spaces around the number do not matter: " 12 " gives 12.
    if (Text.trimmed().isEmpty() || !TryStrToFloat(Text.trimmed(), value)) return 0;
    return value;
}

TColor MixAndLightenColor(TColor Color1, TColor Color2, bool Ungray) {
    const COLORREF a = ColorToRGB(Color1), b = ColorToRGB(Color2);
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        const double p = (a >> (8 * i)) & 0xFF, q = (b >> (8 * i)) & 0xFF;
        double v = p + (q - p) * 0.5;
        // Black and white mix to 127.5, which this lifts to 186; with Ungray the next step makes
        // it 202. A channel above 225 is pulled down instead: white with white gives 237.
        v = v + (225 - v) * 0.6;
        if (Ungray) v = v - (122 - v) * 0.25;
        // Ungray can overshoot, as 237 becomes 265.75, so the channel is clamped before it is
        // packed with red in the low byte.
        channels[i] = std::clamp(static_cast<int>(Round(v)), 0, 255);
    }
    return static_cast<TColor>(channels[2] * 65536 + channels[1] * 256 + channels[0]);
}

void AssignFontToFontData(TFont* Font, TFontDataVz& FontData) {
    FontData.Height = Font->Height();
    FontData.Pitch = Font->Pitch();
    FontData.Style = Font->Style();
    FontData.Charset = Font->Charset();
    FontData.Name = Font->Name();
    FontData.Color = Font->Color();
}

void AssignFontDataToFont(const TFontDataVz& FontData, TFont* Font) {
    if (Font->Height() != FontData.Height) Font->SetHeight(FontData.Height);
    if (Font->Pitch() != FontData.Pitch) Font->SetPitch(FontData.Pitch);
    if (Font->Style() != FontData.Style) Font->SetStyle(FontData.Style);
    if (Font->Charset() != FontData.Charset) Font->SetCharset(FontData.Charset);
    if (Font->Name() != FontData.Name) Font->SetName(FontData.Name);
    if (Font->Color() != FontData.Color) Font->SetColor(FontData.Color);
}

// Field must not be null. A lookup field is written through its key fields, so one writable key is
// enough: with keys "A;B", A read-only and B writable, the answer is false. Names that are not
// found are passed over, and if none is found the field counts as read-only.
bool IsFieldReadOnlyVz(TField* Field) {
    if (Field->ReadOnly()) return true;
    if (Field->FieldKind() != fkLookup || Field->KeyFields().isEmpty()) return false;
    TDataSet* ds = Field->DataSet();
    if (!ds) return true;
    for (const String& name : Field->KeyFields().split(u';', Qt::SkipEmptyParts)) {
        TField* key = ds->FindField(name.trimmed());
        if (key && !key->ReadOnly()) return false;
    }
    return true;
}

int GetFieldIntegerValueVz(TField* Field, int Default) {
    if (!Field) return Default;
    // The range is tested on the double before AsInteger converts it: 3000000000 gives Default. A
    // NaN fails both comparisons and gives Default as well.
    auto fits = [](double V) { return V >= -2147483648.0 && V <= 2147483647.0; };
    switch (Field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord: return Field->AsInteger();
    case ftFloat:
    case ftSingle:
    case ftCurrency: return fits(Field->AsFloat()) ? Field->AsInteger() : Default;
    case ftBCD:
    // A null BCD value gives Default, whereas the integer and float cases above have no null test
    // and return what the field answers.
    case ftFMTBcd: return !Field->IsNull() && fits(Field->AsFloat()) ? Field->AsInteger() : Default;
    default: break;
    }
    // Large integers are recognised by class, after the switch, and compared as 64-bit values so
    // that nothing is cut off before the test.
    if (dynamic_cast<TLargeintField*>(Field)) {
        const Int64 v = Field->AsLargeInt();
        return v >= -2147483648LL && v <= 2147483647LL ? static_cast<int>(v) : Default;
    }
    return Default;
}

TCalendarDateTimeUnitsVz GetBarDateTimeElementsVz(TAxisBarVz* Bar) {
    const TCalendarDateTimeUnitsVz date{cdtuYearVz, cdtuMonthVz, cdtuDayVz};
    const TCalendarDateTimeUnitsVz time{cdtuHourVz, cdtuMinuteVz, cdtuSecondVz};
    if (!Bar) return date + time;
    TField* f = Bar->Field();
    String format = Bar->DisplayFormat();
    if (format.isEmpty()) {
        if (auto* dt = dynamic_cast<TDateTimeField*>(f)) format = dt->DisplayFormat();
        else if (auto* ts = dynamic_cast<TSQLTimeStampField*>(f)) format = ts->DisplayFormat();
    }
    if (!format.isEmpty()) return GetDateTimeFormatElementsVz(format);
    // Reached only when neither the bar nor its field has a format. A bar without a field fails
    // both casts and gets date and time together.
    if (dynamic_cast<TDateField*>(f)) return date;
    if (dynamic_cast<TTimeField*>(f)) return time;
    return date + time;
}

TSize TitleTextExtentVz(TCanvas* Canvas, const String& Text, int Width, TTextOrientationVz Orientation, bool WordWrap) {
    if (Orientation == tohVertical) {
        const TSize line = Canvas->TextExtent(Text);
        // Width and height change places for turned text: a caption 80 wide and 16 high needs a
        // title 16 wide and 80 high.
        return TSize(line.cy, line.cx);
    }
    // A width of zero or less is raised to 1 so that the text is still laid out in a real
    // rectangle.
    TRect r(0, 0, std::max(1, Width), 0);
    DrawText(Canvas->Handle(), Text, r, DT_CALCRECT | DT_NOPREFIX | (WordWrap ? DT_WORDBREAK : DT_SINGLELINE));
    return TSize(r.Width(), r.Height());
}

int MirroredHintPosXVz(TCanvas* Canvas, int ClientWidth, int X, const String& Text, int MaxWidth) {
    TRect r(0, 0, MaxWidth, 0);
    DrawText(Canvas->Handle(), Text, r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    // With a client width of 400, X at 50 and text 94 wide, the window is 100 wide and its
    // mirrored left end is 250.
    return ClientWidth - X - (r.Width() + 6);
}

bool CheckCellTextOverflow(unsigned Flags, TCanvas* Canvas, int HorzMargin, bool KeepRight, bool KeepRightOn,
                           int& Height, int& Width, bool SingleLine, bool WordWrap, const TRect& CellRect,
                           const String& Text, int VertMargin) {
    unsigned f = Flags | DT_CALCRECT | DT_NOPREFIX;
    if (WordWrap) f |= DT_WORDBREAK;
    else if (SingleLine) f |= DT_SINGLELINE;
    TRect r(0, 0, std::max(1, CellRect.Width() - HorzMargin - 4), 0);
    DrawText(Canvas->Handle(), Text, r, f);
    Width = r.Width();
    Height = r.Height();
    // A cell 100 wide with a margin of 2 has room for 94 pixels, or 91 when the right edge is
    // kept. The text is measured in the full 94 either way, so one 92 wide is cut only in the
    // second case.
    const int right = KeepRight && KeepRightOn ? CellRect.Right - 3 : CellRect.Right;
    return right - CellRect.Left - HorzMargin - 4 < Width || CellRect.Height() - VertMargin + 1 < Height;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
IAxisGridDataListVz::~IAxisGridDataListVz() = default;

// Bar must exist, since its alive flag is taken here. FHadGrid tells a grid that has since been
// freed from one that was not given, which an empty weak reference alone cannot.
TModalEditRecordVz::TModalEditRecordVz(TComponent* Grid, TAxisBarVz* Bar, TField* Field)
    : FGrid(Grid), FHadGrid(Grid != nullptr), FBarAlive(Bar->AliveFlag()), FField(Field) {
    TDataSet* ds = Field ? Field->DataSet() : nullptr;
    FDataSet = ds;
    if (ds && ds->Active()) FRecord = ds->GetBookmark();
}

bool TModalEditRecordVz::StillCurrent() const {
    if ((FHadGrid && !FGrid) || !*FBarAlive || !FField || !FDataSet) return false;
    auto* ds = static_cast<TDataSet*>(FDataSet.Get());
    // A bookmark that differs means the data set has moved to another record. An edit opened
    // without a field or data set is already refused above.
    return ds->Active() && ds->GetBookmark() == FRecord;
}

// Both states are captured here, so this object has to be made before the write calls for edit
// mode or sets the link's modified flag.
TBarWriteScopeVz::TBarWriteScopeVz(TDataSet* DataSet, TAxisGridDataLinkVz* Link, TComponent* Host)
    : FDataSet(DataSet), FLink(Link), FHost(Host), FHadHost(Host != nullptr),
      FWasBrowsing(DataSet && DataSet->State() == dsBrowse), FWasModified(Link && Link->Modified()) {}

void TBarWriteScopeVz::TakeBack() {
    // The failing write's handlers may have freed the grid, and its link with it.
    if (FHadHost && !FHost) return;
    auto* ds = static_cast<TDataSet*>(FDataSet.Get());
    // Cancel is kept to an edit this write began; a record already being edited keeps the user's
    // other changes.
    if (FWasBrowsing && ds && dsEditModes.Contains(ds->State())) ds->Cancel();
    // Cancelling runs the data set's handlers, which may free the grid too, so the host is checked
    // again before the raw link pointer is used.
    if (FHadHost && !FHost) return;
    // A mark that was there before the write belongs to an earlier pending value and stays.
    if (FLink && !FWasModified) FLink->ResetModified();
}
