#include "grid/addons/clipboardexchangevz.h"

#include "grid/addons/dbgridexchangevz.h"
#include "grid/addons/rtfexportvz.h"
#include "grid/addons/textexportvz.h"
#include "grid/addons/textimportvz.h"
#include "grid/addons/vcldbifvz.h"
#include "grid/addons/xmlspreadsheetexpvz.h"
#include "grid/axis/lookupdatavz.h"
#include "grid/core/coretoolsvz.h"
#include "grid/core/uitextsvz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "platform/db/datasource.h"
#include "platform/db/db.h"
#include "platform/db/fields.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/modalresults.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

#include <functional>
#include <vector>

Word VCLDBIFClipboardFormat = 0;
Word CsvClipboardFormat = 0;
Word RtfClipboardFormat = 0;
Word XMLSpreadsheetClipboardFormat = 0;
Word Utf8TextClipboardFormat = 0;
Word HtmlClipboardFormat = 0;
Word RtfMimeClipboardFormat = 0;
Word RtfApplicationClipboardFormat = 0;
Word CsvMimeClipboardFormat = 0;
Word XMLSpreadsheetMimeClipboardFormat = 0;

namespace {

// Opens the clipboard for a bracket of changes and closes it on the way out.
struct TClipboardBracket {
    TClipboardBracket() { Clipboard()->Open(); }
    ~TClipboardBracket() { Clipboard()->Close(); }
};

// Disables a data set's controls for a scope; a data set freed meanwhile (by an event of its
// grid during a copy) is left alone.
struct TControlsHeld {
    explicit TControlsHeld(TDataSet* ADataSet) : DataSet(ADataSet) {
        if (DataSet) DataSet->DisableControls();
    }
    ~TControlsHeld() {
        if (DataSet) DataSet->EnableControls();
    }
    TWeakRef<TDataSet> DataSet;
};

TDataSet* ActiveDataSetOf(TCustomDBGridVz* Grid) {
    TDataSet* DataSet = Grid->DataSource() ? Grid->DataSource()->DataSet() : nullptr;
    return DataSet && DataSet->Active() ? DataSet : nullptr;
}

void ClearField(TField* Field) {
    TDataSet* DataSet = Field->DataSet();
    if (!DataSet->CanModify()) return;
    if (DataSet->State() != dsEdit && DataSet->State() != dsInsert) {
        // the edit's events may free the data set (a window closed from them): nothing is cleared
        const TWeakRef<TDataSet> Alive(DataSet);
        DataSet->Edit();
        if (!Alive) return;
    }
    if (DataSet->State() == dsEdit || DataSet->State() == dsInsert) Field->Clear();
}

// Empties the columns' cells of the current record and posts it (a refused record is cancelled).
// The data set's events may free the grid or the data set, or close it (and open it again, which
// makes the grid's columns anew): false when Alive says so, and nothing is touched after.
bool ClearRecordCells(TDataSet* DataSet, const TColumnsVzList& Columns, const std::function<bool()>& Alive) {
    for (int I = 0; I < Columns.Count(); ++I) {
        TColumnVz* Column = Columns.Items(I);
        if (!Column->CanModify(false)) continue;
        TDBLookupDataVz* Lookup = Column->LookupParams();
        if (Lookup && Lookup->LookupActive()) {
            for (const String& Name : Lookup->KeyFieldNames().split(u';')) {
                if (TField* Key = DataSet->FindField(Name.trimmed())) ClearField(Key);
                if (!Alive()) return false;
            }
        } else if (TField* Field = Column->Field()) {
            ClearField(Field);
            if (!Alive()) return false;
        }
    }
    if (DataSet->State() == dsEdit || DataSet->State() == dsInsert) {
        TWeakRef<TDataSet> Held(DataSet);
        try {
            DataSet->Post();
        } catch (...) {
            if (Held && Alive()) DataSet->Cancel();
            throw;
        }
    }
    return Alive();
}

// The whole stream's bytes.
QByteArray StreamBytes(TStream* Stream) {
    QByteArray Bytes(qsizetype(Stream->Size()), Qt::Uninitialized);
    Stream->SetPosition(0);
    if (!Bytes.isEmpty()) Stream->ReadBuffer(Bytes.data(), Integer(Bytes.size()));
    return Bytes;
}

bool ConfirmGridSelectionDelete(TCustomDBGridVz* Grid, TDBGridVzSelectionType Kind) {
    TViZevLanguageConsts* T = GetViZevLanguageConsts();
    String Question;
    switch (Kind) {
        case gstRecordBookmarks: {
            const int Count = Grid->Selection()->Rows()->Count();
            Question = Count < 2 ? u"Delete record?"_S : Format(T->DeleteMultipleRecordsQuestionVz(), {Count});
            break;
        }
        // clearing whole columns empties more cells than a rectangle, so it asks the same question
        case gstRectangle:
        case gstColumns: Question = T->ClearSelectedCells(); break;
        case gstAll: Question = T->DeleteAllRecordsQuestionVz(); break;
        case gstNon: return false;
    }
    if (!Grid->Options().Contains(dgConfirmDelete)) return true;
    return MessageDlg(Question, mtConfirmation, mbOKCancel, 0) == mrOk;
}

}  // namespace

