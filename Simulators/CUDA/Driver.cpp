/*
 * Holds the single Driver and keeps its record of objects, telling the simulation when a named
 * handle appears or goes. Callers hold the driver's lock.
 */
#include "Driver.h"

#include "Simulation/Simulation.h"

#include <sstream>

namespace Simulation::CUDA {

std::string ToText(Key key)
{
    std::ostringstream text;
    text << "0x" << std::hex << key;
    return text.str();
}

Driver& Driver::Get()
{
    // Never destroyed, so that nothing waits for a stream when a process exits with contexts alive.
    static Driver& driver = *new Driver;
    return driver;
}

Key Register(const std::shared_ptr<Object>& object, const char* kind, Key context)
{
    Driver& driver = Driver::Get();
    // The counter only grows, so a generated handle is never given out twice.
    if (object->mKey == 0)
        object->mKey = driver.mNextHandle += alignof(std::max_align_t);
    object->mKind = kind;
    object->mContext = context;
    driver.mObjects[object->mKey] = object;
    if (kind)
        HandleCreated(kind, ToHandle<const void*>(object->mKey));
    return object->mKey;
}

void Unregister(Key key)
{
    // An unknown key is ignored. The extracted node keeps the object alive until the report is
    // made.
    const auto node = Driver::Get().mObjects.extract(key);
    if (node && node.mapped()->mKind)
        HandleDestroyed(node.mapped()->mKind, ToHandle<const void*>(key));
}

} // namespace Simulation::CUDA
