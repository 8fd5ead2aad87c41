#pragma once

#include <moxcore/Export.h>

#include <stdexcept>

namespace ZUZ {

class ZV_PLATFORM_API Exception : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    ~Exception() override;
};

/// An empty InterfaceRef was used where its interface is required.
class ZV_PLATFORM_API NullInterfaceException : public Exception
{
public:
    NullInterfaceException();
    ~NullInterfaceException() override;
};

} // namespace ZUZ