void PutStreamOnClipboard(Word Format, TStream* Stream) {
    TClipboardBracket Bracket;
    QByteArray Block;
    const Int64 Size = Stream->Size();
    Block.resize(Size);
    const Int64 Back = Stream->Position();
    Stream->SetPosition(0);
    if (Size > 0) Stream->ReadBuffer(Block.data(), static_cast<Integer>(Size));
    Stream->SetPosition(Back);
    Clipboard()->SetAsHandle(Format, Block);
}

void GetClipboardFormatToStream(Word Format, TStream* Stream) {
    TClipboardBracket Bracket;
    const QByteArray Block = Clipboard()->GetAsHandle(Format);
    if (!Block.isEmpty()) Stream->WriteBuffer(Block.constData(), static_cast<Integer>(Block.size()));
}

void WriteAnsiTextTerminator(TStream* Stream) {
    const char Zero = 0;
    Stream->WriteBuffer(&Zero, 1);
}

void WriteUnicodeTextTerminator(TStream* Stream) {
    const char Zero[2] = {0, 0};
    Stream->WriteBuffer(Zero, 2);
}

void CopyGridSelectionToClipboard(TCustomDBGridVz* Grid, bool ForWholeGrid) {
    TClipboardBracket Bracket;
    TControlsHeld Held(ActiveDataSetOf(Grid));
    auto Stream = NewOwned<TMemoryStreamVz>();
    Stream->SetHalfMemoryDelta(65536);
    struct TStep {
        TOwned<TDBGridVzExport> Export;
        void (*Terminator)(TStream*);
        Word Format;
        // the same bytes under the standard names other programs paste from (without the terminator)
        std::vector<Word> Standard;
    };
    TStep Steps[] = {
        {NewOwned<TDBGridVzExportAsText>(), WriteAnsiTextTerminator, CF_TEXT, {}},
        {NewOwned<TDBGridVzExportAsUnicodeText>(), WriteUnicodeTextTerminator, CF_UNICODETEXT, {}},
        {NewOwned<TDBGridVzExportAsCSV>(), WriteAnsiTextTerminator, CsvClipboardFormat, {CsvMimeClipboardFormat}},
        {NewOwned<TDBGridVzExportAsRTF>(), WriteAnsiTextTerminator, RtfClipboardFormat,
         {RtfMimeClipboardFormat, RtfApplicationClipboardFormat}},
        {NewOwned<TDBGridVzExportAsVCLDBIF>(), nullptr, VCLDBIFClipboardFormat, {}},
        {NewOwned<TDBGridVzExportAsXMLSpreadsheet>(), nullptr, XMLSpreadsheetClipboardFormat,
         {XMLSpreadsheetMimeClipboardFormat}},
        {NewOwned<TDBGridVzExportAsHTML>(), nullptr, HtmlClipboardFormat, {}},
    };
    // The cursor's way back after each walk runs the table's scroll events, which may free the grid.
    const TWeakRef<TCustomDBGridVz> GridAlive(Grid);
    for (TStep& Step : Steps) {
        if (Step.Format == 0) continue;  // formats not registered yet
        if (!GridAlive) throw EAbort(String());
        ExportGridToStream(Step.Export.get(), Grid, Stream.get(), ForWholeGrid);
        if (!Step.Standard.empty()) {
            QByteArray Bytes = StreamBytes(Stream.get());
            if (Bytes.startsWith("\xEF\xBB\xBF")) Bytes.remove(0, 3);  // clipboard text is UTF-8 without a mark
            for (Word Format : Step.Standard)
                if (Format) Clipboard()->SetAsHandle(Format, Bytes);
        }
        if (Step.Format == CF_UNICODETEXT && Utf8TextClipboardFormat)  // the same text in UTF-8
            Clipboard()->SetAsHandle(Utf8TextClipboardFormat, Utf16LEToStringVz(StreamBytes(Stream.get())).toUtf8());
        if (Step.Terminator) Step.Terminator(Stream.get());
        PutStreamOnClipboard(Step.Format, Stream.get());
        Stream->Clear();
    }
    if (!GridAlive) throw EAbort(String());
}

