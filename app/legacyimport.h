// The hidden import of the older database: seven tables copied into the client's tables, each
// replacing the target's rows with an id above 0. The first six come from the older database; the
// production records come from the database the client works on (the data module's connection),
// so that the import's target, when it is another database, takes the records kept since. The older database and the client's own are
// reached by data source names: an ODBC data source of the user's or the system's odbc.ini (the
// older database is one of another kind, read through its ODBC driver), or, where the driver
// manager knows no such source, a PostgreSQL connection service of that name (pg_service.conf).
//
// Each table is one step: the source is read whole, then the target's clearing, the copy of
// every row and the move of the target's id sequence past the copied ids. The seven steps run in
// one transaction on the target connection: a failing step stops the import and leaves every
// table as it was.
#pragma once

#include "platform/ado/adodb.h"

#include <functional>
#include <vector>

// The connections of the import (no login prompt: the data source names the user).
inline const String LegacyTargetConnectionString =
    QStringLiteral("Provider=MSDASQL.1;Persist Security Info=False;User ID=sys;Data Source=Dizuv_PgSQL;");
inline const String LegacySourceConnectionString =
    QStringLiteral("Provider=MSDASQL.1;Password=quondarit;Persist Security Info=True;Data Source=Dizuv");

// How a value is read from the source and bound for the target. A Null stays Null.
enum TLegacyCopy {
    lcInteger,  // a whole number
    lcText,     // a text
    lcFloat,    // a floating-point number
    lcAsIs      // the source field's own kind (a date stays a date)
};

struct TLegacyColumn {
    String Name;
    TLegacyCopy Copy;
};

struct TLegacyStep {
    String Source;       // the source table, as the progress and the messages name it
    String SourceTable;  // the table read, when its name needs more than Source (a schema)
    bool FromClient = false;  // read from the client's own database, not the older one
    String Target;       // the client's table (as the lists read it)
    bool SortById;       // the source is read in id order
    String ClearSql;     // removes the target's rows with an id above 0
    String InsertSql;    // one row, with a :name parameter per column
    String SequenceSql;  // moves the target's id sequence past the copied ids; empty: none
    std::vector<TLegacyColumn> Columns;
};

// The seven steps in their order: timesheet rows, products, nomenclature, operations, operation
// kinds, workers, production records.
const std::vector<TLegacyStep>& LegacyImportSteps();

// Progress of a step after each row: the source table, rows copied so far, rows in the source.
using TLegacyProgress = std::function<void(const String& Table, int Count, int Total)>;

// Runs one step (see above), in the caller's transaction or one of its own; returns the rows
// copied. A failure comes out as the server's EDatabaseError (an own transaction rolled back).
int ImportLegacyStep(TADOConnection* Source, TADOConnection* Target, const TLegacyStep& Step,
                     const TLegacyProgress& Progress = {});

// The step that failed, for the message that ends the import; or, with no step, the import's
// commit given up, so whether the tables were replaced is not known (the message says so).
class ELegacyImportError : public EDatabaseError {
public:
    ~ELegacyImportError() override;
    ELegacyImportError(const TLegacyStep& Step, int Number, const String& ServerMessage);
    explicit ELegacyImportError(const String& ServerMessage);
    String ClassName() const override { return QStringLiteral("ELegacyImportError"); }
    const TLegacyStep* Step() const { return FStep; }  // null: the commit was given up
    int Number() const { return FNumber; }              // 0: the commit was given up

private:
    const TLegacyStep* FStep;
    int FNumber;
};

// Runs the seven steps in order in one transaction on Target, each reading Older or, for a step
// FromClient, Client; the first failing one rolls the import back and stops it with an
// ELegacyImportError whose message leads with the step and ends with the server's message, or the
// reason a value of the older database could not be read as its column's copy asks. A commit given
// up comes out as the ELegacyImportError without a step.
void ImportLegacyData(TADOConnection* Older, TADOConnection* Client, TADOConnection* Target,
                      const TLegacyProgress& Progress = {});
