// The editors in a form stream: the caption label's place, the empty-control hint, the edit mask and
// the combo box's lists; the image and rich-text editors' binding and look, and, while the
// control is bound to no field, the picture or the text of its own (a bound control shows its
// field's, so it writes none).
#include "grid/base/buttonsvz.h"
#include "grid/base/mrulistvz.h"
#include "grid/core/dynvarsvz.h"
#include "grid/editors/dbcomboboxvz.h"
#include "grid/editors/dbeditvz.h"
#include "grid/editors/dbimagevz.h"
#include "grid/editors/dbricheditvz.h"
#include "grid/editors/editimagevz.h"
#include "grid/editors/editlabelvz.h"
#include "grid/editors/fielddatalinkvz.h"
#include "platform/db/datasource.h"
#include "platform/gui/colorprops.h"
#include "platform/rtl/filer.h"

#include <functional>

namespace {
using TStoredFn = std::function<bool(TObject*)>;
}  // namespace

void TControlLabelVz::Published(TPublished<TControlLabelVz>& P) {
    using T = TControlLabelVz;
    // Its bounds go as a label's: the place always, the size while it is shown. Read back they
    // last until the editor is loaded, which puts the label by itself again.
    const auto shown = TStoredFn([](TObject* O) { return static_cast<T*>(O)->LabelVisible(); });
    P.Integer("Left", &T::Left, &T::SetLeft);
    P.Integer("Top", &T::Top, &T::SetTop);
    P.Integer("Width", &T::Width, &T::SetWidth).Stored(shown);
    P.Integer("Height", &T::Height, &T::SetHeight).Stored(shown);
    P.Boolean("Visible", &T::LabelVisible, &T::SetLabelVisible).Default(0);
    P.String("Caption", &T::Caption, &T::SetCaption)
        .Stored(TStoredFn([](TObject* O) { return static_cast<T*>(O)->CaptionStored(); }));
}

void TControlLabelLocationVz::Published(TPublished<TControlLabelLocationVz>& P) {
    using T = TControlLabelLocationVz;
    P.Enum("LabelSpacingBound", &T::LabelSpacingBound, &T::SetLabelSpacingBound, {"sbNearBoundVz", "sbFarBoundVz"})
        .Default(sbNearBoundVz);
    P.Integer("Offset", &T::Offset, &T::SetOffset).Default(0);
    P.Enum("Position", &T::Position, &T::SetPosition,
           {"lpAboveLeftVz", "lpAboveCenterVz", "lpAboveRightVz", "lpBelowLeftVz", "lpBelowCenterVz", "lpBelowRightVz",
            "lpLeftTopVz", "lpLeftTextBaselineVz", "lpLeftCenterVz", "lpLeftBottomVz", "lpRightTopVz",
            "lpRightTextBaselineVz", "lpRightCenterVz", "lpRightBottomVz"})
        .Default(lpAboveLeftVz);
    P.Integer("Spacing", &T::Spacing, &T::SetSpacing).Default(3);
}

void TCustomControlEmptyDataInfoVz::Published(TPublished<TCustomControlEmptyDataInfoVz>& P) {
    using T = TCustomControlEmptyDataInfoVz;
    P.Enum("Alignment", &T::Alignment, &T::SetAlignment, {"taLeftJustify", "taRightJustify", "taCenter"})
        .NoDefault()
        .Stored(TStoredFn([](TObject* O) { return static_cast<T*>(O)->AlignmentIsStored(); }));
    P.Integer("Color", &T::Color, &T::SetColor).Default(clDefault).Idents(ColorIntToIdent, IdentToColorInt);
    P.Object("Font", &T::Font, &T::SetFont).Stored(TStoredFn([](TObject* O) { return !static_cast<T*>(O)->ParentFont(); }));
    P.Boolean("ParentFont", &T::ParentFont, &T::SetParentFont).Default(1);
    P.String("Text", &T::Text, &T::SetText);
}

// The edit family's buttons, caption label, empty-control hint, list of recent values, alignment
// and size; the edit mask goes as "EditMask" when one was given.
void TCustomDBEditVz::DefineProperties(TFiler* Filer) {
    inherited::DefineProperties(Filer);
    Filer->DefineProperty(
        u"EditMask"_S, [this](TReader* R) { SetEditMask(R->ReadString()); },
        [this](TWriter* W) { W->WriteString(EditMask()); }, AssignedValues().Contains(evEditMaskVz));
}

void TDropDownBoxVz::Published(TPublished<TDropDownBoxVz>& P) {
    using T = TDropDownBoxVz;
    P.Enum("Align", &T::Align, &T::SetAlign, {"daLeft", "daRight", "daCenter"}).Default(daLeft);
    P.Boolean("AutoDrop", &T::AutoDrop, &T::SetAutoDrop).Default(0);
    P.Integer("Rows", &T::Rows, &T::SetRows).Default(7);
    P.Boolean("Sizable", &T::Sizable, &T::SetSizable).Default(0);
    P.Integer("Width", &T::Width, &T::SetWidth).Default(0);
}

