/*
 * Builds the INSERT, UPDATE, DELETE and refresh statements for a dataset's updating table.
 * GenerateSQL finds that table and its key and data fields. GenerateSQLforUpdTable empties the six
 * text parts, records the table and the target parameter collection, and hands off to one
 * Generate*SQL step for the statement type. AssembleSB then joins the parts in their fixed order.
 * Each placeholder that AddParam writes adds one parameter and one TDAParamInfo at the same
 * position, so entry i of ParamsInfo describes parameter i. The old and new row buffers are looked
 * up once and kept until the next Clear.
 */
#include "dac/core/dataset/sql_generator.h"

#include "dac/core/da_param.h"
#include "dac/core/dataset/dataset_component.h"
#include "dac/core/dataset/dataset_options.h"
#include "dac/core/dataset/param_info.h"
#include "dac/core/server/messages.h"
#include "dac/core/server/record_set.h"
#include "dac/core/server/table_info.h"
#include "dac/framework/classes/database_error.h"
#include "dac/framework/classes/exceptions.h"
#include "dac/store/blob/blob.h"
#include "dac/store/record/data_type_traits.h"
#include "dac/store/record/mem_data.h"
#include "platform/text/ascii.h"

namespace dac {

DAC_DEFINE_CLASS(TDASQLGenerator, TObject, ::dac::TMetaClass)

namespace {

// Every multi-line statement uses CR LF between its lines and indents the field and condition
// lines by two spaces.
constexpr const char* kLineBreak = "\r\n";
constexpr const char* kIndent = "  ";

// The position of the descriptor in the record store's field list; -1 when absent.
int IndexOfDesc(TData& data, const TFieldDesc* desc) {
  // Matches descriptors by pointer, not by name, so a descriptor from another record store is
  // never found.
  TFieldDescs& descs = data.GetFieldDescs();
  for (int i = 0; i < descs.Count(); ++i) {
    if (descs.GetItems(i) == desc) return i;
  }
  return -1;
}

// Whether test holds for an attribute that follows the object descriptor
// in the record store's field list.
template <typename Test>
bool AnyAttribute(TData& data, const TFieldDesc* object_desc, Test test) {
  TFieldDescs& descs = data.GetFieldDescs();
  // An object's attributes sit directly after it in the field list, and the loop stops at the
  // first field with another parent. When the object is absent, IndexOfDesc gives -1 and i starts
  // at 0, so the i > 0 test ends the loop at once and the result is false.
  for (int i = IndexOfDesc(data, object_desc) + 1; i > 0 && i < descs.Count(); ++i) {
    TFieldDesc* attribute = descs.GetItems(i);
    if (attribute->GetParentField() != object_desc) break;
    if (test(attribute)) return true;
  }
  return false;
}

}  // namespace

// Keeps the dataset pointer for its whole life; the defaulted destructor does not delete it.
TDASQLGenerator::TDASQLGenerator(TCustomDADataSet* data_set) : data_set_(data_set) {
  DAC_ASSERT(data_set != nullptr, "Assertion failure");
}

TDASQLGenerator::~TDASQLGenerator() = default;

TDAParamsInfo* TDASQLGenerator::ParamsInfo() {
  // The entry class comes from the virtual GetParamInfoClass. Creating the collection on first
  // use, not in the constructor, lets a derived generator's override take effect.
  if (!params_info_) params_info_ = std::make_unique<TDAParamsInfo>(GetParamInfoClass());
  return params_info_.get();
}

// ---- helpers ----

TData* TDASQLGenerator::Data() const { return data_set_->Data(); }

void* TDASQLGenerator::OldRecBuf() {
  // The cached buffer stays until Clear, so every field of one statement is read from the same
  // row. The choice goes in order: deferred post first, then cache processing, then the current
  // record.
  if (old_rec_buf_) return old_rec_buf_;
  if (data_set_->GetInDeferredPost()) {
    old_rec_buf_ = data_set_->GetOldDeferredPostBuf();
  } else if (data_set_->GetInCacheProcessing()) {
    old_rec_buf_ = data_set_->GetOldCacheRecBuf();
  } else {
    old_rec_buf_ = data_set_->GetOldRecord();
  }
  return old_rec_buf_;
}

void* TDASQLGenerator::NewRecBuf() {
  // Cache processing takes precedence here as well. Otherwise the active record buffer holds the
  // values being written.
  if (new_rec_buf_) return new_rec_buf_;
  if (data_set_->GetInCacheProcessing()) {
    new_rec_buf_ = data_set_->GetNewCacheRecBuf();
  } else {
    TRecordBuffer buffer = nullptr;
    data_set_->GetActiveRecBuf(buffer);
    new_rec_buf_ = buffer;
  }
  return new_rec_buf_;
}

std::string TDASQLGenerator::QuoteName(const std::string& name) const {
  DAC_ASSERT(data_set_ != nullptr, "Assertion failure");
  return data_set_->QuoteName(name);
}

std::string TDASQLGenerator::UnQuoteName(const std::string& name) const {
  DAC_ASSERT(data_set_ != nullptr, "Assertion failure");
  return data_set_->UnQuoteName(name);
}

bool TDASQLGenerator::QuoteNames() const { return data_set_->Options().GetQuoteNames(); }

std::string TDASQLGenerator::NormalizedTableName(const std::string& name) const {
  // The table's own info class normalizes the name, and it quotes only when the dataset's
  // QuoteNames option is set.
  return table_info_->GetInfoClass().NormalizeName(name, QuoteNames());
}

std::string TDASQLGenerator::WrittenTableName() const { return NormalizedTableName(table_info_->GetTableNameFull()); }

std::string TDASQLGenerator::NormalizedAliasOrName(const TDKTableInfo& table_info) const {
  const std::string& alias = table_info.GetTableAlias();
  // An empty alias falls back to the table name, so a column prefix always names something the
  // statement can resolve.
  return table_info.GetInfoClass().NormalizeName(alias.empty() ? table_info.GetTableName() : alias, QuoteNames());
}

// ---- parts and types ----

void TDASQLGenerator::Clear() {
  // Resetting the buffers as well makes the next statement look up the current row again.
  // table_info_ and params_ are left for GenerateSQLforUpdTable to set.
  for (StringBuilder* part : {&header_, &field_list_, &middle_, &value_list_, &condition_, &footer_}) {
    part->SetActualLength(0);
  }
  old_rec_buf_ = nullptr;
  new_rec_buf_ = nullptr;
}

std::string TDASQLGenerator::AssembleSB(TStatementType) {
  // The builder is sized to the sum of the part lengths, so appending the parts needs no regrowth.
  StringBuilder sql(header_.Length() + field_list_.Length() + middle_.Length() + value_list_.Length() +
                    condition_.Length() + footer_.Length() + 1);
  for (const StringBuilder* part : {&header_, &field_list_, &middle_, &value_list_, &condition_, &footer_}) {
    sql.Append(*part);
  }
  return sql.ToString();
}

bool TDASQLGenerator::IsBlobDataType(uint16_t data_type) const { return dac::IsBlobDataType(data_type); }

bool TDASQLGenerator::IsObjectDataType(uint16_t data_type) const {
  return data_type == dtObject || data_type == dtArray;
}

// ---- values of the row ----

bool TDASQLGenerator::FieldIsNull(TFieldDesc* field_desc, bool old_value, TData* data, void* old_rec_buf,
                                  void* new_rec_buf) {
  // A closed dataset has no row, so every field counts as null.
  if (!data_set_->GetActive()) return true;
  // An object is null unless at least one attribute is not null. An object with no attributes
  // therefore counts as null.
  if (IsObjectDataType(field_desc->GetDataType())) {
    return !AnyAttribute(*data, field_desc, [&](TFieldDesc* attribute) {
      return !FieldIsNull(attribute, old_value, data, old_rec_buf, new_rec_buf);
    });
  }
  // old_value selects the buffer: the row's old values for conditions, its new values for inserts.
  void* buffer = old_value ? old_rec_buf : new_rec_buf;
  // Without a row (an empty dataset) there is no value.
  return !buffer || data->GetNull(field_desc->GetFieldNo(), buffer);
}

bool TDASQLGenerator::FieldIsNull(TFieldDesc* field_desc, bool old_value) {
  return FieldIsNull(field_desc, old_value, Data(), OldRecBuf(), NewRecBuf());
}

namespace {

std::string BlobBytes(TBlob& blob) {
  // The string is sized from the blob's size, then cut to the number of bytes Read actually
  // returned.
  std::string bytes(blob.GetSize(), '\0');
  if (!bytes.empty()) bytes.resize(blob.Read(0, static_cast<uint32_t>(bytes.size()), bytes.data()));
  return bytes;
}

// Both null, or both holding the same bytes.
bool SameBlobValue(TData& data, uint16_t field_no, void* old_rec_buf, void* new_rec_buf) {
  const bool old_null = data.GetNull(field_no, old_rec_buf);
  // Differing null flags mean the value changed, and two nulls mean it did not.
  if (old_null != data.GetNull(field_no, new_rec_buf)) return false;
  if (old_null) return true;
  auto* old_blob = dynamic_cast<TBlob*>(data.GetObject(field_no, old_rec_buf));
  auto* new_blob = dynamic_cast<TBlob*>(data.GetObject(field_no, new_rec_buf));
  // The same blob object in both buffers means the value is the same. A blob missing on only one
  // side means a change.
  if (old_blob == new_blob) return true;
  if (!old_blob || !new_blob) return false;
  // The sizes are compared first, so the contents are read only when the lengths match.
  return old_blob->GetSize() == new_blob->GetSize() && BlobBytes(*old_blob) == BlobBytes(*new_blob);
}

}  // namespace

bool TDASQLGenerator::FieldModified(TFieldDesc* field_desc, TData* data, void* old_rec_buf, void* new_rec_buf) {
  // Without a row (a closed or empty dataset) nothing was modified.
  if (!old_rec_buf || !new_rec_buf) return false;
  const uint16_t type = field_desc->GetDataType();
  if (IsBlobDataType(type)) {
    const uint16_t field_no = field_desc->GetFieldNo();
    // An edited cached row holds blobs of its own beside those of its old
    // version: what counts is whether the value differs.
    if (data_set_->GetInCacheProcessing()) return !SameBlobValue(*data, field_no, old_rec_buf, new_rec_buf);
    // Outside cache processing, only the blob in the new buffer is consulted: a missing blob
    // counts as unmodified, otherwise its own modified flag decides.
    auto* blob = dynamic_cast<TBlob*>(data->GetObject(field_no, new_rec_buf));
    return blob && blob->GetModified();
  }
  if (IsObjectDataType(type)) {
    // An object counts as modified as soon as any one of its attributes does.
    return AnyAttribute(*data, field_desc, [&](TFieldDesc* attribute) {
      return FieldModified(attribute, data, old_rec_buf, new_rec_buf);
    });
  }
  auto* mem_data = dynamic_cast<TMemData*>(data);
  DAC_ASSERT(mem_data != nullptr, "The record store cannot compare records");
  // Plain fields are compared by the record store, and any nonzero result counts as a change.
  return mem_data->CompareFields(new_rec_buf, old_rec_buf, field_desc) != 0;
}

bool TDASQLGenerator::FieldModified(TFieldDesc* field_desc) {
  return FieldModified(field_desc, Data(), OldRecBuf(), NewRecBuf());
}

// ---- names ----

std::string TDASQLGenerator::GetActualFieldNameEx(TDKFieldDesc* field_desc, TDKTableInfo* table_info) {
  std::string name = field_desc->GetActualName();
  const TDKTableInfo* own = field_desc->GetTableInfo();
  // The tables match either by pointer or by name. The prefix is only removed when the column has
  // its own table with a non-empty name.
  const bool same_table = table_info == own || (table_info && own && table_info->GetTableName() == own->GetTableName());
  if (!same_table || !own || own->GetTableName().empty()) return name;
  // Only a name qualified by the table loses its first part: "dept.ID", not "deptx.ID".
  const std::string& table = own->GetTableName();
  if (name.compare(0, table.size(), table) == 0 && name.size() > table.size() && name[table.size()] == '.') {
    name.erase(0, name.find('.') + 1);
  }
  return name;
}

std::string TDASQLGenerator::GetActualFieldName(TDKFieldDesc* field_desc, bool is_refresh) {
  std::string name = QuoteName(GetActualFieldNameEx(field_desc, field_desc->GetTableInfo()));
  // A full refresh, or a read-only dataset, runs the dataset's own statement, where columns may
  // need the table alias to be unambiguous.
  const bool prefixed = (is_refresh && data_set_->Options().GetFullRefresh()) || data_set_->GetReadOnly();
  if (prefixed && field_desc->GetTableInfo()) name = NormalizedAliasOrName(*field_desc->GetTableInfo()) + "." + name;
  return name;
}

// For example, index 4 becomes "_4". DecodeFieldIndex turns it back into 4.
std::string TDASQLGenerator::GenerateIndexName(const std::string& name) { return "_" + name; }

int TDASQLGenerator::DecodeFieldIndex(const std::string& name) {
  // "_" alone and anything not starting with "_" give -1, and so does "_x", through ParseIntOr's
  // fallback.
  if (name.size() < 2 || name[0] != '_') return -1;
  return plat::ParseIntOr(std::string_view(name).substr(1), -1);
}

// The base generator always substitutes "?"; a provider can override this to keep named
// placeholders.
bool TDASQLGenerator::IsSubstituteParamName() { return true; }

// ---- pieces ----

void TDASQLGenerator::AddParam(StringBuilder& sb, TFieldDesc* field_desc, TStatementType statement_type,
                               TParamType param_type, int index, bool old) {
  std::string name = field_desc->GetName();
  if (old) name = "Old_" + name;
  // The "Old_" prefix goes on before the batch prefix. For field ID, an old value in batch row 3
  // is named "P_3_Old_ID".
  if (index > -1) name = IndexedPrefix() + std::to_string(index) + "_" + name;
  name = QuoteName(name);
  // A refresh that uses dataset parameters, or a full refresh, keeps ":name" placeholders so the
  // names can be matched.
  const bool named_refresh =
      statement_type == stRefresh && (data_set_->ParamCount() > 0 || data_set_->Options().GetFullRefresh());
  if (params_ && IsSubstituteParamName() && !named_refresh) {
    sb.Append('?');
  } else {
    sb.Append(":" + name);
  }
  // Without a target collection, only the placeholder text is written and nothing is registered.
  if (!params_) return;
  // The parameter is created with type ftUnknown; its type and value are set later, when the row's
  // field values are assigned. The info entry is added at the same position as the parameter.
  params_->CreateParam(ftUnknown, name, param_type);
  auto* info = static_cast<TDAParamInfo*>(ParamsInfo()->Add());
  info->SetField(data_set_->GetField(field_desc));
  info->SetOld(old);
  info->SetParamIndex(index);
}

void TDASQLGenerator::AddFieldToInsertSQL(TDKFieldDesc* field_desc, int index) {
  // Separators go into both lists together, so the Nth column always lines up with the Nth
  // placeholder.
  if (field_list_.Length() > 0) {
    field_list_.Append(", ");
    value_list_.Append(", ");
  }
  // The column name goes to the field list and its placeholder to the value list.
  // GenerateInsertSQL wraps each list in parentheses.
  field_list_.Append(field_desc->ActualNameQuoted(*data_set_->GetIRecordSet(), QuoteNames()));
  AddParam(value_list_, field_desc, stInsert, ptInput, index, false);
}

void TDASQLGenerator::AddFieldToUpdateSQL(TDKFieldDesc* field_desc, bool, int index) {
  if (field_list_.Length() > 0) field_list_.Append(", ");
  field_list_.Append(field_desc->ActualNameQuoted(*data_set_->GetIRecordSet(), QuoteNames()));
  field_list_.Append(" = ");
  AddParam(field_list_, field_desc, stUpdate, ptInput, index, false);
}

void TDASQLGenerator::AddFieldToRefreshSQL(TDKFieldDesc* field_desc) {
  if (field_list_.Length() > 0) field_list_.Append(", ");
  // The column is qualified with the alias, or else the table name, to match the FROM clause that
  // GenerateRefreshSQLFromPart writes.
  if (const TDKTableInfo* table = field_desc->GetTableInfo()) field_list_.Append(NormalizedAliasOrName(*table) + ".");
  field_list_.Append(field_desc->ActualNameQuoted(*data_set_->GetIRecordSet(), QuoteNames()));
  // At run time each column gets the alias "_<position in the record store>", for example "AS _4".
  // DecodeFieldIndex maps that back to the field. At design time no alias is written.
  if (!data_set_->ComponentState().Contains(csDesigning)) {
    field_list_.Append(" AS " + GenerateIndexName(std::to_string(IndexOfDesc(*Data(), field_desc))));
  }
}

void TDASQLGenerator::AddFieldToCondition(StringBuilder& sb, TDKFieldDesc* field_desc, TStatementType statement_type,
                                          bool skip_unchanged, int index) {
  if (sb.Length() > 0) sb.Append(" AND ");
  DAC_ASSERT(field_desc != nullptr, "Assertion failure");
  sb.Append(GetActualFieldName(field_desc, statement_type == stRefresh));
  // Update and delete test the old value, while refresh tests the new one. A null value becomes
  // "IS NULL", because "= NULL" never matches a row.
  if (skip_unchanged && FieldIsNull(field_desc, statement_type != stRefresh)) {
    sb.Append(" IS NULL");
    return;
  }
  sb.Append(" = ");
  // Update and delete always compare against the old value. A refresh does so only when the
  // dataset caches its updates.
  const bool old = statement_type == stRefresh ? data_set_->GetCachedUpdates() : true;
  AddParam(sb, field_desc, statement_type, ptInput, index, old);
}

void TDASQLGenerator::GenerateConditions(StringBuilder& sb, TStatementType statement_type, bool skip_unchanged,
                                         const TKeyAndDataFields& fields, int index) {
  // Key fields come first, then the identity field, and only then the data fields.
  if (!fields.KeyFieldDescs.empty()) {
    for (TDKFieldDesc* key : fields.KeyFieldDescs) AddFieldToCondition(sb, key, statement_type, skip_unchanged, index);
    return;
  }
  if (TField* identity = data_set_->IdentityField()) {
    auto* desc = dynamic_cast<TDKFieldDesc*>(data_set_->GetFieldDesc(identity));
    AddFieldToCondition(sb, desc, statement_type, skip_unchanged, index);
    return;
  }
  if (fields.DataFieldDescs.empty()) DatabaseError(LoadResString(SNoKeyFields));
  for (TDKFieldDesc* data : fields.DataFieldDescs) {
    // Blob columns are left out of the fallback condition, so only non-blob data fields identify
    // the row.
    if (!IsBlobDataType(data->GetDataType())) AddFieldToCondition(sb, data, statement_type, skip_unchanged, index);
  }
}

// ---- statements ----

void TDASQLGenerator::GenerateInsertSQL(const TKeyAndDataFields& fields, bool skip_unchanged, int index) {
  // When skip_unchanged is set, null columns are left out, which lets the server apply its own
  // defaults for them.
  for (TDKFieldDesc* data : fields.DataFieldDescs) {
    if (skip_unchanged && FieldIsNull(data, false)) continue;
    AddFieldToInsertSQL(data, index);
  }
  // The parts combine as, for example, "INSERT INTO dept\r\n  (" + "ID, NAME" + ")\r\nVALUES\r\n
  // (" + "?, ?" + ")".
  header_.Append("INSERT INTO " + WrittenTableName());
  header_.Append(kLineBreak);
  header_.Append(kIndent);
  header_.Append('(');
  middle_.Append(')');
  middle_.Append(kLineBreak);
  middle_.Append("VALUES");
  middle_.Append(kLineBreak);
  middle_.Append(kIndent);
  middle_.Append('(');
  footer_.Append(')');
}

void TDASQLGenerator::GenerateUpdateSQL(const TKeyAndDataFields& fields, bool skip_unchanged, int index) {
  for (TDKFieldDesc* data : fields.DataFieldDescs) {
    if (skip_unchanged && !FieldModified(data)) continue;
    AddFieldToUpdateSQL(data, skip_unchanged, index);
  }
  // If no column changed, all parts are emptied, so AssembleSB returns "" and no parameters have
  // been registered.
  if (field_list_.Length() == 0) {
    Clear();
    return;
  }
  header_.Append("UPDATE " + WrittenTableName());
  for (const char* piece : {kLineBreak, "SET", kLineBreak, kIndent}) header_.Append(piece);
  for (const char* piece : {kLineBreak, "WHERE", kLineBreak, kIndent}) middle_.Append(piece);
  // The conditions are written after the SET list. Their placeholders are therefore registered
  // after those of the SET list, matching their order in the text.
  GenerateConditions(condition_, stUpdate, skip_unchanged, fields, index);
}

void TDASQLGenerator::GenerateDeleteSQL(const TKeyAndDataFields& fields, bool skip_unchanged, int index) {
  // The field list, middle and value list stay empty, so the statement is the header followed by
  // the conditions.
  header_.Append("DELETE FROM " + WrittenTableName());
  for (const char* piece : {kLineBreak, "WHERE", kLineBreak, kIndent}) header_.Append(piece);
  GenerateConditions(condition_, stDelete, skip_unchanged, fields, index);
}

// All parts stay empty, so a lock statement comes out as "".
void TDASQLGenerator::GenerateLockSQL(const TKeyAndDataFields&, int) {}

void TDASQLGenerator::GenerateRefreshSQLSelectPart(const TKeyAndDataFields& fields) {
  header_.Append("SELECT ");
  // The data fields are used when there are any; otherwise the key fields are selected, so the
  // query still reads at least the keys.
  const TFieldDescArray& columns = fields.DataFieldDescs.empty() ? fields.KeyFieldDescs : fields.DataFieldDescs;
  for (TDKFieldDesc* column : columns) AddFieldToRefreshSQL(column);
}

void TDASQLGenerator::GenerateRefreshSQLFromPart() {
  // The qualified name: a table of another database is read from there.
  middle_.Append(WrittenTableName());
  if (!table_info_->GetTableAlias().empty()) {
    middle_.Append(' ');
    middle_.Append(NormalizedTableName(table_info_->GetTableAlias()));
  }
}

void TDASQLGenerator::GenerateRefreshSQL(const TKeyAndDataFields& fields, bool skip_unchanged) {
  // The conditions are built first because the full-refresh path moves them into the dataset's own
  // statement.
  GenerateConditions(condition_, stRefresh, skip_unchanged, fields, -1);
  if (data_set_->Options().GetFullRefresh() || data_set_->GetReadOnly()) {
    const std::string sql = data_set_->SQL().Text();
    if (condition_.Length() > 0) {
      header_.Append(data_set_->SQLAddWhere(sql, std::string(kLineBreak) + kIndent + condition_.ToString()));
      // The conditions have already been merged into the header, so clearing them keeps AssembleSB
      // from appending them a second time.
      condition_.SetActualLength(0);
    } else {
      header_.Append(sql);
    }
    return;
  }
  // The parts combine as "SELECT " + columns + " FROM table alias\r\nWHERE\r\n  " + conditions.
  GenerateRefreshSQLSelectPart(fields);
  middle_.Append(" FROM ");
  GenerateRefreshSQLFromPart();
  for (const char* piece : {kLineBreak, "WHERE", kLineBreak, kIndent}) middle_.Append(piece);
}

void TDASQLGenerator::GenerateRefreshQuickSQL(const TKeyAndDataFields& fields) {
  // skip_unchanged is false here, so every key is written as "= placeholder" and none as IS NULL.
  // The conditions are merged into the final SQL, and condition_ is cleared.
  GenerateConditions(condition_, stRefreshQuick, false, fields, -1);
  header_.Append(data_set_->SQLAddWhere(data_set_->GetFinalSQL(), condition_.ToString()));
  condition_.SetActualLength(0);
}

void TDASQLGenerator::GenerateRefreshCheckDeletedSQL(const TKeyAndDataFields& fields) {
  const char left = data_set_->LeftQuote();
  const char right = data_set_->RightQuote();
  // Unquoted by the dataset's quote characters, whatever QuoteNames says.
  auto unquoted = [left, right](const std::string& name) {
    const std::string_view trimmed = plat::TrimBlanks(name);
    // At least three characters are required, so two quote characters with nothing between them
    // stay as they are.
    const bool quoted = trimmed.size() >= 3 && trimmed.front() == left && trimmed.back() == right;
    return std::string(quoted ? trimmed.substr(1, trimmed.size() - 2) : trimmed);
  };
  header_.Append("SELECT ");
  // Each key goes both to the select list and to the footer. The footer follows " ORDER BY ", so
  // the rows come back sorted by the same keys.
  for (TDKFieldDesc* key : fields.KeyFieldDescs) {
    if (field_list_.Length() > 0) {
      field_list_.Append(", ");
      footer_.Append(", ");
    }
    const std::string name = GetActualFieldName(key, false);
    field_list_.Append(name);
    footer_.Append(name);
    // An AS alias is added only when the written name and the field name differ, ignoring quotes
    // and letter case. This lets the result columns be found by the field names.
    if (!plat::SameText(unquoted(name), unquoted(key->GetName())))
      field_list_.Append(" AS " + table_info_->GetInfoClass().QuoteIdentifier(key->GetName(), QuoteNames()));
  }
  middle_.Append(" FROM " + WrittenTableName());
  // The dataset's own WHERE clause is reused, so only rows its statement would return are listed.
  const std::string where = data_set_->SQLGetWhere(data_set_->GetFinalSQL());
  if (!where.empty()) middle_.Append(" WHERE " + where);
  middle_.Append(" ORDER BY ");
}

const TMetaClass& TDASQLGenerator::GetParamInfoClass() const { return TDAParamInfo::ClassInfo(); }

std::string TDASQLGenerator::GenerateSQLforUpdTable(TDKTableInfo* table_info, const TKeyAndDataFields& fields,
                                                    TStatementType statement_type, bool skip_unchanged,
                                                    TDAParams* params, int index) {
  DAC_ASSERT(table_info != nullptr, "Assertion failure");
  if (table_info->GetTableName().empty() || table_info->GetTableNameFull().empty()) {
    DatabaseError(LoadResString(SBadTableInfoName));
  }
  // The parts are emptied before any are written, so nothing is left over from the previous
  // statement.
  Clear();
  table_info_ = table_info;
  params_ = params;
  if (params) {
    // Updating is suspended while the parameters are recreated. Both the collection and the info
    // entries are emptied so that their positions stay matched.
    params->BeginUpdate();
    params->Clear();
    ParamsInfo()->Clear();
  }
  // The collection stops updating and takes its own references whatever happens.
  struct EndParams {
    TDASQLGenerator& generator;
    ~EndParams() {
      TDAParams* target = generator.params_;
      // params_ is cleared before EndUpdate. The destructor also runs when a step raises an error,
      // so the collection always leaves update mode.
      generator.params_ = nullptr;
      if (!target) return;
      target->EndUpdate();
      ResetParamRefs(*target);
    }
  } end_params{*this};
  switch (statement_type) {
    case stInsert: GenerateInsertSQL(fields, skip_unchanged, index); break;
    case stUpdate: GenerateUpdateSQL(fields, skip_unchanged, index); break;
    case stDelete: GenerateDeleteSQL(fields, skip_unchanged, index); break;
    case stLock: GenerateLockSQL(fields, index); break;
    case stRefresh: GenerateRefreshSQL(fields, skip_unchanged); break;
    case stRefreshQuick: GenerateRefreshQuickSQL(fields); break;
    case stRefreshCheckDeleted: GenerateRefreshCheckDeletedSQL(fields); break;
    default: DatabaseError(LoadResString(SBadStatementType));
  }
  // A type that left every part empty yields "".
  return AssembleSB(statement_type);
}

std::string TDASQLGenerator::GenerateSQL(TStatementType statement_type, bool skip_unchanged, TDAParams* params,
                                         int index) {
  const int table = data_set_->GetUpdatingTableIdx();
  // Without an updating table there is nothing to write, so the result is "".
  if (table == -1) return "";
  TKeyAndDataFields fields;
  // The full-refresh flag is passed only for a refresh, so that GetKeyAndDataFields can return the
  // fields the dataset's statement needs.
  data_set_->GetKeyAndDataFields(fields, statement_type == stRefresh && data_set_->Options().GetFullRefresh());
  return GenerateSQLforUpdTable(data_set_->GetTablesInfo()->Items(table), fields, statement_type, skip_unchanged,
                                params, index);
}

}  // namespace dac
