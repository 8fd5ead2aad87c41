#pragma once

#include <moxcore/Export.h>
#include <moxcore/Guid.h>

#include <cstdint>

namespace ZUZ {

inline constexpr int32_t kResult_Success = 0;
inline constexpr int32_t kResult_NoInterface = static_cast<int32_t>(0xa00a0001);

/// The base of every interface of the component model. Each interface names itself with
///     static constexpr moxcore::utility::Guid kInterfaceID = moxcore::utility::Guid::Parse("...");
/// All interfaces of one object share one reference count and one identity. Hold them through InterfaceRef.
class ZV_PLATFORM_API ZUZUnknown
{
public:
    /// Safe from any thread. The last Release destroys the object on the calling thread.
    virtual void AddRef() = 0;
    virtual void Release() = 0;

    virtual ~ZUZUnknown();

    /// Writes the object's pointer of exactly the interface type asked for and returns kResult_Success, or writes null
    /// and returns kResult_NoInterface. Adds no reference.
    virtual int32_t QueryInterface(const moxcore::utility::Guid& interfaceID, void** outInterface) = 0;

    /// The same pointer through every interface of one object. Adds no reference.
    virtual ZUZUnknown* GetIdentity() = 0;
};

} // namespace ZUZ
