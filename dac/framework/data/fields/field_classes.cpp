/*
 * Picks the component class the framework instantiates for each field type when no dataset
 * supplies its own. Several storage types share one class: fixed and variable text both map to
 * TStringField, the binary and graphic blob types to TBlobField, and the memo types to TMemoField.
 * Any type the switch does not list gives nullptr, which TFieldDef::CreateField reports as an
 * unsupported type.
 */
#include "dac/framework/data/fields/field_classes.h"

#include "dac/framework/data/fields/binary_fields.h"
#include "dac/framework/data/fields/blob_fields.h"
#include "dac/framework/data/fields/boolean_field.h"
#include "dac/framework/data/fields/date_time_fields.h"
#include "dac/framework/data/fields/numeric_fields.h"
#include "dac/framework/data/fields/object_fields.h"
#include "dac/framework/data/fields/string_fields.h"
#include "dac/framework/data/fields/variant_field.h"

namespace dac {

namespace {

// The static_cast is unchecked, so T must be a field class whose ClassInfo is a component
// metaclass, as TField's is.
template <typename T>
const TComponentClass* ClassOf() {
  return &static_cast<const TComponentClass&>(T::ClassInfo());
}

}  // namespace

const TComponentClass* DefaultFieldClass(TFieldType type) {
  switch (type) {
    case ftString:
    case ftFixedChar: return ClassOf<TStringField>();
    case ftSmallint: return ClassOf<TSmallintField>();
    case ftInteger: return ClassOf<TIntegerField>();
    case ftWord: return ClassOf<TWordField>();
    case ftBoolean: return ClassOf<TBooleanField>();
    case ftFloat: return ClassOf<TFloatField>();
    case ftCurrency: return ClassOf<TCurrencyField>();
    case ftBCD: return ClassOf<TBCDField>();
    case ftDate: return ClassOf<TDateField>();
    case ftTime: return ClassOf<TTimeField>();
    case ftDateTime: return ClassOf<TDateTimeField>();
    case ftBytes: return ClassOf<TBytesField>();
    case ftVarBytes: return ClassOf<TVarBytesField>();
    case ftAutoInc: return ClassOf<TAutoIncField>();
    // Every blob-like type gets the same class; the field keeps the exact type through
    // SetFieldType.
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob: return ClassOf<TBlobField>();
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob: return ClassOf<TMemoField>();
    case ftWideString: return ClassOf<TWideStringField>();
    case ftLargeint: return ClassOf<TLargeintField>();
    case ftADT: return ClassOf<TADTField>();
    case ftArray: return ClassOf<TArrayField>();
    case ftReference: return ClassOf<TReferenceField>();
    case ftDataSet: return ClassOf<TDataSetField>();
    case ftVariant: return ClassOf<TVariantField>();
    case ftGuid: return ClassOf<TGuidField>();
    case ftFMTBcd: return ClassOf<TFMTBCDField>();
    // Unlisted types, and values past the enumeration, make no field.
    default: return nullptr;
  }
}

}  // namespace dac
