/*
 * Names the field order of a picture; IsInterlaced gives false for kFieldType_Unspecified too, not
 * just for kFieldType_Progressive.
 */
#pragma once

#include <cstdint>

namespace moxmediatypes {

enum FieldType : int32_t
{
    kFieldType_Unspecified = -1,
    kFieldType_Progressive,
    kFieldType_UpperFirst,
    kFieldType_LowerFirst
};

constexpr bool IsInterlaced(FieldType fieldType)
{
    return fieldType == kFieldType_UpperFirst || fieldType == kFieldType_LowerFirst;
}

} // namespace moxmediatypes
