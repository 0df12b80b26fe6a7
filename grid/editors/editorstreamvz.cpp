// The image and rich-text editors in a form stream: the binding and the look, and, while the
// control is bound to no field, the picture or the text of its own (a bound control shows its
// field's, so it writes none).
#include "grid/editors/dbimagevz.h"
#include "grid/editors/dbricheditvz.h"
#include "grid/editors/fielddatalinkvz.h"
#include "platform/db/datasource.h"
#include "platform/rtl/filer.h"

#include <functional>

namespace {
using TStoredFn = std::function<bool(TObject*)>;
}  // namespace

void TCustomDBImageVz::Published(TPublished<TCustomDBImageVz>& P) {
    using T = TCustomDBImageVz;
    P.Boolean("AutoDisplay", &T::AutoDisplay, &T::SetAutoDisplay).Default(true);
    P.String("DataField", &T::DataField, &T::SetDataField);
    P.Component("DataSource", &T::DataSource, &T::SetDataSource);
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
    P.String("DataField", &T::DataField, &T::SetDataField);
    P.Component("DataSource", &T::DataSource, &T::SetDataSource);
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
