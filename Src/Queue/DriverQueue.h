#pragma once

#include "Zuraver/CommandQueue.h"

#include <boost/smart_ptr/shared_ptr.hpp>

namespace ZV {

/// Rows of bytes in a device buffer.
struct ByteRows
{
    const void* mBuffer = nullptr;
    size_t mOffset = 0;
    size_t mRowBytes = 0;
};

/// The queue of either framework, with what only the library asks of it.
class DriverQueue : public CommandQueue
{
public:
    boost::shared_ptr<void> CreateArgumentEncoder(void*, uint32_t) final { return {}; }
    Result UnsupportedOperation() final { return kResult_Unsupported; }

    /// Copies between two different device buffers.
    virtual Result CopyRows(const ByteRows& source, const ByteRows& destination, size_t widthInBytes, size_t rows) = 0;

    /// Blocks until everything enqueued has ended, the copies to the host included.
    virtual void Finish() = 0;
};

using DriverQueuePtr = boost::shared_ptr<DriverQueue>;

} // namespace ZV
