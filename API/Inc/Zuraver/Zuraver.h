// The whole interface of the library.
//
// The rules of all buffer operations:
// - The caller holds the device's exclusive access. An operation returns once its work is enqueued, and the work
//   completes in queue order; CommandQueue::EnqueueMarker tells when.
// - A buffer is a CUDA device address or a cl_mem, followed by its row pitch in bytes. The caller answers for its size.
// - Unless an operation says otherwise, pixels are four floats or four half floats (the GPU formats of PixelFormats.h)
//   in the order blue, green, red, alpha, and colours are not premultiplied. The host's formats of four floats are
//   taken to be just that, whatever their order and meaning. Any other format, and half floats on a device without
//   them, give kResult_Unsupported.
// - An operation that works in place needs the same pitch for source and destination.
// - A width or height below 1 gives kResult_Success, and nothing is done.
// - A null device or buffer, a device without a context, a pitch that is too small or is not a whole number of pixels,
//   a negative position, or a size that the kernels cannot index gives kResult_Failure, and nothing is enqueued.
#pragma once

#include "Zuraver/Alpha.h"
#include "Zuraver/Blur.h"
#include "Zuraver/CommandQueue.h"
#include "Zuraver/Composite.h"
#include "Zuraver/Decoder.h"
#include "Zuraver/Deinterlace.h"
#include "Zuraver/Device.h"
#include "Zuraver/Encoder.h"
#include "Zuraver/Event.h"
#include "Zuraver/EventPoll.h"
#include "Zuraver/FieldReverse.h"
#include "Zuraver/Fills.h"
#include "Zuraver/FrameCache.h"
#include "Zuraver/FrameOperations.h"
#include "Zuraver/FrameTransfer.h"
#include "Zuraver/Initialize.h"
#include "Zuraver/Memory.h"
#include "Zuraver/MemoryManager.h"
#include "Zuraver/Metal.h"
#include "Zuraver/Motion.h"
#include "Zuraver/OpenCLModuleLoader.h"
#include "Zuraver/PixelFormatConvert.h"
#include "Zuraver/PixelFormats.h"
#include "Zuraver/Red.h"
#include "Zuraver/ReduceBitDepth.h"
#include "Zuraver/Requirements.h"
#include "Zuraver/Result.h"
#include "Zuraver/Suites.h"
#include "Zuraver/Texture.h"
#include "Zuraver/Types.h"
#include "Zuraver/VideoFrame.h"
