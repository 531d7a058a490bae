// TMySQLRecordset: the table entries of a result, one per table its
// columns come from, named so that a statement written from them reaches
// that very table.
#include <map>

#include "dac/framework/classes/exceptions.h"
#include "dac/mysql/provider/my_connection.h"
#include "dac/mysql/provider/my_identifiers.h"
#include "dac/mysql/provider/my_record_set.h"
#include "platform/text/ascii.h"

namespace dac {

TDKTableInfo* TMySQLRecordset::TakeColumnTable(const TMYSQL_FIELD& column, TServedTables& served) {
  TDKTablesInfo& tables = GetTablesInfo();
  const bool aliased = !column.org_table.empty() && !plat::SameText(column.org_table, column.table);
  const int index = AddSQLObjectIfNeed(column.table, aliased);
  TDKTableInfo* entry = tables.Items(index);
  entry->SetTableAlias(tables.TableInfoClass().QuoteIdentifier(column.table, false));
  served.try_emplace(index, TServedTable{column.db, column.org_table.empty() ? column.table : column.org_table});
  return entry;
}

// An entry the statement's text did not name (a procedure's result, a
// joined table) takes the name the server gave its columns: the table's
// own name, not the alias, qualified when it lies in another database.
void TMySQLRecordset::NameTablesAsServed(const TServedTables& served) {
  TDKTablesInfo& tables = GetTablesInfo();
  const TDKTableInfoClass& rules = tables.TableInfoClass();
  const TMySQLConnection* connection = Command().GetMySQLConnection();
  const std::string current = connection ? connection->GetDatabase() : std::string();
  for (int i = 0; i < tables.Count(); ++i) {
    TDKTableInfo* entry = tables.Items(i);
    if (!entry->GetTableNameFull().empty()) continue;
    const auto found = served.find(i);
    if (found == served.end()) {
      entry->SetTableNameFull(entry->GetTableName());
      continue;
    }
    const auto& [database, own_name] = found->second;
    const std::string table = rules.QuoteIdentifier(own_name, false);
    if (entry->GetAliased()) entry->SetTableName(table);
    const bool elsewhere = !database.empty() && database != current;
    entry->SetTableNameFull(elsewhere ? rules.QuoteIdentifier(database, false) + "." + table : table);
  }
}

int TMySQLRecordset::AddSQLObjectIfNeed(const std::string& name, bool aliased) {
  TDKTablesInfo& tables = GetTablesInfo();
  // A name the server gives is one name, whatever points or quotes it holds.
  const std::string normalized = tables.TableInfoClass().QuoteIdentifier(name, false);
  int index = tables.IndexByName(normalized);
  if (index >= 0) return index;
  TDKTableInfo* entry = tables.Add();
  entry->SetTableName(normalized);
  entry->SetAliased(aliased);
  index = tables.IndexOf(entry);
  DAC_ASSERT(index >= 0, "The table entry is not in the list");
  return index;
}

void TMySQLRecordset::AddFromTable(const std::string& name, const std::string& alias, TMyCharsetKind kind) {
  TDKTablesInfo& tables = GetTablesInfo();
  // The qualified name as SQL text, each part quoted only as it needs.
  const std::string full = tables.TableInfoClass().NormalizeName(name, false);
  const std::vector<std::string> parts = SplitName(full, kind);
  const std::string table = parts.back();
  DAC_ASSERT(!table.empty(), "TableName cannot be empty");
  TDKTableInfo* entry = nullptr;
  if (!alias.empty()) {
    entry = tables.Items(AddSQLObjectIfNeed(UnquoteIdentifier(alias, kind), false));
    entry->SetTableName(table);
  } else if (TDKTableInfo* known = tables.FindByName(table)) {
    entry = known;
    entry->SetTableAlias("");
  } else if (GetServerPrimaryVer() >= 5) {
    entry = tables.Items(AddSQLObjectIfNeed(UnquoteIdentifier(table, kind), true));
  }
  if (entry) entry->SetTableNameFull(full);
}

}  // namespace dac
