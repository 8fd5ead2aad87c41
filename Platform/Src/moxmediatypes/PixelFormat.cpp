/*
 * Looks up pixel formats by name or by properties, first among the host's fixed formats and then
 * among those registered at run time. The custom formats sit in one list behind a mutex, and
 * results are returned by value, so no caller holds a reference into it. ChangeAlphaType builds on
 * the lookup by properties to find a name for the altered format.
 */
#include <moxmediatypes/PixelFormat.h>

#include <moxcore/Immortal.h>
#include <moxmediatypes/PixelFormats.h>

#include <algorithm>
#include <mutex>
#include <span>
#include <vector>

namespace moxmediatypes {
namespace {

struct CustomFormats
{
    std::mutex mMutex;
    std::vector<PixelFormat> mFormats;
};

CustomFormats& GetCustomFormats()
{
    static moxcore::utility::Immortal<CustomFormats> formats;
    return *formats;
}

PixelFormatName FindName(std::span<const PixelFormat> formats, PixelFormatProperties properties)
{
    // Several formats may share the same properties, and then the first in the list gives the
    // name.
    const auto found = std::ranges::find(formats, properties, &PixelFormat::mProperties);
    return found != formats.end() && found->IsConcrete() ? found->mName : kPixelFormatName_Invalid;
}

} // namespace

bool IsHostPixelFormat(PixelFormat format)
{
    return std::ranges::find(kHostPixelFormats, format) != std::end(kHostPixelFormats);
}

void RegisterCustomPixelFormatProperties(PixelFormatName name, PixelFormatProperties properties)
{
    CustomFormats& custom = GetCustomFormats();
    const std::lock_guard lock(custom.mMutex);
    const auto known = std::ranges::find(custom.mFormats, name, &PixelFormat::mName);
    if (known != custom.mFormats.end()) {
        // Registering a name again replaces its properties, so the list holds each custom name
        // once.
        known->mProperties = properties;
    } else {
        custom.mFormats.push_back({name, properties});
    }
}

PixelFormat FindPixelFormat(PixelFormatName name)
{
    // The host's formats win: a custom registration under one of their names does not change what
    // is found here.
    if (const auto found = std::ranges::find(kHostPixelFormats, name, &PixelFormat::mName);
        found != std::end(kHostPixelFormats))
        return *found;
    CustomFormats& custom = GetCustomFormats();
    const std::lock_guard lock(custom.mMutex);
    const auto found = std::ranges::find(custom.mFormats, name, &PixelFormat::mName);
    // The copy is made under the lock, since a registration on another thread may move the list's
    // elements.
    return found != custom.mFormats.end() ? *found : kPixelFormat_Invalid;
}

PixelFormatName GuessNameForProperties(PixelFormatProperties properties)
{
    // The wildcard kind is answered before the search, as FindName rejects whatever is not
    // concrete.
    if (property::Kind::Get(properties) == kPixelFormatKind_Any)
        return kPixelFormatName_Any;
    if (const PixelFormatName name = FindName(kHostPixelFormats, properties); name != kPixelFormatName_Invalid)
        return name;
    CustomFormats& custom = GetCustomFormats();
    const std::lock_guard lock(custom.mMutex);
    return FindName(custom.mFormats, properties);
}

PixelFormat ChangeAlphaType(PixelFormat format, AlphaType alpha)
{
    const PixelFormatProperties properties = format.With<property::Alpha>(alpha).mProperties;
    // Some formats differ in name alone, so a guess could turn one into its sibling.
    if (properties == format.mProperties)
        return format;
    // The altered properties may match no known format, and then the whole result is invalid
    // rather than a format without a name.
    switch (const PixelFormatName name = GuessNameForProperties(properties)) {
    case kPixelFormatName_Invalid:
        return kPixelFormat_Invalid;
    case kPixelFormatName_Any:
        return kPixelFormat_Any;
    default:
        return {name, properties};
    }
}

} // namespace moxmediatypes
