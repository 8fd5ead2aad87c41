// The decoder's part of the module PixelFormatConvert_NV12. A frame's rows hold whole pairs of bytes, and its chroma
// rows follow its luma rows at once.

#include "Zuraver/KernelSupport/KernelWrapper.h"
#include "Zuraver/KernelSupport/PixelRGB.h"

// One work item for each word of a surface's row. Its chroma follows its luma as the frame's does, so rows map to rows.
ZV_KERNEL(CopyNV12_Kernel, (const __global uint*, inSource), (int, inSourcePitchWords), (int, inLumaRows),
          (__global ushort*, outDest), (int, inRowWords), (int, inRows), (int, inEndsInHalfWord), inXY)
{
    (void)inLumaRows;
    if (!IsInside(inXY, inRowWords, inRows))
        return;
    const uint word = inSource[PixelIndex(inSourcePitchWords, inXY.x, inXY.y)];
    if (!inEndsInHalfWord) {
        ((__global uint*)outDest)[PixelIndex(inRowWords, inXY.x, inXY.y)] = word;
        return;
    }

    // Every other row starts in the middle of a word.
    __global ushort* pairs = outDest + PixelIndex(2 * inRowWords - 1, 2 * inXY.x, inXY.y);
    pairs[0] = (ushort)word;
    if ((int)inXY.x + 1 < inRowWords)
        pairs[1] = (ushort)(word >> 16);
}

// One work item for each pair of bytes. From its lowest byte up, inColor holds Y', Cb and Cr.
ZV_KERNEL(NV12FillFail, (__global ushort*, outDest), (int, inPitch), (uint, inColor), (int, inRowPairs),
          (int, inLumaRows), (int, inRows), inXY)
{
    if (!IsInside(inXY, inRowPairs, inRows))
        return;
    const uint pair = (int)inXY.y < inLumaRows ? (inColor & 0xff) * 0x0101 : inColor >> 8;
    outDest[PixelIndex(inPitch / 2, inXY.x, inXY.y)] = (ushort)pair;
}
