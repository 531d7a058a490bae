/*
 * Builds and runs the statement behind a MySQL table dataset. The statement is either a SELECT of
 * the whole table with an optional order, offset and limit, or a HANDLER READ when the options ask
 * for one. The name, order, limit, offset and handler setters clear the SQL text, and PrepareSQL,
 * run from Prepare, Execute and BeforeOpenCursor, fills it again only while it is empty. When the
 * connection's client or server is not 4.1-level, the handler is opened and closed by statements
 * of their own around the cursor; otherwise OPEN, READ and CLOSE go in one text. Index definitions
 * come from SHOW INDEX through the update query, and EmptyTable truncates the table.
 */
#include "dac/mysql/components/my_table.h"

#include "dac/core/access_utils.h"
#include "dac/core/da_param.h"
#include "dac/core/server/messages.h"
#include "dac/core/server/record_set.h"
#include "dac/framework/classes/database_error.h"
#include "dac/framework/classes/exceptions.h"
#include "dac/framework/classes/with_cleanup.h"
#include "dac/framework/data/fields/field.h"
#include "dac/mysql/components/my_connection_component.h"
#include "dac/mysql/provider/my_connection.h"
#include "dac/mysql/provider/my_identifiers.h"
#include "dac/mysql/provider/my_parser.h"
#include "dac/mysql/provider/my_property_codes.h"
#include "platform/text/ascii.h"

