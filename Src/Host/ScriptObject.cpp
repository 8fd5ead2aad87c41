// The object "Zuraver", which scripts can use from the moment that the library is loaded.

#include "Zuraver/Device.h"

#include <moxscripting/ScriptObject.h>

namespace ZV::scripting {
namespace {

using namespace moxscripting;

// The base class, the definition and the constructor's entry all take this one constant, so their
// names cannot drift apart.
constexpr const char* kName = "Zuraver";

class ZuraverScriptObject final : public ScriptObject
{
public:
    ZuraverScriptObject() : ScriptObject(kName) {}
};

definition::ScriptObjectDefinition DefineZuraverScriptObject()
{
    return {
        .mName = kName,
        .mDescription = "Provide information about available devices",
        .mFlags = kFlag_Internal,
        .mItems =
            {
                {kName, "Construct a Zuraver script object", kFlag_Internal | kFlag_Constructor},
                {"getDeviceCount", "Return number of available devices",
                 kFlag_Internal | kFlag_AnyThread | kFlag_Property | kFlag_ReadOnly, GetDeviceCount},
            },
        .mCreate = [] { return ScriptObjectRef(new ZuraverScriptObject); },
    };
}

// This is built during static initialization, so DefineZuraverScriptObject must not lean on
// objects of other source files that need a constructor to run first. kName is a constant
// expression and is ready by then.
const factory::ScriptObjectDefinitionRegistrar kRegistrar(DefineZuraverScriptObject());

} // namespace
} // namespace ZV::scripting