void PasteGridFromClipboard(TCustomDBGridVz* Grid, bool ForWholeGrid) {
    TClipboardBracket Bracket;
    TBytesStream Stream;
    TOwned<TDBGridVzImport> Import;
    Word Format = 0;
    if (VCLDBIFClipboardFormat && Clipboard()->HasFormat(VCLDBIFClipboardFormat)) {
        Format = VCLDBIFClipboardFormat;
        Import = NewOwned<TDBGridVzImportAsVCLDBIF>();
    } else if (Clipboard()->HasFormat(CF_UNICODETEXT)) {
        Format = CF_UNICODETEXT;
        Import = NewOwned<TDBGridVzImportAsUnicodeText>();
    } else if (Clipboard()->HasFormat(CF_TEXT)) {
        Format = CF_TEXT;
        Import = NewOwned<TDBGridVzImportAsText>();
    } else {
        return;
    }
    GetClipboardFormatToStream(Format, &Stream);
    Stream.SetPosition(0);
    try {
        ImportGridFromStream(Import.get(), Grid, &Stream, ForWholeGrid);
    } catch (const EAbort&) {
        // the user declined to go on after a refused value
    }
}

void CutGridSelectionToClipboard(TCustomDBGridVz* Grid, bool ForWholeGrid) {
    CopyGridSelectionToClipboard(Grid, ForWholeGrid);
    DeleteGridSelection(Grid, ForWholeGrid);
}

