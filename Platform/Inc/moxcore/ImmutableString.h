#pragma once

#include <moxcore/Export.h>

#include <compare>
#include <memory>
#include <string>
#include <string_view>

namespace moxcore::utility {

/// An interned text: equal texts share their storage, which goes with the last of them, and compare by its address.
class ImmutableString
{
public:
    /// Safe from any thread, also while libraries load and unload.
    ZV_PLATFORM_API static ImmutableString CreateDynamic(std::string_view text);

    std::string_view View() const { return mText ? std::string_view(*mText) : std::string_view(); }

    /// The order serves containers; it is not alphabetical.
    friend auto operator<=>(const ImmutableString&, const ImmutableString&) = default;

private:
    std::shared_ptr<const std::string> mText; ///< Null for the empty text.
};

} // namespace moxcore::utility
