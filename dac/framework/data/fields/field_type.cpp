/*
 * Maps a field type to its display name through a table indexed by the enum value, falling back to
 * the decimal number for values past the table.
 */
#include "dac/framework/data/fields/field_type.h"

#include <array>

namespace dac {

std::string FieldTypeName(TFieldType type) {
  static constexpr std::array<const char*, kFieldTypeCount> kNames = {
      "Unknown",    "String",    "Smallint", "Integer",     "Word",      "Boolean",   "Float",     "Currency",
      "BCD",        "Date",      "Time",     "DateTime",    "Bytes",     "VarBytes",  "AutoInc",   "Blob",
      "Memo",       "Graphic",   "FmtMemo",  "ParadoxOle",  "DBaseOle",  "TypedBinary", "Cursor",  "FixedChar",
      "WideString", "Largeint",  "ADT",      "Array",       "Reference", "DataSet",   "OraBlob",   "OraClob",
      "Variant",    "Interface", "IDispatch", "Guid",       "TimeStamp", "FMTBcd"};
  // The table is indexed by the raw value, so its entries must stay in the enum's order, ftUnknown
  // first.
  if (type < kFieldTypeCount) return kNames[type];
  return std::to_string(static_cast<unsigned>(type));
}

}  // namespace dac
