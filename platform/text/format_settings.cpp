/*
 * Hands out one function-local static, built on first use; callers change it in place.
 */
#include "platform/text/format_settings.h"

namespace plat {

FormatSettings& ProcessFormatSettings() {
  static FormatSettings settings;
  return settings;
}

}  // namespace plat
