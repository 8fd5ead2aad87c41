// Random numbers without state: a pixel draws the same number in every launch and on every device.
#pragma once

#include "KernelCore.h"

__constant int kRandMax = (1 << 15) - 1;

/// The mixing step of Bob Jenkins' lookup2 hash.
ZV_INLINE uint Mix3(uint a, uint b, uint c)
{
    a = (a - b - c) ^ (c >> 13);
    b = (b - c - a) ^ (a << 8);
    c = (c - a - b) ^ (b >> 13);
    a = (a - b - c) ^ (c >> 12);
    b = (b - c - a) ^ (a << 16);
    c = (c - a - b) ^ (b >> 5);
    a = (a - b - c) ^ (c >> 3);
    b = (b - c - a) ^ (a << 10);
    return (c - a - b) ^ (b >> 15);
}

/// One step of the C standard's sample generator.
ZV_INLINE uint NextRandSeed(uint seed)
{
    return seed * 1103515245u + 12345u;
}

/// 0 to kRandMax.
ZV_INLINE int Rand(uint seed)
{
    const uint first = NextRandSeed(seed);
    const uint second = NextRandSeed(first);
    return (int)((((first >> 16) & 0xFFu) << 7) ^ ((second >> 16) & 0xFFu));
}

ZV_INLINE int Rand2DSeed(uint x, uint y, uint seed)
{
    return Rand(Mix3(x, y, seed));
}

ZV_INLINE int Rand2D(uint x, uint y)
{
    return Rand2DSeed(x, y, 1u);
}
