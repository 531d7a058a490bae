// Parameter descriptors for the tests that execute prepared statements.
#pragma once

#include <cstdint>
#include <memory>

#include "dac/core/server/param_desc.h"
#include "dac/framework/values/variant.h"

namespace dac::testing {

inline TParamDesc* AddParam(TParamDescs& params, uint16_t type, const Variant& value,
                            TParamDirection direction = pdInput) {
  auto param = std::make_unique<TParamDesc>();
  param->SetDataType(type);
  param->SetParamType(direction);
  param->SetValue(value);
  return params.Add(std::move(param));
}

}  // namespace dac::testing
