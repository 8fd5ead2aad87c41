/*
 * Keeps script object definitions by name, creates objects from them and reads their properties. A
 * registrar adds its definition when constructed and removes it when destroyed.
 */
#include <moxscripting/ScriptObject.h>

#include "Registry.h"

#include <moxcore/Immortal.h>

namespace moxscripting {
namespace {

using Definitions = Registry<std::string, definition::DefinitionPtr>;

Definitions& GetDefinitions()
{
    static moxcore::utility::Immortal<Definitions> definitions;
    return *definitions;
}

} // namespace

definition::DefinitionPtr definition::ScriptDefinitions::Find(const std::string& name)
{
    return GetDefinitions().Find(name);
}

ScriptObjectRef definition::ScriptDefinitions::CreateInstance(const std::string& name)
{
    DefinitionPtr found = Find(name);
    ScriptObjectRef object = found ? found->mCreate() : nullptr;
    // The object shares ownership of its definition, so Get still works after the registrar has
    // removed it.
    if (object)
        object->mDefinition = std::move(found);
    return object;
}

boost::any ScriptObject::Get(const std::string& property) const
{
    if (!mDefinition)
        return {};
    for (const definition::ScriptItemDefinition& item : mDefinition->mItems) {
        // An item without a getter is passed over, and the search goes on. An unknown property
        // gives an empty value.
        if (item.mName == property && item.mGetter)
            return item.mGetter();
    }
    return {};
}

factory::ScriptObjectDefinitionRegistrar::ScriptObjectDefinitionRegistrar(definition::ScriptObjectDefinition definition)
    : mName(definition.mName), mIsRegistered(GetDefinitions().Add(
                                   mName, std::make_shared<definition::ScriptObjectDefinition>(std::move(definition))))
{}

factory::ScriptObjectDefinitionRegistrar::~ScriptObjectDefinitionRegistrar()
{
    // A registrar whose own Add failed must not remove the entry that another one holds.
    if (mIsRegistered)
        GetDefinitions().Remove(mName);
}

} // namespace moxscripting