void TCustomDBComboBoxVz::Published(TPublished<TCustomDBComboBoxVz>& P) {
    using T = TCustomDBComboBoxVz;
    P.Boolean("CaseInsensitiveTextSearch", &T::CaseInsensitiveTextSearch, &T::SetCaseInsensitiveTextSearch)
        .Default(1);
    P.Object("DropDownBox", &T::DropDownBox, &T::SetDropDownBox);
    P.Object("Items", &T::Items, &T::SetItems);
    P.Object("KeyItems", &T::KeyItems, &T::SetKeyItems);
    P.Boolean("LimitTextToListValues", &T::LimitTextToListValues, &T::SetLimitTextToListValues)
        .NoDefault()
        .Stored(TStoredFn([](TObject* O) { return static_cast<T*>(O)->LimitTextToListValuesStored(); }));
}

void TCustomDBImageVz::Published(TPublished<TCustomDBImageVz>& P) {
    using T = TCustomDBImageVz;
    P.Boolean("AutoDisplay", &T::AutoDisplay, &T::SetAutoDisplay).Default(true);
    P.Object("ControlLabel", &T::ControlLabel);
    P.Object("ControlLabelLocation", &T::ControlLabelLocation, &T::SetControlLabelLocation);
    P.String("DataField", &T::DataField, &T::SetDataField);
    P.Component("DataSource", &T::DataSource, &T::SetDataSource);
    P.Object("EditButton", &T::EditButton);
    P.Object("Picture", &T::Picture, &T::SetPicture).Stored(TStoredFn([](TObject* O) {
        auto* c = static_cast<T*>(O);
        return c->DataLink()->DataIndepended();
    }));
    P.Enum("PicturePlacement", &T::PicturePlacement, &T::SetPicturePlacement,
           {"ipTopLeftVz", "ipTopCenterVz", "ipTopRightVz", "ipCenterLeftVz", "ipCenterCenterVz", "ipCenterRightVz",
            "ipBottomLeftVz", "ipBottomCenterVz", "ipBottomRightVz", "ipFillVz", "ipReduceFitVz", "ipFitVz",
            "ipStretchVz", "ipTileVz"})
        .Default(ipReduceFitVz);
    P.Boolean("ReadOnly", &T::ReadOnly, &T::SetReadOnly).Default(false);
    P.Integer("Zoom", &T::Zoom, &T::SetZoom).Default(100);
    P.Event("OnButtonClick", &T::OnButtonClick);
    P.Event("OnButtonDown", &T::OnButtonDown);
    P.Event("OnOpenDropDownForm", &T::OnOpenDropDownForm);
    P.Event("OnCloseDropDownForm", &T::OnCloseDropDownForm);
}

void TCustomDBRichEditVz::Published(TPublished<TCustomDBRichEditVz>& P) {
    using T = TCustomDBRichEditVz;
    P.Boolean("AutoDisplay", &T::AutoDisplay, &T::SetAutoDisplay).Default(true);
    P.Object("ControlLabel", &T::ControlLabel);
    P.Object("ControlLabelLocation", &T::ControlLabelLocation, &T::SetControlLabelLocation);
    P.String("DataField", &T::DataField, &T::SetDataField);
    P.Component("DataSource", &T::DataSource, &T::SetDataSource);
    P.Object("DynProps", &T::DynProps);
    P.Object("EditButtons", &T::EditButtons);
    // The paragraphs as lines of plain text: read from older streams, written as "RtfText" now.
    P.Object("Lines", &T::Lines, &T::SetLines).Stored(false);
    P.Boolean("PlainText", &T::PlainText, &T::SetPlainText).Default(false);
    P.Boolean("ReadOnly", &T::ReadOnly, &T::SetReadOnly).Default(false);
    P.Event("OnOpenDropDownForm", &T::OnOpenDropDownForm);
    P.Event("OnCloseDropDownForm", &T::OnCloseDropDownForm);
}

// The control's own text in Rich Text Format (fonts, colours, bold, paragraphs kept), while it is
// bound to no field and holds any text.
void TCustomDBRichEditVz::DefineProperties(TFiler* Filer) {
    inherited::DefineProperties(Filer);
    Filer->DefineProperty(
        u"RtfText"_S, [this](TReader* R) { SetRtfText(R->ReadString()); },
        [this](TWriter* W) { W->WriteString(RtfText()); }, DataIndepended() && Lines()->Count() > 0);
}

namespace {
// Made by name when a form stream names them.
const bool ImageAndRichEditRegistered = [] {
    if (!GetClass(u"TDBImageVz"_S)) RegisterClass(TDBImageVz::StaticClass());
    if (!GetClass(u"TDBRichEditVz"_S)) RegisterClass(TDBRichEditVz::StaticClass());
    return true;
}();
}  // namespace
