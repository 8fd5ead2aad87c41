#include <moxcore/Hash.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <bit>

namespace moxcore::utility {

void MixHash::MixInData(const void* data, size_t size)
{
    // Hashing the two hashes carries all 128 bits forward, where a seed would carry 64.
    const XXH128_hash_t chain[] = {std::bit_cast<XXH128_hash_t>(mWords), XXH3_128bits(data, size)};
    mWords = std::bit_cast<decltype(mWords)>(XXH3_128bits(chain, sizeof(chain)));
}

Guid MixHash::ToGuid() const
{
    // The text form then reads as the four words, one after another.
    Guid guid{mWords[0], static_cast<uint16_t>(mWords[1] >> 16), static_cast<uint16_t>(mWords[1])};
    for (size_t i = 0; i < guid.mData4.size(); ++i)
        guid.mData4[i] = static_cast<uint8_t>(mWords[2 + i / 4] >> (24 - 8 * (i % 4)));
    return guid;
}

} // namespace moxcore::utility
