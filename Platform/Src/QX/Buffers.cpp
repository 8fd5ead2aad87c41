/*
 * Finds where the planes of an 8-bit planar 4:2:0 picture lie within one block of memory, and
 * copies bytes between checked pointers.
 */
#include <QX/Render.h>

#include <moxmediatypes/PixelFormatSize.h>

#include <cstring>

QX_Result QX_GetPlanarBuffers(void* buffer, QX_PixelFormat format, int32_t width, int32_t height, QX_Planes& outPlanes,
                              QX_PlaneRowBytes& outRowBytes)
{
    if (!QX_IsPlanar420_8u(format))
        return QX_Result_Unsupported;
    if (width < 1 || height < 1)
        return QX_Result_InvalidArgument;
    const auto planes = GetPlaneLayout(QX_DecodePixelFormat(format), width, height);
    // With a null buffer each pointer is just the plane's offset, which tells a caller the layout
    // before there is memory.
    for (size_t index = 0; index < planes.size(); ++index) {
        // As numbers, since the buffer may be null.
        outPlanes[index] = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(buffer) + planes[index].mOffset);
        outRowBytes[index] = static_cast<int32_t>(planes[index].mRowBytes);
    }
    return QX_Result_Success;
}

QX_Result QX_CopyMemory(void* destination, const void* source, size_t bytes)
{
    // Tested before the pointers, so an empty copy succeeds even with null ones.
    if (bytes == 0)
        return QX_Result_Success;
    if (!destination || !source)
        return QX_Result_InvalidArgument;
    // Unlike memcpy, this allows the two ranges to overlap.
    std::memmove(destination, source, bytes);
    return QX_Result_Success;
}
