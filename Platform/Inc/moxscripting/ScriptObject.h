// The objects that libraries define for the host's scripts. Everything here is safe from any thread.
#pragma once

#include <moxcore/RefCountedObject.h>

#include <boost/any.hpp>
#include <boost/smart_ptr/intrusive_ptr.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace moxscripting {

class ScriptObject;
using ScriptObjectRef = boost::intrusive_ptr<ScriptObject>;

inline constexpr uint32_t kFlag_Property = 0x1;
inline constexpr uint32_t kFlag_ReadOnly = 0x40;
inline constexpr uint32_t kFlag_Constructor = 0x80;
inline constexpr uint32_t kFlag_Internal = 0x4000; ///< Left out of the documentation for users.
inline constexpr uint32_t kFlag_AnyThread = 0x20000;

namespace definition {

struct ScriptItemDefinition
{
    std::string mName;
    std::string mDescription;
    uint32_t mFlags = 0;
    std::function<boost::any()> mGetter{}; ///< Only a property has one.
};

struct ScriptObjectDefinition
{
    std::string mName;
    std::string mDescription;
    uint32_t mFlags = 0;
    std::vector<ScriptItemDefinition> mItems;
    std::function<ScriptObjectRef()> mCreate;
};

using DefinitionPtr = std::shared_ptr<const ScriptObjectDefinition>;

/// What a scripting engine looks objects up in. It lets go of them before their library is unloaded.
class ZV_PLATFORM_API ScriptDefinitions
{
public:
    /// Empty when no object of that name is defined.
    static DefinitionPtr Find(const std::string& name);
    static ScriptObjectRef CreateInstance(const std::string& name);
};

} // namespace definition

class ZV_PLATFORM_API ScriptObject : public moxcore::utility::RefCountedObject
{
public:
    explicit ScriptObject(std::string name) : mName(std::move(name)) {}

    const std::string& GetName() const { return mName; }

    /// Reads a property. Empty when the object has none of that name.
    boost::any Get(const std::string& property) const;

private:
    friend class definition::ScriptDefinitions;

    const std::string mName;
    definition::DefinitionPtr mDefinition;
};

namespace factory {

/// Defines an object for as long as it lives, unless the name is taken.
class ZV_PLATFORM_API ScriptObjectDefinitionRegistrar
{
public:
    explicit ScriptObjectDefinitionRegistrar(definition::ScriptObjectDefinition definition);
    ScriptObjectDefinitionRegistrar(const ScriptObjectDefinitionRegistrar&) = delete;
    ScriptObjectDefinitionRegistrar& operator=(const ScriptObjectDefinitionRegistrar&) = delete;
    ~ScriptObjectDefinitionRegistrar();

private:
    const std::string mName;
    const bool mIsRegistered;
};

} // namespace factory
} // namespace moxscripting