void DeleteGridSelection(TCustomDBGridVz* Grid, bool ForWholeGrid) {
    TDataSet* DataSet = ActiveDataSetOf(Grid);
    if (!DataSet) return;
    TDBGridVzSelection* Sel = Grid->Selection();
    TDBGridVzSelectionType Kind = ForWholeGrid ? gstAll : Sel->SelectionType();
    if (Kind == gstRecordBookmarks && Sel->Rows()->Count() == 0) Kind = gstNon;
    if (Kind == gstColumns && GridSelectedColumnsVz(Grid).Count() == 0) Kind = gstNon;
    TWeakRef<TCustomDBGridVz> GridAlive(Grid);
    TWeakRef<TDataSet> DataSetAlive(DataSet);
    if (Kind == gstNon || !ConfirmGridSelectionDelete(Grid, Kind)) return;
    // the window may have closed while the question was open
    if (!GridAlive || !DataSetAlive || !DataSet->Active()) return;
    DataSet->CheckBrowseMode();
    Grid->SaveBookmark();
    TControlsHeld Held(DataSet);
    // The data set's events during the delete may free the grid or the data set, or close the data
    // set (and open it again, as the program does after a change), which makes the grid's columns
    // anew: the delete stops there and touches nothing that went.
    auto Alive = [&](const TColumnsVzList& Columns) {
        if (!GridAlive || !DataSetAlive || !DataSet->Active()) return false;
        for (int C = 0; C < Columns.Count(); ++C) {
            bool Found = false;
            for (int I = 0; I < Grid->Columns()->Count() && !Found; ++I) Found = Grid->Columns()->Items(I) == Columns.Items(C);
            if (!Found) return false;
        }
        return true;
    };
    switch (Kind) {
        case gstRecordBookmarks:
            // the marked records go as one change where the data set deletes together (one
            // transaction: a refusal leaves every record and its mark), else from the last to the first
            Sel->Rows()->Delete();
            if (GridAlive) Sel->Clear();
            break;
        case gstRectangle:
        case gstColumns: {
            TColumnsVzList Columns;
            // The records are taken before any is cleared: a cleared cell may move its record in a
            // sorted view, or out of a filtered one.
            std::vector<TBookmark> Rows;
            try {
                if (Kind == gstRectangle) {
                    TDBGridVzSelectionRect* Rect = Sel->Rect();
                    for (int I = std::max(0, Rect->LeftCol()); I <= Rect->RightCol() && I < Grid->Columns()->Count(); ++I)
                        if (Grid->Columns()->Items(I)->Visible()) Columns.Add(Grid->Columns()->Items(I));
                    Rows = GridRectangleRowsVz(Grid, DataSet);
                } else {
                    Columns = GridSelectedColumnsVz(Grid);
                    Rows = GridRecordsInShownOrderVz(Grid, DataSet, TBookmark());
                }
                // taking them ran the scroll events, which may have freed the grid or the data set
                if (!Alive(Columns)) return;
                auto Live = [&] { return Alive(Columns); };
                // the records cleared leave a table writing to the server all together, or none
                bool Stopped = false;
                WriteAsOneChangeVz(DataSet, [&] {
                    for (const TBookmark& Row : Rows) {
                        if (!DataSet->BookmarkValid(Row)) continue;
                        DataSet->GotoBookmark(Row);
                        if (!Live() || !ClearRecordCells(DataSet, Columns, Live)) {
                            Stopped = true;
                            return false;
                        }
                    }
                    return true;
                });
                // the table's events while the change was applied may have freed the grid
                if (Stopped || !GridAlive) return;
            } catch (...) {
                if (Alive(TColumnsVzList())) Grid->RestoreBookmark();
                throw;
            }
            Grid->RestoreBookmark();
            break;
        }
        case gstAll:
            if (auto* Batch = dynamic_cast<IBatchDeleteVz*>(DataSet)) {
                // every record in one change: a refusal leaves them all
                std::vector<TBookmark> Rows;
                for (DataSet->First(); DataSetAlive && !DataSet->Eof(); DataSet->Next()) Rows.push_back(DataSet->Bookmark());
                if (!Alive(TColumnsVzList())) return;
                Batch->DeleteBookmarkedRecords(Rows);
            }
            if (!Alive(TColumnsVzList())) return;
            DataSet->First();
            while (Alive(TColumnsVzList()) && !DataSet->IsEmpty()) DataSet->Delete();
            // Records added later are not chosen by a selection of the records that went.
            if (GridAlive) Sel->Clear();
            break;
        case gstNon: break;
    }
}

void RegisterGridClipboardExchangeVz() {
    VCLDBIFClipboardFormat = RegisterClipboardFormat(u"VCLDBIF"_S);
    CsvClipboardFormat = RegisterClipboardFormat(u"Csv"_S);
    RtfClipboardFormat = RegisterClipboardFormat(u"Rich Text Format"_S);
    XMLSpreadsheetClipboardFormat = RegisterClipboardFormat(u"XML Spreadsheet"_S);
    Utf8TextClipboardFormat = RegisterClipboardFormat(u"text/plain;charset=utf-8"_S);
    HtmlClipboardFormat = RegisterClipboardFormat(u"text/html"_S);
    RtfMimeClipboardFormat = RegisterClipboardFormat(u"text/rtf"_S);
    RtfApplicationClipboardFormat = RegisterClipboardFormat(u"application/rtf"_S);
    CsvMimeClipboardFormat = RegisterClipboardFormat(u"text/csv"_S);
    // the name an office suite on this desktop gives the format it knows on Windows as "XML Spreadsheet"
    XMLSpreadsheetMimeClipboardFormat =
        RegisterClipboardFormat(u"application/x-openoffice;windows_formatname=\"XML Spreadsheet\""_S);
    DBGridVzCopySelectionRoutine = [](TCustomDBGridVz* Grid) { CopyGridSelectionToClipboard(Grid, false); };
    DBGridVzCutSelectionRoutine = [](TCustomDBGridVz* Grid) { CutGridSelectionToClipboard(Grid, false); };
    DBGridVzPasteSelectionRoutine = [](TCustomDBGridVz* Grid) { PasteGridFromClipboard(Grid, false); };
    DBGridVzDeleteSelectionRoutine = [](TCustomDBGridVz* Grid) { DeleteGridSelection(Grid, false); };
}
