#include <ZUZ/Allocator.h>
#include <ZUZ/Exception.h>
#include <ZUZ/ZUZUnknown.h>

#include <cstdlib>

namespace ZUZ {

// Defined here so that each class has one type identity, which a catch or a cast in another library matches.
ZUZUnknown::~ZUZUnknown() = default;
Exception::~Exception() = default;
NullInterfaceException::~NullInterfaceException() = default;

NullInterfaceException::NullInterfaceException() : Exception("A NULL interface pointer has been dereferenced.") {}

void* Allocator::Allocate(size_t size) noexcept
{
    return std::malloc(size);
}

void Allocator::Dispose(void* memory, size_t /*size*/) noexcept
{
    std::free(memory);
}

} // namespace ZUZ