namespace dac {

DAC_DEFINE_CLASS(TMyTableOptions, TMyDataSetOptions, ::dac::TMetaClass)
DAC_DEFINE_CLASS(TCustomMyTable, TCustomMyDataSet, ::dac::TComponentClassOf<TCustomMyTable>)
DAC_DEFINE_CLASS(TMyTable, TCustomMyTable, ::dac::TComponentClassOf<TMyTable>)

namespace {

// The count of a HANDLER READ without a limit.
constexpr int32_t kHandlerAll = 2147483647;

std::string Trimmed(const std::string& value) { return std::string(plat::TrimBlanks(value)); }

}  // namespace

// ---- options ----

void TMyTableOptions::SetUseHandler(bool value) {
  // Changing handler use requires an inactive owner. The change is passed on to an existing record
  // set, and the SQL is cleared because the SELECT and HANDLER texts differ.
  if (value == use_handler_) return;
  if (Owner()) Owner()->CheckInactive();
  use_handler_ = value;
  if (!Owner()) return;
  if (TDKRecordSet* record_set = Owner()->GetIRecordSet()) record_set->SetProp(prMyUseHandler, value);
  Owner()->SQL().Clear();
}

void TMyTableOptions::SetHandlerIndex(const std::string& value) {
  if (value == handler_index_) return;
  // The index is stored without clearing the SQL text; HandlerSQL reads it the next time the text
  // is built.
  if (Owner()) Owner()->CheckInactive();
  handler_index_ = value;
}

void TMyTableOptions::AssignTo(TPersistent* dest) const {
  TMyDataSetOptions::AssignTo(dest);
  if (auto* other = dynamic_cast<TMyTableOptions*>(dest)) {
    // Handler use goes before the index, so the target's inactive check and SQL clear happen on
    // the first setter.
    other->SetUseHandler(use_handler_);
    other->SetHandlerIndex(handler_index_);
  }
}

// ---- lifecycle and settings ----

TCustomMyTable::TCustomMyTable(TComponent* owner) : TCustomMyDataSet(owner) {}

TCustomMyTable::~TCustomMyTable() = default;

void TCustomMyTable::Init() {
  TCustomMyDataSet::Init();
  // Created after the base Init, with the table as owner.
  index_defs_ = std::make_unique<TIndexDefs>(this);
}

std::unique_ptr<TDADataSetOptions> TCustomMyTable::CreateOptions() { return std::make_unique<TMyTableOptions>(this); }

TMyTableOptions& TCustomMyTable::TableOptions() const { return static_cast<TMyTableOptions&>(Options()); }

void TCustomMyTable::SetTableName(const std::string& value) {
  // While the component is being read from a stream it is not closed. The name is trimmed and
  // unbracketed where possible, and the SQL is cleared for a rebuild.
  if (!ComponentState().Contains(csReading)) Close();
  table_name_ = UnbracketIfPossible(Trimmed(value));
  SQL().Clear();
}

void TCustomMyTable::SetOrderFields(const std::string& value) {
  const std::string trimmed = Trimmed(value);
  // An order equal after trimming changes nothing. During loading the SQL is left alone.
  if (trimmed == order_fields_) return;
  const bool active = GetActive();
  order_fields_ = trimmed;
  if (!ComponentState().Contains(csLoading)) SQL().Clear();
  if (active) Open();
}

void TCustomMyTable::SetLimit(int32_t value) {
  // Both setters close the dataset and clear the SQL. A limit of -1 and an offset of 0 mean none
  // (see SelectSQL).
  Close();
  limit_ = value;
  SQL().Clear();
}

void TCustomMyTable::SetOffset(int32_t value) {
  Close();
  offset_ = value;
  SQL().Clear();
}

TIndexDefs& TCustomMyTable::GetIndexDefs() {
  index_defs_->Update();
  return *index_defs_;
}

void TCustomMyTable::PSSetCommandText(const std::string& text) {
  if (!text.empty()) SetTableName(text);
}

void TCustomMyTable::PSSetParams(TParams* params) {
  // When the provider passes a different number of parameters than the dataset holds, the
  // statement is rebuilt with one equality per parameter, joined by AND. For example, id and name
  // give quoted id = :quoted id AND quoted name = :quoted name as the WHERE of the table's SELECT.
  // With equal counts the existing text is kept.
  if (params && params->Count() != Params().Count()) {
    SQL().Clear();
    std::string condition;
    for (int i = 0; i < params->Count(); ++i) {
      // The column and the parameter reference, each one quoted name.
      const std::string name = QuoteIdentifier(params->Items(i)->Name());
      condition += (i ? " AND " : "") + name + " = :" + name;
    }
    // Runs after the clear, so AddWhere extends a freshly built statement.
    PrepareSQL();
    if (!condition.empty()) AddWhere(condition);
  }
  TCustomMyDataSet::PSSetParams(params);
}

void TCustomMyTable::AssignTo(TPersistent* dest) const {
  TCustomMyDataSet::AssignTo(dest);
  auto* other = dynamic_cast<TCustomMyTable*>(dest);
  if (!other) return;
  other->SetOrderFields(order_fields_);
  other->SetTableName(table_name_);
  other->SetMasterSource(GetMasterSource());
  other->SetMasterFields(GetMasterFields());
  other->SetDetailFields(GetDetailFields());
}

// ---- the statement ----

void TCustomMyTable::CheckTableName() const {
  if (table_name_.empty()) DatabaseError(LoadResString(STableNameNotDefined));
}

void TCustomMyTable::PrepareSQL() {
  // The name is checked before the early return, so an empty name fails even when text is present.
  CheckTableName();
  if (SQL().Count() > 0) return;
  SQL().SetText(TableOptions().GetUseHandler() ? HandlerSQL() : SelectSQL());
}

std::string TCustomMyTable::SelectSQL() const {
  // Example: table t, order a, offset 10 and limit -1 give SELECT * FROM t ORDER BY a LIMIT 10,
  // 18446744073709551615. Limit -1 with offset 0 gives no LIMIT at all.
  std::string sql = "SELECT * FROM " + QuoteName(table_name_);
  if (!order_fields_.empty()) sql += " ORDER BY " + order_fields_;
  // No limit with an offset: the server takes only a count, so the largest one.
  if (limit_ != -1 || offset_ != 0)
    sql += " LIMIT " + std::to_string(offset_) + ", " + (limit_ == -1 ? std::string("18446744073709551615") : std::to_string(limit_));
  return sql;
}

std::string TCustomMyTable::HandlerOf() const { return "HANDLER " + QuoteName(table_name_); }

std::string TCustomMyTable::HandlerSQL() {
  // Example, combined, with no index or filter, offset 0 and limit 5: HANDLER t OPEN; HANDLER t
  // READ FIRST LIMIT 0, 5; HANDLER t CLOSE.
  const bool combined = !SeparatedHandler();
  std::string sql;
  if (combined) sql += HandlerOf() + " OPEN; ";
  sql += HandlerOf() + " READ";
  const std::string index = Trimmed(TableOptions().GetHandlerIndex());
  if (index.empty()) {
    sql += " FIRST";
  } else {
    sql += " " + index;
    // An index followed by a comparison reads from the compared key on.
    std::unique_ptr<TParser> parser = TMyParser::ParserClass().Create(index);
    parser->SetOmitBlank(true);
    parser->SetOmitComment(true);
    std::string lexem;
    parser->GetNext(lexem);
    parser->GetNext(lexem);
    if (lexem != "=" && lexem != "<" && lexem != ">") sql += " FIRST";
  }
  // The dataset's filter SQL becomes the handler's WHERE.
  if (!GetFilterSQL().empty()) sql += " WHERE " + GetFilterSQL();
  // Unlike SELECT, the handler text always carries a LIMIT; with no limit it reads up to
  // kHandlerAll rows.
  sql += " LIMIT " + std::to_string(offset_) + ", " + std::to_string(limit_ == -1 ? kHandlerAll : limit_);
  if (combined) sql += "; " + HandlerOf() + " CLOSE";
  return sql;
}

bool TCustomMyTable::SeparatedHandler() {
  // Never separated without handler use; separated when either the client or the server is not
  // 4.1-level.
  if (!TableOptions().GetUseHandler()) return false;
  const TMySQLConnection& server = ServerConnection();
  return !server.GetIsClient41() || !server.GetIsServer41();
}

void TCustomMyTable::Prepare() {
  PrepareSQL();
  TCustomMyDataSet::Prepare();
}

void TCustomMyTable::Execute() {
  PrepareSQL();
  TCustomMyDataSet::Execute();
}

void TCustomMyTable::BeforeOpenCursor(bool field_info_only) {
  PrepareSQL();
  // The separate OPEN must precede the base opening the cursor, which runs the READ.
  if (SeparatedHandler()) UsedConnection()->ExecSQL(HandlerOf() + " OPEN", {});
  TCustomMyDataSet::BeforeOpenCursor(field_info_only);
}

void TCustomMyTable::AfterOpenCursor(bool field_info_only) {
  if (SeparatedHandler()) UsedConnection()->ExecSQL(HandlerOf() + " CLOSE", {});
  TCustomMyDataSet::AfterOpenCursor(field_info_only);
}

// ---- indexes and emptying ----

void TCustomMyTable::UpdateIndexDefs() {
  // Without an open connection or a table name nothing is read, and the definitions stay as they
  // are.
  if (!UsedConnection() || !UsedConnection()->GetConnected() || table_name_.empty()) return;
  CheckUpdateQuery(stCustom);
  // The update query is borrowed: its SQL text is replaced, and the cleanup closes it and restores
  // its boolean option even on failure.
  auto* query = dynamic_cast<TCustomMyDataSet*>(UpdateQuery());
  if (!query) return;
  query->SQL().SetText("SHOW INDEX FROM " + QuoteName(table_name_));
  const bool enable_boolean = query->MyOptions().GetEnableBoolean();
  WithCleanup(
      [&] {
        query->Close();
        // "Non_unique" is read as a number.
        query->MyOptions().SetEnableBoolean(false);
        try {
          query->Execute();
          for (query->First(); !query->GetEOF(); query->Next()) {
            const std::string key = query->FieldByName("Key_name")->GetAsString();
            const std::string column = query->FieldByName("Column_name")->GetAsString();
            // There is one row per key column. Rows with the same Key_name join their columns with
            // semicolons, so rows (PRIMARY, a) and (PRIMARY, b) give one index PRIMARY on a;b.
            TIndexDef* index = static_cast<TIndexDef*>(index_defs_->FindItem(key));
            if (!index) index = index_defs_->Add(key, "", {});
            index->SetFields(index->Fields().empty() ? column : index->Fields() + ";" + column);
            // Non_unique 0 marks the index unique.
            if (query->FieldByName("Non_unique")->GetAsInteger() == 0) {
              TIndexOptions options = index->Options();
              options.Include(ixUnique);
              index->SetOptions(options);
            }
          }
          query->Close();
        } catch (const std::exception&) {
          // The definitions read so far stay.
        }
      },
      [&] {
        query->Close();
        query->MyOptions().SetEnableBoolean(enable_boolean);
      });
}

void TCustomMyTable::EmptyTable() {
  CheckTableName();
  // The connection is held for the TRUNCATE and released by the cleanup even when it fails. An
  // open dataset is refreshed so it shows the empty table.
  BeginConnection(true);
  WithCleanup(
      [this] {
        // The name goes quoted: a name is never read as SQL of its own.
        UsedConnection()->ExecSQL("TRUNCATE TABLE " + QuoteName(table_name_), {Variant::Null()});
        if (GetActive()) Refresh();
      },
      [this] { EndConnection(); });
}

}  // namespace dac
