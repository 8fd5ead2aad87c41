/*
 * Keeps a table of pointers for the whole process, each found by its name and version, and
 * translates Vt enumerations into those of moxmediatypes.
 */
#include <RN/Suites.h>

#include "Registry.h"

#include <moxcore/Immortal.h>

#include <string>

namespace RN {
namespace {

using Suites = Registry<std::pair<std::string, int32_t>, const void*>;

Suites& GetSuites()
{
    // Created at the first call, so static initialisers elsewhere can register before this file's
    // own have run.
    static moxcore::utility::Immortal<Suites> suites;
    return *suites;
}

} // namespace

bool RegisterSuite(const char* name, int32_t version, const void* table)
{
    return GetSuites().Add({name, version}, table);
}

void UnregisterSuite(const char* name, int32_t version)
{
    GetSuites().Remove({name, version});
}

const void* FindSuite(const char* name, int32_t version)
{
    // A std::string cannot be built from a null pointer, so a null name is answered before the key
    // is made.
    return name ? GetSuites().Find({name, version}) : nullptr;
}

moxmediatypes::PixelFormat SDKToBEPixelFormat(VtPixelFormat format)
{
    return moxmediatypes::FindPixelFormat(format);
}

moxmediatypes::FieldType SDKToBEFieldType(VtFieldType fieldType)
{
    switch (fieldType) {
    case kVtFieldType_Progressive:
        return moxmediatypes::kFieldType_Progressive;
    case kVtFieldType_UpperFirst:
        return moxmediatypes::kFieldType_UpperFirst;
    case kVtFieldType_LowerFirst:
        return moxmediatypes::kFieldType_LowerFirst;
    default:
        return moxmediatypes::kFieldType_Unspecified;
    }
}

} // namespace RN
