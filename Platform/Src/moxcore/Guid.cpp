/*
 * Makes random GUIDs and converts them to and from raw bytes and text. The byte conversions copy
 * the object's memory as it stands, so the integer fields keep the machine's byte order.
 */
#include <moxcore/Guid.h>

#include <boost/uuid/random_generator.hpp>

#include <cstdio>
#include <cstring>

namespace moxcore::utility {

Guid Guid::CreateUnique()
{
    return GuidFromBytes(boost::uuids::random_generator()().begin());
}

Guid Guid::GuidFromBytes(const void* bytes)
{
    Guid guid;
    std::memcpy(&guid, bytes, kByteCount);
    return guid;
}

void Guid::GuidToBytes(void* bytes) const
{
    std::memcpy(bytes, this, kByteCount);
}

std::string Guid::AsString() const
{
    // The literal's size includes its terminating zero: 36 characters and one more.
    char text[sizeof("00000000-0000-0000-0000-000000000000")];
    std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", mData1, mData2, mData3,
                  mData4[0], mData4[1], mData4[2], mData4[3], mData4[4], mData4[5], mData4[6], mData4[7]);
    return text;
}

} // namespace moxcore::utility
